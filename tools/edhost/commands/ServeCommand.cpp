// The serve family: the project's slaves simulated on a serial line from its
// own node settings files and tag lists, each request answered as the device
// would and logged, with faults on purpose for testing a master.
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Faults.h"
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

struct ServeOptions {
  LinkOptions link;  // the device, the port file, --strict, --model, the tag list's columns
  std::vector<std::string> nodes;
  std::string storePath;
  bool strictMap = false;
  uint32_t turnaroundMs = 0;
  std::vector<std::string> faults;
  uint32_t seed = 1;
  uint32_t lateMs = 2000;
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
  Server(const ServeOptions& options, Simulation& simulation, Store& store, FaultDice dice,
         SerialPort& port, const PortSettings& settings, const Output& output)
      : options_(options),
        simulation_(simulation),
        store_(store),
        port_(port),
        line_(port, settings),
        log_(output.out, output.json),
        dice_(dice) {}

  // Answers until a signal asks the run to end.
  void run() {
    while (!interruptRequested()) {
      const rtu::Frame request = line_.receiveRequest(kIdleWait);
      if (!request.empty()) handle(request);
    }
  }

  const RequestLog& log() const { return log_; }

 private:
  void handle(const rtu::Frame& request) {
    const auto when = std::chrono::system_clock::now();
    const std::string fault = frameFault(request);
    port_.framed(request.size(), fault.empty() ? "" : "no request: " + fault);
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
      answer(when, slave, request);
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

  void answer(std::chrono::system_clock::time_point when, const ServedSlave& slave,
              const rtu::Frame& request) {
    Reply reply = answerRequest(slave, store_, rtu::pduOf(request), options_.strictMap);
    const Fault fault = dice_.next();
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
    if (fault != Fault::kLost) line_.answer(frame, delay);
    log_.served(when, slave.address, reply, fault);
  }

  const ServeOptions& options_;
  Simulation& simulation_;
  Store& store_;
  SerialPort& port_;
  SlaveLine line_;
  RequestLog log_;
  FaultDice dice_;
};

// The store is saved however the run ends: nothing a master wrote is lost.
void saveIfAsked(const ServeOptions& options, const Store& store, const Output& output) {
  if (options.storePath.empty()) return;
  saveStore(store, options.storePath);
  output.err << "edhost: saved the store to " << options.storePath << '\n';
}

int serveCommand(Driver& driver, const Output& output, const ServeOptions& options) {
  return guarded(output, [&] {
    if (options.link.device.empty()) throw InputError("no device: give --device PATH");
    // Every fault of the input is found before the line is opened.
    FaultDice dice;
    for (const std::string& fault : options.faults) dice.add(fault);
    dice.seed(options.seed);
    Simulation served = simulation(driver, output, options.nodes, options.link.address,
                                   options.link.list, options.link.strict);
    Store store = served.initial;
    if (!options.storePath.empty()) store.overlay(loadStore(options.storePath));
    const PortSettings settings = portOf(driver, output, options.link);
    catchInterrupt();
    const std::unique_ptr<SerialPort> port =
        trace::traced(SerialPort::open(options.link.device, settings),
                      trace::openTrace(options.link.trace, options.link.device));
    port->discardInput();
    output.err << "edhost: serving slave" << (served.slaves.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < served.slaves.size(); ++i)
      output.err << (i == 0 ? " " : ", ") << served.slaves[i].address;
    output.err << " on " << options.link.device << " (" << lineName(settings) << ")\n";
    Server server(options, served, store, dice, *port, settings, output);
    try {
      server.run();
    } catch (...) {
      saveIfAsked(options, store, output);
      server.log().summary(output.err);
      throw;
    }
    saveIfAsked(options, store, output);
    server.log().summary(output.err);
    // A signal is how a serve run ends: it ends well once the store is saved.
    return int{kExitOk};
  });
}

void addServe(CommandLine& line) {
  auto options = std::make_shared<ServeOptions>();
  auto* command = line.app.add_subcommand(
      "serve", "simulate the project's slaves on a serial line from node files and tag lists");
  command
      ->add_option("NODE[=TAGS]", options->nodes,
                   "a node settings file (its SlvAddr), and a tag list of the elements it holds "
                   "and their initial values (its value column, with --header)")
      ->required();
  addDeviceOption(command, options->link);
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
  command->add_option("--fault", options->faults,
                      "KIND=PERCENT: that share of answers late, lost, crc or exception");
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
