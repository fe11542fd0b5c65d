// The serve family: the project's slaves simulated on a serial line, on Modbus
// TCP or both, from its own node settings files and tag lists, each request
// answered as the device would and logged, with faults on purpose (on the
// serial line) for testing a master.
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Faults.h"
#include "tools/edhost/serve/Listener.h"
#include "tools/edhost/serve/RequestLog.h"
#include "tools/edhost/serve/SlaveLine.h"
#include "tools/edhost/serve/Slaves.h"
#include "tools/edhost/serve/StoreFile.h"
#include "tools/edhost/trace/TracingPort.h"
#include "tools/edhost/transport/SerialPort.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost {
namespace {

using namespace serve;
using std::chrono::microseconds;
using std::chrono::milliseconds;
namespace rtu = protocol::rtu;
namespace mbap = protocol::mbap;

struct ServeOptions {
  LinkOptions link;  // the device, the port file, --strict, --model, the tag list's columns
  std::vector<std::string> nodes;
  std::string storePath;
  bool strictMap = false;
  uint32_t turnaroundMs = 0;
  std::vector<std::string> faults;
  uint32_t seed = 1;
  uint32_t lateMs = 2000;
  std::string listen;  // [HOST:]PORT; "": no Modbus TCP
  uint32_t maxClients = 16;
  uint32_t idleMs = 60'000;
  bool gatewayExceptions = false;
};

// What both sides of a run share: one store and one log, taken in turn, so that what one
// side wrote the other reads whole and every log line is one answer's.
struct Shared {
  Store& store;
  RequestLog& log;
  std::mutex& turn;
  const std::atomic<bool>& ending;  // set when the other side failed
};

// The longest turnaround or late answer: a minute.
constexpr uint32_t kLongestDelayMs = 60'000;
// How often the loop looks for a signal while the line is quiet.
constexpr milliseconds kIdleWait{100};

// Address, function code and CRC: FC17's request, the shortest there is.
constexpr std::size_t kShortestRequest = 4;

// What the line brought, checked whole before any slave sees it: "" for a request to answer.
std::string frameFault(const rtu::Frame& frame) {
  if (frame.size() < kShortestRequest) return "a frame cut short";
  if (!rtu::crcIntact(frame)) return "a bad CRC";
  const std::size_t length = rtu::requestLength(frame);
  if (length != protocol::kUnknownLength && frame.size() != length) {
    return "a frame of " + std::to_string(frame.size()) + " bytes where its header gives " +
           std::to_string(length) + (frame.size() > length ? " (two frames run together)" : "");
  }
  return "";
}

class Server {
 public:
  Server(const ServeOptions& options, Simulation& simulation, const Shared& shared, FaultDice dice,
         SerialPort& port, const PortSettings& settings)
      : options_(options),
        simulation_(simulation),
        store_(shared.store),
        port_(port),
        line_(port, settings),
        log_(shared.log),
        turn_(shared.turn),
        ending_(shared.ending),
        dice_(dice) {}

  // Answers until a signal asks the run to end.
  void run() {
    while (!interruptRequested() && !ending_) {
      const rtu::Frame request = line_.receiveRequest(kIdleWait);
      if (!request.empty()) handle(request);
    }
  }

 private:
  void handle(const rtu::Frame& request) {
    const auto when = std::chrono::system_clock::now();
    const std::string fault = frameFault(request);
    port_.framed(request.size(), fault.empty() ? "" : "no request: " + fault);
    std::unique_lock lock(turn_);
    if (!fault.empty()) {
      log_.unanswered(when, request.size(), fault);
      return;
    }
    if (request[0] == 0) {
      broadcast(when, request);
      return;
    }
    for (const ServedSlave& slave : simulation_.slaves) {
      if (slave.address != request[0]) continue;
      answer(when, slave, request, lock);
      return;
    }
    log_.unanswered(
        when, request.size(),
        "a request for slave " + std::to_string(request[0]) + ", which is not served here");
  }

  // Every slave takes a broadcast write, and none answers it.
  void broadcast(std::chrono::system_clock::time_point when, const rtu::Frame& request) {
    Reply reply;
    for (const ServedSlave& slave : simulation_.slaves) {
      reply = answerRequest(slave, store_, rtu::pduOf(request), options_.strictMap);
    }
    log_.served(when, 0, reply, Fault::kNone);
  }

  // Under `lock`, but for the wait and the send: a late answer holds up no TCP client.
  void answer(std::chrono::system_clock::time_point when, const ServedSlave& slave,
              const rtu::Frame& request, std::unique_lock<std::mutex>& lock) {
    Reply reply = answerRequest(slave, store_, rtu::pduOf(request), options_.strictMap);
    const Fault fault = dice_.next(slave.address);
    microseconds delay = milliseconds(options_.turnaroundMs);
    switch (fault) {
      case Fault::kLate:
        delay += milliseconds(options_.lateMs);
        break;
      case Fault::kException:
        reply.exception = protocol::kSlaveDeviceFailure;
        reply.answer = protocol::exceptionName(reply.exception);
        reply.pdu = protocol::exceptionAnswer(reply.function, reply.exception);
        break;
      default:
        break;
    }
    rtu::Frame frame = rtu::frame(request[0], reply.pdu);
    if (fault == Fault::kBadCrc) frame.back() ^= 0xFF;
    lock.unlock();
    if (fault != Fault::kLost) line_.answer(frame, delay);
    lock.lock();
    log_.served(when, slave.address, reply, fault);
  }

  const ServeOptions& options_;
  Simulation& simulation_;
  Store& store_;
  SerialPort& port_;
  SlaveLine line_;
  RequestLog& log_;
  std::mutex& turn_;
  const std::atomic<bool>& ending_;
  FaultDice dice_;
};

// The Modbus TCP side: the unit identifier chooses the node; a unit no node has is not
// answered, or under --gateway-exceptions answered exception 10, since no path to it exists.
class TcpServer {
 public:
  TcpServer(const ServeOptions& options, const Simulation& simulation, const Shared& shared)
      : options_(options), simulation_(simulation), shared_(shared) {}

  std::vector<uint8_t> answer(std::span<const uint8_t> request, const std::string& client) {
    const auto when = std::chrono::system_clock::now();
    const mbap::Header header = mbap::headerOf(request);
    const std::span<const uint8_t> pdu = mbap::pduOf(request);
    const std::lock_guard lock(shared_.turn);
    for (const ServedSlave& slave : simulation_.slaves) {
      if (slave.address != header.unit) continue;
      const Reply reply = answerRequest(slave, shared_.store, pdu, options_.strictMap);
      shared_.log.served(when, slave.address, reply, Fault::kNone, client);
      return mbap::frame(header.transaction, header.unit, reply.pdu);
    }
    const std::string why =
        "a request for unit " + std::to_string(header.unit) + ", which no node has";
    if (!options_.gatewayExceptions) {
      shared_.log.unanswered(when, request.size(), why, client);
      return {};
    }
    Reply reply;
    reply.function = pdu[0];
    reply.exception = protocol::kGatewayPathUnavailable;
    reply.answer = protocol::exceptionName(reply.exception) + " (" + why + ")";
    reply.pdu = protocol::exceptionAnswer(reply.function, reply.exception);
    shared_.log.served(when, header.unit, reply, Fault::kNone, client);
    return mbap::frame(header.transaction, header.unit, reply.pdu);
  }

  void note(const Output& output, const std::string& line) {
    const std::lock_guard lock(shared_.turn);
    output.err << "edhost: " << line << '\n' << std::flush;
  }

 private:
  const ServeOptions& options_;
  const Simulation& simulation_;
  Shared shared_;
};

// The store is saved however the run ends: nothing a master wrote is lost.
void saveIfAsked(const ServeOptions& options, const Store& store, const Output& output) {
  if (options.storePath.empty()) return;
  saveStore(store, options.storePath);
  output.err << "edhost: saved the store to " << options.storePath << '\n';
}

std::string servedList(const Simulation& served) {
  std::string text = served.slaves.size() == 1 ? "slave" : "slaves";
  for (std::size_t i = 0; i < served.slaves.size(); ++i)
    text += (i == 0 ? " " : ", ") + std::to_string(served.slaves[i].address);
  return text;
}

// Runs `side` on a thread of its own, one no signal reaches, until `ending` is set; its
// failure sets it, so that the other side ends too, and is thrown by join(). Gone, it ends
// its side whatever left the scope.
class Side {
 public:
  Side(std::atomic<bool>& ending, std::function<void()> side)
      : ending_(ending), thread_(signalFreeThread([this, &ending, side] {
          try {
            side();
          } catch (...) {
            failure_ = std::current_exception();
            ending = true;
          }
        })) {}
  ~Side() {
    ending_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  void join() {
    ending_ = true;
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::atomic<bool>& ending_;
  std::exception_ptr failure_;
  std::thread thread_;
};

int serveCommand(Driver& driver, const Output& output, const ServeOptions& options) {
  return guarded(output, [&] {
    if (options.link.device.empty() && options.listen.empty()) {
      throw InputError("nothing to serve on: give --device PATH, --listen [HOST:]PORT or both");
    }
    if (options.link.device.empty() && !options.link.trace.empty()) {
      throw InputError("--trace records the serial line: give --device PATH with it");
    }
    // Every fault of the input is found before the line is opened.
    FaultDice dice;
    for (const std::string& fault : options.faults) dice.add(fault);
    dice.seed(options.seed);
    Simulation served = simulation(driver, output, options.nodes, options.link.address,
                                   options.link.list, options.link.strict);
    Store store = served.initial;
    if (!options.storePath.empty()) store.overlay(loadStore(options.storePath));
    std::unique_ptr<Listener> listener;
    if (!options.listen.empty()) {
      listener = std::make_unique<Listener>(
          listenAddressOf(options.listen),
          ClientLimits{options.maxClients, milliseconds(options.idleMs)});
    }
    std::unique_ptr<SerialPort> port;
    PortSettings settings;
    if (!options.link.device.empty()) settings = portOf(driver, output, options.link);
    catchInterrupt();
    if (!options.link.device.empty()) {
      port = trace::traced(SerialPort::open(options.link.device, settings),
                           trace::openTrace(options.link.trace, options.link.device));
      port->discardInput();
    }
    RequestLog log(output.out, output.json);
    std::mutex turn;
    std::atomic<bool> ending = false;
    const Shared shared{store, log, turn, ending};
    try {
      // Before the side that uses it, so that the side is joined first.
      TcpServer tcpServer(options, served, shared);
      std::unique_ptr<Side> tcp;
      if (listener) {
        output.err << "edhost: serving " << servedList(served) << " on " << listener->name()
                   << " (Modbus TCP)\n"
                   << std::flush;
        tcp = std::make_unique<Side>(ending, [&] {
          listener->run(
              [&](std::span<const uint8_t> request, const std::string& client) {
                return tcpServer.answer(request, client);
              },
              [&](const std::string& line) { tcpServer.note(output, line); }, ending);
        });
      }
      if (port) {
        {
          const std::lock_guard lock(turn);
          output.err << "edhost: serving " << servedList(served) << " on " << options.link.device
                     << " (" << lineName(settings) << ")\n"
                     << std::flush;
        }
        Server server(options, served, shared, dice, *port, settings);
        server.run();
      }
      // This thread alone watches for the signal that ends the run, and tells the TCP side.
      while (tcp && !interruptRequested() && !ending) std::this_thread::sleep_for(kIdleWait);
      if (tcp) tcp->join();
    } catch (...) {
      saveIfAsked(options, store, output);
      log.summary(output.err);
      throw;
    }
    saveIfAsked(options, store, output);
    log.summary(output.err);
    // A signal is how a serve run ends: it ends well once the store is saved.
    return int{kExitOk};
  });
}

void addServe(CommandLine& line) {
  auto options = std::make_shared<ServeOptions>();
  auto* command = line.app.add_subcommand(
      "serve",
      "simulate the project's slaves on a serial line, on Modbus TCP or both, from node files "
      "and tag lists");
  command
      ->add_option("NODE[=TAGS]", options->nodes,
                   "a node settings file (its SlvAddr), and a tag list of the elements it holds "
                   "and their initial values (its value column, with --header)")
      ->required();
  addDeviceOption(command, options->link);
  command
      ->add_option("--listen", options->listen,
                   "serve Modbus TCP on [HOST:]PORT too, or alone (HOST 127.0.0.1 when not "
                   "given; Modbus has no authentication), the unit identifier choosing the node")
      ->type_name("[HOST:]PORT");
  addNumber(command, "--max-clients", options->maxClients,
            "TCP clients served at once; one more is closed at once (default 16)", 1, 1024);
  addNumber(command, "--idle-timeout", options->idleMs,
            "milliseconds a TCP client may send nothing before it is closed (default 60000)", 1,
            86'400'000);
  command->add_flag("--gateway-exceptions", options->gatewayExceptions,
                    "answer a TCP request for a unit no node has with exception 10, gateway "
                    "path unavailable (default: no answer)");
  addPortOptions(command, options->link);
  addTraceOption(command, options->link.trace);
  addModelOption(command, options->link.address.model);
  addTagListOptions(command, options->link.list);
  command->add_flag("--bit", options->link.address.bit, "the tag lists' texts name single bits");
  command->add_option("--store", options->storePath,
                      "a JSON file the slaves' data is loaded from and saved to");
  command->add_flag("--strict-map", options->strictMap,
                    "answer exception 2 for an element no tag names (default: it reads as 0)");
  addNumber(command, "--turnaround", options->turnaroundMs,
            "milliseconds to wait after a request's silence before answering (default 0)", 0,
            kLongestDelayMs);
  command->add_option(
      "--fault", options->faults,
      "KIND=PERCENT[@SLAVE]: that share of answers late, lost, crc or exception, of every "
      "slave or of one");
  addNumber(command, "--seed", options->seed, "the seed the faults are drawn with (default 1)");
  addNumber(command, "--late", options->lateMs,
            "milliseconds a late answer waits beyond its turnaround (default 2000)", 0,
            kLongestDelayMs);
  onRun(line, command,
        [options](Driver& d, const Output& output) { return serveCommand(d, output, *options); });
}

}  // namespace

void addServeCommand(CommandLine& line) { addServe(line); }

}  // namespace edhost
