// The commands that talk to a slave over the serial link (read, write, tags
// read, port open) and the plain-words reading of the settings texts they use
// (port explain, node explain). A value printed is the answer to its own
// request; "wrote" means the slave echoed the write.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "tools/edhost/Address.h"
#include "tools/edhost/AddressRules.h"
#include "tools/edhost/CommandLine.h"
#include "tools/edhost/Commands.h"
#include "tools/edhost/Options.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"
#include "tools/edhost/Wire.h"
#include "tools/edhost/link/Link.h"

namespace edhost {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Input the driver or the node settings refuse. Ends the command with kExitRefused.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options of every command here that opens a device, filled by the command line. A command
// offers only the flags it uses and leaves the other fields at these defaults, so `write`, which
// has no --gap or --repeat, runs with a gap of 0.
struct LinkOptions {
  std::string device;
  std::string portFile;  // "": the driver's default text
  std::string nodeFile;
  int slave = 0;  // 0: the node's SlvAddr
  bool strict = false;
  AddressOptions address;
  std::string as = "unsigned";
  uint32_t repeat = 1;  // 0: until Ctrl-C
  uint32_t intervalMs = 1000;
  uint32_t gap = 0;
  bool plan = false;
  bool verify = false;
  TagListOptions list;
};

// The longest interval a poll takes: a day.
constexpr uint32_t kLongestIntervalMs = 86'400'000;

// ---- settings ---------------------------------------------------------------

const char* kindName(SettingsKind kind) { return kind == SettingsKind::kPort ? "port" : "node"; }

// A result other than ED_RESULT_OK becomes a Refusal, so a caller never goes on with a text the
// driver did not finish.
String16 defaultText(Driver& driver, const SettingsOptions& options) {
  String16 text;
  const uint32_t result = defaultSettingsText(driver, options, text);
  if (result != ED_RESULT_OK) {
    throw Refusal(std::string("default ") + kindName(options.kind) + " settings: " +
                  describeResult(result, options.kind == SettingsKind::kPort ? CodeContext::kPort
                                                                             : CodeContext::kNode));
  }
  return text;
}

// The model matters to node settings; the caller for port settings passes 0.
SettingsOptions settingsOptions(SettingsKind kind, uint16_t model, bool strict) {
  SettingsOptions options;
  options.kind = kind;
  options.model = model;
  options.strict = strict;
  return options;
}

// A settings text the driver accepts, from its file or the driver's default.
String16 acceptedText(Driver& driver, const SettingsOptions& options, const std::string& path) {
  // An empty path means the driver's own default, which is returned without going through
  // settingsFault.
  if (path.empty()) return defaultText(driver, options);
  const String16 text = settingsText(readInput(path), false, inputName(path));
  // An empty fault means accepted. The check comes before any parsing, so readPortSettings and
  // readNodeSettings see only a text the driver takes.
  const std::string fault = settingsFault(driver, options, text);
  if (!fault.empty())
    throw Refusal(std::string(kindName(options.kind)) + " settings " + inputName(path) + ": " +
                  fault);
  return text;
}

// A settings file the link goes by: what `check` would warn of is said once, or
// under --strict refused.
String16 linkSettingsText(Driver& driver, const Output& output, const SettingsOptions& options,
                          const std::string& path) {
  // Acceptance comes first: a text the driver refuses ends the command with or without --strict,
  // and only an accepted one is looked at for warnings.
  const String16 text = acceptedText(driver, options, path);
  // The driver's default text is not searched for warnings, so --strict cannot refuse a command
  // that names no settings file.
  if (path.empty()) return text;
  const std::vector<std::string> warnings = settingsWarnings(driver, options, text);
  if (warnings.empty()) return text;
  const std::string subject = std::string(kindName(options.kind)) + " settings " + inputName(path);
  // All warnings go into one message, one a line. guarded puts "edhost: " before the first line
  // only, which is why the following lines carry the prefix themselves.
  if (options.strict) {
    std::string message = subject + " refused under --strict, " +
                          counted(warnings.size(), "fault") + " the driver lets pass";
    for (const std::string& warning : warnings) message += "\nedhost:   " + warning;
    throw Refusal(message);
  }
  for (const std::string& warning : warnings)
    output.err << "edhost: warning: " << subject << ": " << warning << '\n';
  return text;
}

// From file or default text to the values the link needs: accept, warn or refuse, split into
// settings values, then read as port settings.
PortSettings portOf(Driver& driver, const Output& output, const LinkOptions& options) {
  return readPortSettings(settingsValues(linkSettingsText(
      driver, output, settingsOptions(SettingsKind::kPort, 0, options.strict), options.portFile)));
}

// The same path as portOf, but for the model the addresses are parsed with, and with the command
// line laid over the result.
NodeSettings nodeOf(Driver& driver, const Output& output, const LinkOptions& options) {
  NodeSettings node = readNodeSettings(settingsValues(linkSettingsText(
      driver, output, settingsOptions(SettingsKind::kNode, options.address.model, options.strict),
      options.nodeFile)));
  // The overrides come after the text is read, so --slave wins over SlvAddr. The gap is set every
  // time, also to its default of 0, because it comes from the command line alone.
  if (options.slave != 0) node.slave = options.slave;
  node.reads.gap = options.gap;
  return node;
}

std::unique_ptr<Link> openLink(const LinkOptions& options, const PortSettings& port,
                               const NodeSettings& node) {
  // A missing device is a usage error, told before anything is opened. It is checked here and not
  // by the command line parser because `read --plan` and `tags read --plan` run without a device.
  if (options.device.empty()) throw InputError("no device: give --device PATH");
  // Ctrl-C is caught before the port is opened, so from the first request on it is a flag that the
  // loops test between requests.
  catchInterrupt();
  return std::make_unique<Link>(options.device, port, node.slave);
}

// ---- items and values -------------------------------------------------------

struct Target {
  std::string name;     // the tag's name, or the address text
  std::string text;     // the address text
  std::string subject;  // how messages name it: "TEXT", or "FILE:LINE: NAME (TEXT)"
  // The elements on the wire: the area, the first element and the count. registerBit is set when
  // the target is a single bit inside a register, which writeTarget has to treat differently.
  WireItem wire;
};

// The address text of one element on the wire: "400962", "000017".
std::string elementText(WireArea area, uint32_t wire) {
  // Wire addresses count from 0 and address texts from 1. Wire 961 becomes "962", is padded to
  // five digits and gets the area's digit in front: "400962". The min keeps the padding length
  // from wrapping round below zero if the number has more than five digits.
  const std::string number = std::to_string(wire + 1);
  return std::string(1, areaPrefix(wireAreaInfo(area).deviceCode)) +
         std::string(5 - std::min<std::size_t>(5, number.size()), '0') + number;
}

// "a double word"
std::string unitPhrase(uint8_t unit) {
  switch (unit) {
    case ED_UNIT_BIT:
      return "a bit";
    case ED_UNIT_DWORD:
      return "a double word";
    case ED_UNIT_QWORD:
      return "a quad word";
    default:
      return "a word";
  }
}

// InputError for a unit a bit address cannot take: --bit names single bits.
void checkBitUnit(bool bit, const std::string& unit) {
  // An empty unit passes, since bit mode then implies the bit.
  if (bit && !unit.empty() && unit != "bit") {
    throw InputError("--bit names single bits: it takes no --unit " + unit);
  }
}

// Turns an address text and a unit word into a wire item, or throws a Refusal that names the text.
// read, write and tags read all come through here before a device is opened, so a bad address
// costs no traffic on the line.
Target targetOf(Driver& driver, const AddressOptions& options, const std::string& text,
                const std::string& unitWord) {
  const uint8_t named = unitCode(unitWord);
  // The unit word of a tag list comes from the file and does not pass checkBitUnit. Here it is a
  // Refusal, which tagTargets reports with its line before going on to the next tag.
  if (options.bit && named != 0 && named != ED_UNIT_BIT) {
    throw Refusal(text + ": a bit address (--bit) in unit " + unitWord +
                  ": only the bit itself can be read or written");
  }
  // A Tag is made up from the text and the unit so that a text on the command line follows the
  // same bit mode rule as one in a tag list.
  const bool bit = tagBitMode(options.bit, Tag{0, "", text, unitWord});
  TdaAT_Item item{};
  uint32_t result = parseAddress(driver, options.model, bit, text, item);
  if (result != ED_RESULT_OK) {
    throw Refusal(text + ": " + resultName(result, CodeContext::kAddressText) + ": " +
                  addressTextReason(toText16(text, "address text " + text), bit, result));
  }
  // No unit: the area's own, a bit of a coil or input, a register (one bit of it in bit mode).
  const WireArea area = *wireAreaOf(item.deviceCode);
  const uint8_t unit = named != 0                       ? named
                       : bit || wireAreaInfo(area).bits ? ED_UNIT_BIT
                                                        : ED_UNIT_WORD;
  const WireItem wire = wireItem(item, area, unit);
  // The driver knows where the last whole unit of the area starts: nothing goes past it.
  TdaAT_Item areaItem{};
  areaItem.deviceCode = item.deviceCode;
  TdaAT_Item last{};
  // The last start depends on the unit. If an area ends at wire 65535, its last double word starts
  // at 65534, so a double word from 65535 is refused although that register exists.
  result = driver.call.GetLastAddress(driver.object, options.model, &areaItem, &last, unit);
  if (result == ED_RESULT_OK && wire.span.first > wireItem(last, area, unit).span.first) {
    // The last address is written in bit form only when the unit is a bit inside a register area;
    // coils and inputs are bits already and keep the plain form.
    std::string lastText;
    formatAddress(driver, options.model, unit == ED_UNIT_BIT && !wireAreaInfo(area).bits, last,
                  lastText);
    throw Refusal(text + ": " + unitPhrase(unit) + " from " + text + " runs past the end of the " +
                  wireAreaInfo(area).name + "s; the last starts at " + lastText);
  }
  // The text serves as name and subject too; tagTargets replaces both for a tag from a list.
  return {text, text, text, wire};
}

// "edhost: request 3 of 12" on standard error, only when it is a terminal.
class Progress {
 public:
  // Asked once, at construction. With standard error sent to a file or a pipe, nothing of the
  // progress is written, control characters included.
  Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() {
    // Goes back to the start of the line and erases it. This runs when fetch returns or throws, so
    // messages that poll writes afterwards start on a clean line.
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }
  // A copy would erase the line a second time, when something else may stand there.
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step(std::size_t done, std::size_t all) const {
    // The carriage return overwrites the previous step in place. The count only grows within a
    // round, so no digits of a longer number are left behind.
    if (shown_) std::cerr << "\redhost: request " << done << " of " << all << std::flush;
  }

 private:
  bool shown_;
};

// What one round read: the elements, and for each target that could not be
// read, why ("" for those that were).
struct Round {
  Elements elements;
  // Parallel to the targets: index i here is target i.
  std::vector<std::string> failures;
  // Counts targets, not requests: one failed request that serves five targets adds up to five.
  std::size_t failed = 0;
};

// Every request of the plan, each failure kept to the targets it serves; a
// device gone or a signal ends the round.
Round fetch(Link& link, const std::vector<ReadRequest>& plan, std::size_t targets) {
  Round round;
  // One slot a target, all empty, before any request runs: the indices in request.tags go straight
  // into it.
  round.failures.resize(targets);
  const Progress progress;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    // Tested before each request. What the round has read so far is dropped with the exception, so
    // a half-read round is never shown.
    if (interruptRequested()) throw Interrupted{};
    progress.step(i + 1, plan.size());
    const ReadRequest& request = plan[i];
    try {
      if (wireAreaInfo(request.area).bits) {
        const std::vector<uint8_t> bits = link.readBits(request.area, request.first, request.count);
        // Bits are widened to 16 bits so that coils, inputs and registers share one store and
        // rawValue can put any target together from it.
        round.elements.put(request.area, request.first,
                           std::vector<uint16_t>(bits.begin(), bits.end()));
      } else {
        round.elements.put(request.area, request.first,
                           link.readRegisters(request.area, request.first, request.count));
      }
    } catch (const DeviceGone&) {
      // Passed on to poll, which reports it once and stops, instead of being recorded against the
      // targets of this request.
      throw;
    } catch (const LinkError& error) {
      for (const std::size_t target : request.tags) {
        // A target may be served by more than one request. Only its first failure is kept and
        // counted, so a target that fails in two requests adds 1 to `failed`, which therefore
        // stays within the number of targets.
        if (!round.failures[target].empty()) continue;
        round.failures[target] = error.what();
        ++round.failed;
      }
    }
  }
  return round;
}

// The order is kept: the plan refers to its tags by their index in this list, and fetch and
// writePlan use that index on the targets.
std::vector<WireSpan> spansOf(const std::vector<Target>& targets) {
  std::vector<WireSpan> spans;
  spans.reserve(targets.size());
  for (const Target& target : targets) spans.push_back(target.wire.span);
  return spans;
}

// "2026-12-25T08:30:01.234Z"
std::string isoTime(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  // Whole seconds go to strftime and the rest is added by hand, as strftime has no milliseconds.
  // 5007 ms gives second 5 and ".007Z"; the %03d keeps the leading zeros.
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms.count() % 1000));
  return std::string(text) + millis;
}

// Microseconds shown with one decimal: 1234 becomes "1.2 ms", 400 becomes "0.4 ms".
std::string milliseconds(std::chrono::microseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
  return text;
}

// ---- reading values ---------------------------------------------------------

struct ValueView {
  // These are references: the targets, node and options must outlive the view. readValues owns or
  // holds all three until poll returns.
  const std::vector<Target>& targets;
  const NodeSettings& node;
  const LinkOptions& options;
  bool named;  // a tag list: "NAME  TEXT  VALUE"
};

// One object a target, in the order of the targets, with either "value" or "error". A failed
// target still has its entry, so positions match from round to round.
json valuesJson(const ValueView& view, const Round& round) {
  json answers = json::array();
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    json answer = {{"text", target.text}};
    if (view.named) answer["name"] = target.name;
    if (round.failures[i].empty()) {
      // Only asked for when the target has no failure, because otherwise some of its elements may
      // not be in the round.
      answer["value"] = valueJson(rawValue(round.elements, target.wire, view.node.highWordFirst),
                                  target.wire.bits(), view.options.as);
    } else {
      answer["error"] = round.failures[i];
    }
    answers.push_back(answer);
  }
  return answers;
}

// The values a round read, one a line, and its failures; a blank line before
// them when `separate` and a value is shown.
void writeValuesText(const Output& output, const ValueView& view, const Round& round,
                     const std::string& when, bool separate) {
  // When every target failed, standard output gets nothing from this round, so no blank line
  // either.
  if (separate && round.failed < view.targets.size()) output.out << '\n';
  // The widths cover all targets, the failed ones too, so the columns stay where they are when a
  // target fails in one round and answers in the next.
  std::size_t nameWidth = 0;
  std::size_t textWidth = 0;
  for (const Target& target : view.targets) {
    nameWidth = std::max(nameWidth, target.name.size());
    textWidth = std::max(textWidth, target.text.size());
  }
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    if (!round.failures[i].empty()) continue;
    const std::string value =
        shownValue(rawValue(round.elements, target.wire, view.node.highWordFirst),
                   target.wire.bits(), view.options.as);
    if (view.named) {
      // Pads to the longest name and adds two spaces: with names "T1" and "Level" the width is 5,
      // and "T1" is followed by five spaces.
      output.out << target.name << std::string(nameWidth - target.name.size() + 2, ' ')
                 << target.text << std::string(textWidth - target.text.size() + 2, ' ') << value
                 << '\n';
    } else {
      output.out << target.text << ": " << value << '\n';
    }
  }
  // Failures come in a second pass and go to standard error, so standard output holds values only.
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    if (round.failures[i].empty()) continue;
    output.err << "edhost: " << when << view.targets[i].subject << ": " << round.failures[i]
               << '\n';
  }
}

// Rounds that ran to their end: `rounds` is the sum of `whole` (no target failed) and `failed` (at
// least one did). A round cut short by Ctrl-C or a lost device is in none of them.
struct PollTally {
  uint64_t rounds = 0;
  uint64_t whole = 0;
  uint64_t failed = 0;
};

// The summary of a poll, on standard error.
void writeSummary(const Output& output, const PollTally& tally, const Link& link) {
  const LinkCounts& c = link.counts();
  output.err << "edhost: summary: " << counted(tally.rounds, "round") << " (" << tally.whole
             << " whole, " << tally.failed << " failed), " << counted(c.requests, "request") << ", "
             << counted(c.answers, "answer") << ", " << counted(c.timeouts, "time-out") << ", "
             << counted(c.badCrcs, "bad CRC") << ", " << c.malformed << " malformed or foreign, "
             << counted(c.exceptions, "exception") << ", " << counted(c.droppedBytes, "byte")
             << " dropped";
  // With no answer there is no average, and the division below would be by zero.
  if (c.answers != 0) {
    output.err << "; answers took " << milliseconds(c.answerTime / static_cast<int64_t>(c.answers))
               << " on average, " << milliseconds(c.worstAnswerTime) << " at worst";
  }
  output.err << '\n';
}

// The faults the retries of a one-shot command covered.
void writeRetried(const Output& output, const Link& link) {
  // Empty when there was nothing to retry, and then nothing is printed. The callers ask only after
  // the command succeeded, as a failure has its own message.
  const std::string faults = link.faults();
  if (!faults.empty()) output.err << "edhost: on " << link.device() << ": " << faults << '\n';
}

// Waits in slices of at most 10 ms so that Ctrl-C is noticed soon even in an interval of hours.
// The wait starts after the round before it ended: with 1000 ms and rounds of 200 ms, rounds start
// about 1200 ms apart. An interval of 0 returns at once.
void waitInterval(uint32_t intervalMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(intervalMs);
  while (Clock::now() < until && !interruptRequested()) {
    // The last slice is cut to what is left. If the time runs out between the two clock readings
    // the difference is negative, and sleep_for then returns at once.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(10), until - Clock::now()));
  }
}

// One round a time, as often as asked: a failed round is reported and the
// poll goes on; a device gone, a signal or an output that cannot be written
// ends it.
int poll(const Output& output, Link& link, const std::vector<ReadRequest>& plan,
         const ValueView& view) {
  // 0 (endless) and anything above 1 count as polling, which brings the round prefix, one JSON
  // object a line and the summary. A repeat of 1 prints plain values.
  const bool polling = view.options.repeat != 1;
  PollTally tally;
  bool interrupted = false;
  bool shownAny = false;
  int exit = kExitOk;
  // The counter has 64 bits so that an endless poll does not wrap. It starts at 0; messages and
  // JSON show n + 1.
  for (uint64_t n = 0; view.options.repeat == 0 || n < view.options.repeat; ++n) {
    if (n != 0) waitInterval(view.options.intervalMs);
    // waitInterval returns early on Ctrl-C, so the flag is tested again before a new round starts.
    if (interruptRequested()) {
      interrupted = true;
      break;
    }
    // Wall clock time, for display only; the waiting goes by the steady clock, which a change of
    // the system time does not move.
    const auto started = std::chrono::system_clock::now();
    Round round;
    try {
      round = fetch(link, plan, view.targets.size());
    } catch (const Interrupted&) {
      interrupted = true;
      break;
    } catch (const DeviceGone& error) {
      // Reported here and not left to the caller, so that the rounds before it still get their
      // summary below.
      output.err << "edhost: " << error.what() << '\n';
      exit = kExitLink;
      break;
    }
    ++tally.rounds;
    // Picks the counter to raise: a round is whole only if every target was read.
    ++(round.failed == 0 ? tally.whole : tally.failed);
    const std::string when =
        polling ? "round " + std::to_string(n + 1) + " at " + isoTime(started) + ": " : "";
    // A poll writes each round as one compact line, so a reader can parse it as soon as it
    // arrives. A single read writes just the array of values, indented.
    if (output.json && polling) {
      output.out << json{{"round", n + 1},
                         {"time", isoTime(started)},
                         {"values", valuesJson(view, round)}}
                        .dump()
                 << '\n';
    } else if (output.json) {
      output.out << valuesJson(view, round).dump(2) << '\n';
    } else {
      writeValuesText(output, view, round, when, shownAny);
      // From the first round that showed a value on, later ones are set apart by a blank line.
      shownAny = shownAny || round.failed < view.targets.size();
    }
    // Each round goes out whole, and a closed pipe or a full disk ends the poll at once.
    flushOrFail(output.out);
  }
  if (polling) writeSummary(output, tally, link);
  // A poll has its retries in the summary. A single read tells them only when all its targets were
  // read; otherwise the failures have been printed already.
  if (!polling && tally.whole == 1) writeRetried(output, link);
  // The order decides the exit code. A lost device wins over all else. Ctrl-C counts as an
  // interruption only if no round was whole; after a whole round it is a normal way to end.
  if (exit != kExitOk) return exit;
  if (interrupted && tally.whole == 0) return interruptExitCode();
  // One failed round is enough for kExitLink: nine whole rounds and one failed do not give
  // kExitOk.
  return tally.failed != 0 || tally.whole == 0 ? int{kExitLink} : int{kExitOk};
}

// ---- the commands' frame ----------------------------------------------------

// Link failures, refusals and usage errors end a command with their own exit
// codes; with --json the failure is also the command's JSON document.
int guarded(const Output& output, const std::function<int()>& command) {
  // For read and write, a LinkError that gets this far comes from opening the device: poll and
  // writeCommand deal with failed requests themselves, and so keep what was already done.
  const auto failure = [&](const char* what, int exit) {
    output.err << "edhost: " << what << '\n';
    if (output.json) output.out << json{{"error", what}, {"exit", exit}}.dump(2) << '\n';
    return exit;
  };
  try {
    return command();
  } catch (const LinkError& error) {
    return failure(error.what(), kExitLink);
  } catch (const Refusal& error) {
    return failure(error.what(), kExitRefused);
  } catch (const InputError& error) {
    return failure(error.what(), kExitUsage);
  } catch (const Interrupted&) {
    // No message and no JSON: the user pressed Ctrl-C and knows why the command ended.
    return interruptExitCode();
  }
}

// Shows the plan that poll would run. The address is the one on the wire, counted from 0, so the
// register with the text 400962 appears as address 961. A tag is listed under each request that
// serves it.
void writePlan(const Output& output, const std::vector<ReadRequest>& plan,
               const std::vector<Target>& targets) {
  if (output.json) {
    json requests = json::array();
    for (const ReadRequest& request : plan) {
      json names = json::array();
      for (const std::size_t tag : request.tags) names.push_back(targets[tag].name);
      requests.push_back({{"function", wireAreaInfo(request.area).readFunction},
                          {"address", request.first},
                          {"count", request.count},
                          {"tags", names}});
    }
    output.out << requests.dump(2) << '\n';
    return;
  }
  for (const ReadRequest& request : plan) {
    output.out << rtu::functionName(wireAreaInfo(request.area).readFunction) << " address "
               << request.first << " count " << request.count << ":";
    const char* separator = " ";
    for (const std::size_t tag : request.tags) {
      output.out << separator << targets[tag].name;
      separator = ", ";
    }
    output.out << '\n';
  }
  output.out << counted(plan.size(), "request") << " for " << counted(targets.size(), "tag")
             << '\n';
}

int readValues(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<Target>& targets, bool named) {
  // What needs no device comes first: node settings, the form of each value, then the plan. An
  // error in any of these ends the command before the port is touched.
  const NodeSettings node = nodeOf(driver, output, options);
  // `--as` applies to all targets, but their widths differ, so the form is checked against each of
  // them before the first request.
  for (const Target& target : targets) checkForm(options.as, target.wire.bits());
  const std::vector<ReadRequest> plan = planReads(spansOf(targets), node.reads);
  // The plan is made once and used for every round.
  if (options.plan) {
    writePlan(output, plan, targets);
    return kExitOk;
  }
  // The port settings are read only after the --plan exit, so a plan can be printed without them.
  const PortSettings port = portOf(driver, output, options);
  const std::unique_ptr<Link> link = openLink(options, port, node);
  return poll(output, *link, plan, ValueView{targets, node, options, named});
}

// ---- read -------------------------------------------------------------------

int readCommand(Driver& driver, const Output& output, const LinkOptions& options,
                const std::vector<std::string>& texts) {
  return guarded(output, [&] {
    // The one --unit holds for all texts. The first text refused ends the command, unlike in a tag
    // list, where all refusals are gathered.
    checkBitUnit(options.address.bit, options.address.unit);
    std::vector<Target> targets;
    for (const std::string& text : texts) {
      targets.push_back(targetOf(driver, options.address, text, options.address.unit));
    }
    return readValues(driver, output, options, targets, false);
  });
}

// ---- write ------------------------------------------------------------------

// One request of a write: its first element and the values it carries.
struct Piece {
  uint32_t first;
  std::vector<uint16_t> values;  // bits as 0 or 1
};

// The requests a value takes within the node's write sizes.
std::vector<Piece> piecesOf(const NodeSettings& node, const Target& target, uint64_t raw) {
  // Splits the raw value into elements first and then cuts those into requests, so that the word
  // order does not depend on where a request ends.
  const WireSpan& span = target.wire.span;
  const bool bits = wireAreaInfo(span.area).bits;
  std::vector<uint16_t> elements(span.count);
  for (uint32_t k = 0; k < span.count; ++k) {
    // Bit 0 of the value goes to the first coil, bit 1 to the next, and so on upward.
    if (bits) {
      elements[k] = static_cast<uint16_t>((raw >> k) & 1u);
    } else {
      // Which 16 bits of the value this register takes. For 0x00010002 in two registers with the
      // high word first, k = 0 gives position 1 and the first register gets 0x0001; otherwise it
      // gets 0x0002.
      const uint32_t position = node.highWordFirst ? span.count - 1 - k : k;
      elements[k] = static_cast<uint16_t>(raw >> (16 * position));
    }
  }
  // At least 1, because a limit of 0 would make each piece empty and the loop below endless.
  const uint32_t most = std::max<uint32_t>(1, bits ? node.writeCoils : node.writeRegisters);
  std::vector<Piece> pieces;
  for (uint32_t done = 0; done < span.count;) {
    // The last piece takes what is left: four registers with a limit of 3 give a piece of three,
    // then one of one that starts three further on.
    const uint32_t count = std::min(span.count - done, most);
    pieces.push_back({span.first + done, std::vector<uint16_t>(elements.begin() + done,
                                                               elements.begin() + done + count)});
    done += count;
  }
  return pieces;
}

// The name for the report only: Link chooses the function itself from the number of values, one or
// more, and this has to follow the same rule.
uint8_t writeFunction(WireArea area, std::size_t count) {
  const WireAreaInfo& info = wireAreaInfo(area);
  return count == 1 ? info.writeSingle : info.writeMultiple;
}

// Drops a part only when it equals the one just before it: FC16, FC16, FC06 becomes "FC16, FC06".
// The order of the requests stays visible.
std::string joinedUnique(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0 && parts[i] == parts[i - 1]) continue;
    text += (text.empty() ? "" : ", ") + parts[i];
  }
  return text;
}

// Both ends are included: three registers from wire 961 read "400962 to 400964".
std::string elementsText(WireArea area, uint32_t first, uint32_t count) {
  if (count == 1) return elementText(area, first);
  return elementText(area, first) + " to " + elementText(area, first + count - 1);
}

// A write of one target, request by request; what was done is kept when one fails.
struct WriteRun {
  // The caller owns this and passes it by reference, so that it survives an exception. An entry is
  // added only after its request returned without one.
  std::vector<std::string> functions;
  uint32_t written = 0;  // elements the slave confirmed, from the span's first
  bool readModifyWrite = false;
};

void writeTarget(Link& link, const NodeSettings& node, const Target& target, uint64_t raw,
                 WriteRun& run) {
  const WireSpan& span = target.wire.span;
  // Holding registers are written whole, so one bit takes a read, a change and a write of the
  // register around it.
  if (target.wire.registerBit) {
    // Not atomic: the slave may change the register between the read and the write.
    run.readModifyWrite = true;
    uint16_t word = link.readRegisters(WireArea::kHoldingRegister, span.first, 1)[0];
    run.functions.push_back("FC03");
    // Bit 3 gives the mask 0x0008. A register holding 0x0011 becomes 0x0019 when the bit is set,
    // and clearing it again gives 0x0011; the other fifteen bits go back as they were read.
    const auto mask = static_cast<uint16_t>(1u << *target.wire.registerBit);
    word = static_cast<uint16_t>(raw != 0 ? word | mask : word & ~mask);
    // The last point at which Ctrl-C leaves the register untouched.
    if (interruptRequested()) throw Interrupted{};
    link.writeRegisters(span.first, {word});
    run.functions.push_back("FC06");
    run.written = 1;
    return;
  }
  // The pieces go out in address order and the first failure ends the run, so the confirmed
  // elements are always an unbroken stretch from the start of the span. partialWrite relies on
  // that.
  for (const Piece& piece : piecesOf(node, target, raw)) {
    if (interruptRequested()) throw Interrupted{};
    if (wireAreaInfo(span.area).bits) {
      link.writeCoils(piece.first, std::vector<uint8_t>(piece.values.begin(), piece.values.end()));
    } else {
      link.writeRegisters(piece.first, piece.values);
    }
    // Recorded after the call, which throws if the write fails; a failed piece is thus not counted
    // as written.
    run.functions.push_back(rtu::functionName(writeFunction(span.area, piece.values.size())));
    run.written += static_cast<uint32_t>(piece.values.size());
  }
}

// The value read back from the slave, in chunks within the node's read limit.
uint64_t readBack(Link& link, const NodeSettings& node, const Target& target) {
  const WireSpan& span = target.wire.span;
  // The limit for reads of this area, which may differ from the write limit that piecesOf uses. At
  // least 1, for the same reason as there.
  const uint32_t most =
      std::max<uint32_t>(1, node.reads.perRequest[static_cast<std::size_t>(span.area)]);
  Elements elements;
  for (uint32_t done = 0; done < span.count;) {
    const uint32_t count = std::min(span.count - done, most);
    if (wireAreaInfo(span.area).bits) {
      const std::vector<uint8_t> bits = link.readBits(span.area, span.first + done, count);
      elements.put(span.area, span.first + done, std::vector<uint16_t>(bits.begin(), bits.end()));
    } else {
      elements.put(span.area, span.first + done,
                   link.readRegisters(span.area, span.first + done, count));
    }
    done += count;
  }
  // Put together with the same word order the value was taken apart with, so that it can be
  // compared with the raw value directly.
  return rawValue(elements, target.wire, node.highWordFirst);
}

// A checked assignment: the target and its value as a plain bit pattern, as wide as the target.
// The word order of the node comes in only when it is sent.
struct WriteJob {
  Target target;
  uint64_t raw;
};

// "wrote 7 to slave 17 with FC06": the line of a write the slave confirmed.
std::string wroteLine(const WriteJob& job, const WriteRun& run, int slave) {
  const std::size_t requests = run.functions.size();
  std::string line = "wrote " + shownValue(job.raw, job.target.wire.bits(), "unsigned") +
                     " to slave " + std::to_string(slave) + " with " + joinedUnique(run.functions);
  // Returns before the count of requests: one of the two was a read, and the note says more than
  // "2 requests" would.
  if (run.readModifyWrite) return line + " (read, changed and written back: not atomic)";
  if (requests > 1) line += " (" + counted(requests, "request") + ")";
  return line;
}

// What a write cut short did: the elements the slave confirmed, and the rest:
// not written when the run stopped before their request, not confirmed when
// their request drew no matching answer (it may or may not have been done).
std::string partialWrite(const WriteJob& job, const WriteRun& run, int slave, bool sent) {
  // With four registers from wire 961 and two of them confirmed, the text is "confirmed by slave
  // 17: 400962 to 400963 (FC16); not confirmed: 400964 to 400965". `sent` only chooses the wording
  // for the rest.
  const WireSpan& span = job.target.wire.span;
  const std::string rest =
      std::string(sent ? "not confirmed: " : "not written: ") +
      elementsText(span.area, span.first + run.written, span.count - run.written);
  if (run.written == 0 || job.target.wire.registerBit) {
    return sent ? "no write confirmed by slave " + std::to_string(slave) : "nothing written";
  }
  return "confirmed by slave " + std::to_string(slave) + ": " +
         elementsText(span.area, span.first, run.written) + " (" + joinedUnique(run.functions) +
         "); " + rest;
}

// The value read back after a write differs from it.
struct VerifyMismatch {
  // The full line for the user: what was written, then what came back. Thrown and caught within
  // writeCommand only.
  std::string message;
};

std::vector<WriteJob> writeJobs(Driver& driver, const LinkOptions& options,
                                const NodeSettings& node,
                                const std::vector<std::string>& assignments) {
  // All assignments are parsed and checked before the first is sent, so a mistake in the last one
  // leaves the slave unchanged.
  std::vector<WriteJob> jobs;
  for (const std::string& assignment : assignments) {
    // Splits at the last equals sign, as a value has none: "A=B=5" is the text "A=B" and the value
    // "5".
    const std::size_t equals = assignment.rfind('=');
    if (equals == std::string::npos) throw InputError(shown(assignment) + " is not TEXT=VALUE");
    const Target target =
        targetOf(driver, options.address, assignment.substr(0, equals), options.address.unit);
    const WireAreaInfo& area = wireAreaInfo(target.wire.span.area);
    // An area with no function for a single write is one the master can only read.
    if (area.writeSingle == 0) throw Refusal(target.text + ": " + area.name + "s are read only");
    if (target.wire.registerBit && !node.bitWrites) {
      throw Refusal(target.text +
                    ": this node refuses writing one bit of a holding register (BitWtHR=0)");
    }
    // The value is parsed for the width of its target, which is known only now that the address is
    // resolved.
    jobs.push_back({target, parseValue(assignment.substr(equals + 1), target.wire.bits())});
  }
  return jobs;
}

int writeCommand(Driver& driver, const Output& output, const LinkOptions& options,
                 const std::vector<std::string>& assignments) {
  return guarded(output, [&] {
    checkBitUnit(options.address.bit, options.address.unit);
    // The node settings come first because the checks in writeJobs need them; the port is opened
    // only when every assignment has passed.
    const NodeSettings node = nodeOf(driver, output, options);
    const std::vector<WriteJob> jobs = writeJobs(driver, options, node, assignments);
    const PortSettings port = portOf(driver, output, options);
    const std::unique_ptr<Link> link = openLink(options, port, node);
    json document = json::array();
    int exit = kExitOk;
    // Declared outside the loop because the list of jobs not attempted starts from it.
    std::size_t next = 0;
    // The first failure changes `exit` and ends the loop, but `next` still moves on: if the second
    // of three jobs fails, it ends at 2, the index of the third.
    for (; next < jobs.size() && exit == kExitOk; ++next) {
      const WriteJob& job = jobs[next];
      // Outside the try block, so that the handlers can tell how far the write got.
      WriteRun run;
      json entry = {{"text", job.target.text},
                    {"slave", link->slave()},
                    {"value", valueJson(job.raw, job.target.wire.bits(), "unsigned")}};
      try {
        if (interruptRequested()) throw Interrupted{};
        writeTarget(*link, node, job.target, job.raw, run);
        std::string line = wroteLine(job, run, link->slave());
        if (options.verify) {
          const uint64_t back = readBack(*link, node, job.target);
          entry["readBack"] = valueJson(back, job.target.wire.bits(), "unsigned");
          // Compared as raw bits, so no rounding or formatting can hide a difference.
          if (back != job.raw) {
            throw VerifyMismatch{line + ", but read back " +
                                 shownValue(back, job.target.wire.bits(), "unsigned")};
          }
          line += "; read back the same";
        }
        entry["functions"] = run.functions;
        entry["written"] = true;
        if (!output.json) output.out << job.target.text << ": " << line << '\n';
      } catch (const VerifyMismatch& mismatch) {
        entry["functions"] = run.functions;
        // Still true: the slave confirmed the write, only the value read afterwards differs.
        entry["written"] = true;
        entry["error"] = mismatch.message;
        output.err << "edhost: " << job.target.text << ": " << mismatch.message << '\n';
        exit = kExitLink;
      } catch (const Interrupted&) {
        entry["written"] = run.written != 0;
        entry["error"] = "interrupted: " + partialWrite(job, run, link->slave(), false);
        output.err << "edhost: " << job.target.text << ": " << entry["error"].get<std::string>()
                   << '\n';
        exit = interruptExitCode();
      } catch (const LinkError& error) {
        // True as soon as one element was confirmed, even if the rest failed; the error text tells
        // which ones.
        entry["written"] = run.written != 0;
        entry["error"] = partialWrite(job, run, link->slave(), true) + "; " + error.what();
        output.err << "edhost: " << job.target.text << ": " << entry["error"].get<std::string>()
                   << '\n';
        exit = kExitLink;
      }
      // Reached after a failure too, so the document has an entry for each job that was tried.
      document.push_back(entry);
      // Each confirmed write is out before the next one is sent, so the output is not behind the
      // slave if the program ends. JSON waits for the end, since it is a single array.
      if (!output.json) flushOrFail(output.out);
    }
    // Later writes may depend on earlier ones, so they are not sent after a failure but listed as
    // not written.
    if (next < jobs.size()) {
      std::string rest;
      for (std::size_t i = next; i < jobs.size(); ++i) {
        rest += (rest.empty() ? "" : ", ") + jobs[i].target.text;
        document.push_back({{"text", jobs[i].target.text}, {"written", false}});
      }
      output.err << "edhost: not attempted: " << rest << " (stopped at the failure above)\n";
    }
    if (output.json) output.out << document.dump(2) << '\n';
    if (exit == kExitOk) writeRetried(output, *link);
    return exit;
  });
}

// ---- tags read --------------------------------------------------------------

std::vector<Target> tagTargets(Driver& driver, const Output& output, const LinkOptions& options,
                               const std::string& path) {
  std::vector<Target> targets;
  // Refused lines are counted, not fatal at once: the user sees every bad address of the list in
  // one run, and then the command ends without reading anything.
  std::size_t refused = 0;
  const std::string name = inputName(path);
  for (const Tag& tag : readTagList(path, options.list)) {
    try {
      Target target = targetOf(driver, options.address, tag.address, tag.unit);
      // A tag with no name goes by its address. In messages it becomes "tags.csv:12: Level
      // (400962)", or just the address after the line number when there is no name.
      target.name = tag.name.empty() ? tag.address : tag.name;
      target.subject = name + ":" + std::to_string(tag.line) + ": " +
                       (tag.name.empty() ? tag.address : tag.name + " (" + tag.address + ")");
      targets.push_back(target);
    } catch (const Refusal& error) {
      ++refused;
      output.err << "edhost: " << name << ":" << tag.line << ": " << error.what() << '\n';
    }
  }
  if (refused != 0) {
    // The total is the accepted plus the refused: five good texts and two bad ones give "2 of 7".
    throw Refusal(name + ": " + std::to_string(refused) + " of " +
                  std::to_string(targets.size() + refused) + " address texts refused");
  }
  return targets;
}

int tagsReadCommand(Driver& driver, const Output& output, const LinkOptions& options,
                    const std::string& path) {
  return guarded(output, [&] {
    const std::vector<Target> targets = tagTargets(driver, output, options, path);
    return readValues(driver, output, options, targets, true);
  });
}

// ---- port open, explain -----------------------------------------------------

int portOpenCommand(Driver& driver, const Output& output, const LinkOptions& options) {
  return guarded(output, [&] {
    const PortSettings port = portOf(driver, output, options);
    // Only the line settings matter here and no request is made, so default node settings stand in
    // for the slave's.
    const std::unique_ptr<Link> link = openLink(options, port, NodeSettings{});
    const std::string applied = link->appliedLine();
    if (output.json) {
      // "asked" is the line from the settings text and "line" is what the device reports back, so
      // that a script can compare the two.
      output.out
          << json{{"device", options.device}, {"asked", lineName(port)}, {"line", applied}}.dump(2)
          << '\n';
    } else {
      output.out << options.device << ": " << applied << '\n';
    }
    return kExitOk;
  });
}

int explainCommand(Driver& driver, const Output& output, SettingsKind kind, uint16_t model,
                   const std::string& path) {
  return guarded(output, [&] {
    // An absent FILE becomes "-" for standard input. Left empty, it would make acceptedText take
    // the driver's default text.
    const String16 text =
        acceptedText(driver, settingsOptions(kind, model, false), path.empty() ? "-" : path);
    const std::vector<Explained> lines =
        kind == SettingsKind::kPort ? explainPort(text) : explainNode(text);
    if (output.json) {
      json answer = json::array();
      for (const Explained& line : lines)
        answer.push_back({{"line", line.line}, {"meaning", line.meaning}});
      output.out << answer.dump(2) << '\n';
      return kExitOk;
    }
    // The meanings line up two spaces after the longest settings line.
    std::size_t width = 0;
    for (const Explained& line : lines) width = std::max(width, line.line.size());
    for (const Explained& line : lines) {
      output.out << line.line << std::string(width - line.line.size() + 2, ' ') << line.meaning
                 << '\n';
    }
    return kExitOk;
  });
}

// ---- the command line -------------------------------------------------------

void addDeviceOption(CLI::App* command, LinkOptions& options) {
  command->add_option("--device", options.device, "the serial device, e.g. /dev/ttyUSB0");
}

// --strict belongs with these because every command that opens a port has them; it covers the node
// settings file as well.
void addPortOptions(CLI::App* command, LinkOptions& options) {
  addSettingsFileOption(command, "--port", options.portFile, "port settings text");
  command->add_flag("--strict", options.strict,
                    "refuse settings files with what the driver lets pass (as check --strict)");
}

void addNodeOptions(CLI::App* command, LinkOptions& options) {
  addSettingsFileOption(command, "--node", options.nodeFile, "node settings text");
  addNumber(command, "--slave", options.slave, "slave address, in place of the node's SlvAddr",
            rtu::kFirstSlave, rtu::kLastSlave);
  // The model serves twice: for checking the node settings and for parsing the addresses.
  addModelOption(command, options.address.model);
}

void addLinkOptions(CLI::App* command, LinkOptions& options) {
  addDeviceOption(command, options);
  addPortOptions(command, options);
  addNodeOptions(command, options);
}

void addValueOptions(CLI::App* command, LinkOptions& options) {
  // The parser settles only that the word is known. Whether the form suits the width of each
  // target is checked later, in readValues.
  command->add_option("--as", options.as, "how words and larger units are shown")
      ->check(CLI::IsMember({"unsigned", "signed", "hex", "float"}))
      ->capture_default_str();
  addNumber(command, "--repeat", options.repeat, "rounds to read; 0: until Ctrl-C (default 1)");
  addNumber(command, "--interval", options.intervalMs, "milliseconds between rounds (default 1000)",
            0, kLongestIntervalMs);
  addNumber(command, "--gap", options.gap,
            "unused elements one request may read between two needed ones (default 0)", 0,
            UINT16_MAX);
  command->add_flag("--plan", options.plan, "print the requests, open no device");
}

// For texts given on the command line. `tags read` takes --bit but no --unit, because each tag
// brings its own unit.
void addAddressFlags(CLI::App* command, LinkOptions& options) {
  command->add_flag("--bit", options.address.bit, "the texts name single bits");
  addUnitOption(command, options.address.unit,
                "access unit; absent: a bit of a coil or input, a register");
}

void addRead(CommandLine& line) {
  // Shared pointers, because the parser fills these objects through references after this function
  // has returned, and the handler reads them later still. The handler captures the pointers by
  // value and so keeps the objects alive; locals captured by reference would be gone.
  auto options = std::make_shared<LinkOptions>();
  auto texts = std::make_shared<std::vector<std::string>>();
  auto* command = line.app.add_subcommand("read", "read values from a slave");
  command->add_option("TEXT", *texts, "address texts")->required();
  addLinkOptions(command, *options);
  addAddressFlags(command, *options);
  addValueOptions(command, *options);
  onRun(line, command, [options, texts](Driver& d, const Output& output) {
    return readCommand(d, output, *options, *texts);
  });
}

void addWrite(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto assignments = std::make_shared<std::vector<std::string>>();
  auto* command = line.app.add_subcommand("write", "write values to a slave");
  command->add_option("TEXT=VALUE", *assignments, "address texts and their values")->required();
  addLinkOptions(command, *options);
  addAddressFlags(command, *options);
  command->add_flag("--verify", options->verify,
                    "read each written value back and compare it with what was written");
  onRun(line, command, [options, assignments](Driver& d, const Output& output) {
    return writeCommand(d, output, *options, *assignments);
  });
}

void addTagsRead(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto file = std::make_shared<std::string>();
  auto* command =
      family(line, "tags")
          ->add_subcommand("read",
                           "read every tag of a tag list in as few requests as the node allows");
  command->add_option("FILE", *file, "one address text a line, or a CSV file")->required();
  addTagListOptions(command, options->list);
  // Added by itself, since addAddressFlags would bring a --unit with it.
  command->add_flag("--bit", options->address.bit, "the texts name single bits");
  addLinkOptions(command, *options);
  addValueOptions(command, *options);
  onRun(line, command, [options, file](Driver& d, const Output& output) {
    return tagsReadCommand(d, output, *options, *file);
  });
}

void addPortOpen(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto* command =
      family(line, "port")
          ->add_subcommand(
              "open", "open a device with the port settings and show the line settings it took");
  addDeviceOption(command, *options);
  // Opening the device is all this command does, so the parser demands it here; the others leave
  // that to openLink.
  command->get_option("--device")->required();
  addPortOptions(command, *options);
  onRun(line, command, [options](Driver& d, const Output& output) {
    return portOpenCommand(d, output, *options);
  });
}

void addExplain(CommandLine& line, SettingsKind kind) {
  auto file = std::make_shared<std::string>();
  // Stays 0 for port settings, which get no model option.
  auto model = std::make_shared<uint16_t>(0);
  const bool port = kind == SettingsKind::kPort;
  auto* command =
      family(line, port ? "port" : "node")
          ->add_subcommand("explain",
                           port ? "what each line of a port settings text does on the link"
                                : "what each line of a node settings text does on the link");
  command->add_option("FILE", *file, "settings text file; standard input if absent");
  if (!port) addModelOption(command, *model);
  onRun(line, command, [file, model, kind](Driver& d, const Output& output) {
    return explainCommand(d, output, kind, *model, *file);
  });
}

}  // namespace

// The one entry point for the rest of the program: it only registers the commands, and each runs
// later through the handler it gave to onRun.
void addLinkCommands(CommandLine& line) {
  addRead(line);
  addWrite(line);
  addTagsRead(line);
  addPortOpen(line);
  addExplain(line, SettingsKind::kPort);
  addExplain(line, SettingsKind::kNode);
}

}  // namespace edhost
