// The serve family: the project's slaves simulated on a serial line from its
// own node settings files and tag lists, each request answered as the device
// would and logged, with faults on purpose for testing a master.
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Faults.h"
#include "tools/edhost/serve/Journal.h"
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
  microseconds frameSilence{0};  // 0: the line's own 3.5 characters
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
  Server(const ServeOptions& options, Simulation& simulation, Store& store, Journal* journal,
         FaultDice dice, SerialPort& port, const PortSettings& settings, const Output& output)
      : options_(options),
        simulation_(simulation),
        store_(store),
        port_(port),
        journal_(journal),
        line_(port,
              options.frameSilence.count() != 0 ? options.frameSilence : lineSilence(settings)),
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
    Taken taken = takeFrame(simulation_.slaves, store_, request, options_.strictMap);
    // On disk before the answer goes out: a write the master was told of survives a kill.
    if (journal_ != nullptr) journal_->record(store_.takeChanges());
    if (!taken.unanswered.empty()) {
      log_.unanswered(when, request.size(), taken.unanswered);
    } else if (taken.slave == rtu::kBroadcast) {
      log_.served(when, 0, taken.reply, Fault::kNone);
    } else {
      answer(when, static_cast<uint8_t>(taken.slave), taken.reply);
    }
  }

  void answer(std::chrono::system_clock::time_point when, uint8_t slave, Reply& reply) {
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
    if (fault != Fault::kLost) line_.answer(frame, delay);
    log_.served(when, slave, reply, fault);
  }

  const ServeOptions& options_;
  Simulation& simulation_;
  Store& store_;
  SerialPort& port_;
  Journal* journal_;  // nullptr without --store
  SlaveLine line_;
  RequestLog log_;
  FaultDice dice_;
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
    std::unique_ptr<Journal> journal;
    if (!options.storePath.empty()) {
      std::vector<std::string> warnings;
      store.overlay(openStore(options.storePath, warnings));
      for (const std::string& warning : warnings)
        output.err << "edhost: warning: " << warning << '\n';
      journal = std::make_unique<Journal>(journalPath(options.storePath));
      store.keepChanges();
    }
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
    Server server(options, served, store, journal.get(), dice, *port, settings, output);
    try {
      server.run();
    } catch (...) {
      saveIfAsked(options, store, journal, output);
      server.log().summary(output.err);
      throw;
    }
    saveIfAsked(options, store, journal, output);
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
