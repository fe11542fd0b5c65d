// The serve family: the project's slaves simulated on a serial line, on Modbus
// TCP or both, from its own node settings files and tag lists, each request
// answered as the device would and logged, with faults on purpose (on the
// serial line) for testing a master.
#include <algorithm>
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
#include "tools/edhost/serve/Journal.h"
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
  microseconds frameSilence{0};  // 0: the line's own 3.5 characters
  std::string listen;            // [HOST:]PORT; "": no Modbus TCP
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
  Journal* journal;                 // nullptr without --store
  const std::atomic<bool>& ending;  // set when the other side failed
};

// The longest turnaround or late answer: a minute.
constexpr uint32_t kLongestDelayMs = 60'000;
// How often the loop looks for a signal while the line is quiet.
constexpr milliseconds kIdleWait{100};

// The longest silence that may end a frame: a second.
constexpr microseconds kLongestSilence{1'000'000};

// Milliseconds as a decimal number, "0.5" or "20", to the microsecond: "" when `text` is one
// from a microsecond to kLongestSilence, else why not.
std::string silenceFault(const std::string& text, microseconds& silence) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto digits = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || !digits(whole) || (point != std::string::npos && fraction.empty()) ||
      !digits(fraction)) {
    return "\"" + shown(text) + "\" is no decimal number of milliseconds (e.g. 0.5 or 20)";
  }
  if (fraction.size() > 3) return "at most 3 decimals: the line waits to the microsecond";
  const std::string longest = "at most " + std::to_string(kLongestSilence.count() / 1000) + " ms";
  if (whole.size() > 7) return longest;
  const int64_t us = std::stoll(whole) * 1000 + std::stoll((fraction + "000").substr(0, 3));
  if (us == 0) return "no positive number: a frame ends at a silence of some length";
  if (us > kLongestSilence.count()) return longest;
  silence = microseconds(us);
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
        journal_(shared.journal),
        line_(port,
              options.frameSilence.count() != 0 ? options.frameSilence : lineSilence(settings)),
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
    Taken taken = takeFrame(simulation_.slaves, store_, request, options_.strictMap);
    // On disk before the answer goes out: a write the master was told of survives a kill.
    if (journal_ != nullptr) journal_->record(store_.takeChanges());
    if (!taken.unanswered.empty()) {
      log_.unanswered(when, request.size(), taken.unanswered);
    } else if (taken.slave == rtu::kBroadcast) {
      log_.served(when, 0, taken.reply, Fault::kNone);
    } else {
      answer(when, static_cast<uint8_t>(taken.slave), taken.reply, lock);
    }
  }

  // Under `lock`, but for the wait and the send: a late answer holds up no TCP client.
  void answer(std::chrono::system_clock::time_point when, uint8_t slave, Reply& reply,
              std::unique_lock<std::mutex>& lock) {
    const Fault fault = dice_.next(slave);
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
    rtu::Frame frame = rtu::frame(slave, reply.pdu);
    if (fault == Fault::kBadCrc) frame.back() ^= 0xFF;
    lock.unlock();
    if (fault != Fault::kLost) line_.answer(frame, delay);
    lock.lock();
    log_.served(when, slave, reply, fault);
  }

  const ServeOptions& options_;
  Simulation& simulation_;
  Store& store_;
  SerialPort& port_;
  Journal* journal_;  // nullptr without --store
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
      // On disk before the answer goes out, as on the serial line.
      if (shared_.journal != nullptr) shared_.journal->record(shared_.store.takeChanges());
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

// The store is saved however the run ends, and its journal folded in: nothing a master
// wrote is lost.
void saveIfAsked(const ServeOptions& options, const Store& store, std::unique_ptr<Journal>& journal,
                 const Output& output) {
  if (options.storePath.empty()) return;
  journal.reset();
  closeStore(store, options.storePath);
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
    // A TCP client's answers are never drawn for faults: none asked for may pass unsaid.
    if (options.link.device.empty() && !options.faults.empty()) {
      throw InputError("--fault draws the serial line's answers: give --device PATH with it");
    }
    // Every fault of the input is found before the line is opened.
    FaultDice dice;
    for (const std::string& fault : options.faults) dice.add(fault);
    dice.seed(options.seed);
    Simulation served = simulation(driver, output, options.nodes, options.link.address,
                                   options.link.list, options.link.strict);
    Store store = served.initial;
    std::unique_ptr<Journal> journal;
    if (!options.storePath.empty()) {
      std::vector<std::string> warnings;
      store.overlay(openStore(options.storePath, warnings));
      for (const std::string& warning : warnings)
        output.err << "edhost: warning: " << warning << '\n';
      journal = std::make_unique<Journal>(journalPath(options.storePath));
      store.keepChanges();
    }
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
    const Shared shared{store, log, turn, journal.get(), ending};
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
      saveIfAsked(options, store, journal, output);
      log.summary(output.err);
      throw;
    }
    saveIfAsked(options, store, journal, output);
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
  command
      ->add_option_function<std::string>(
          "--frame-silence",
          [options](const std::string& text) {
            const std::string fault = silenceFault(text, options->frameSilence);
            if (!fault.empty()) throw CLI::ValidationError("--frame-silence", fault);
          },
          "milliseconds of silence that end a request, for an adapter that hands bytes on in "
          "packets (default: 3.5 characters, 1.75 ms above 19200 bit/s)")
      ->type_name("MS");
  onRun(line, command,
        [options](Driver& d, const Output& output) { return serveCommand(d, output, *options); });
}

}  // namespace

void addServeCommand(CommandLine& line) { addServe(line); }

}  // namespace edhost
