// A link command's run: settings, targets, the poll and its output.
#include "tools/edhost/LinkRun.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "settings/SettingsKeys.h"
#include "tools/edhost/AddressRules.h"
#include "tools/edhost/Items.h"
#include "tools/edhost/LineCost.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"

namespace edhost {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// ---- settings ---------------------------------------------------------------

String16 defaultText(Driver& driver, const SettingsOptions& options) {
  String16 text;
  const uint32_t result = defaultSettingsText(driver, options, text);
  if (result != ED_RESULT_OK) {
    throw Refusal(std::string("default ") + settingsKindName(options.kind) + " settings: " +
                  describeResult(result, options.kind == SettingsKind::kPort ? CodeContext::kPort
                                                                             : CodeContext::kNode));
  }
  return text;
}

}  // namespace

SettingsOptions settingsOptions(SettingsKind kind, uint16_t model, bool strict) {
  SettingsOptions options;
  options.kind = kind;
  options.model = model;
  options.strict = strict;
  return options;
}

// A settings text the driver accepts, from its file or the driver's default.
String16 acceptedText(Driver& driver, const SettingsOptions& options, const std::string& path) {
  if (path.empty()) return defaultText(driver, options);
  const String16 text = settingsText(readInput(path), false, inputName(path));
  const std::string fault = settingsFault(driver, options, text);
  if (!fault.empty())
    throw Refusal(std::string(settingsKindName(options.kind)) + " settings " + inputName(path) +
                  ": " + fault);
  return text;
}

namespace {

// A settings file the link goes by: what `check` would warn of is said once, or
// under --strict refused.
String16 linkSettingsText(Driver& driver, const Output& output, const SettingsOptions& options,
                          const std::string& path) {
  const String16 text = acceptedText(driver, options, path);
  if (path.empty()) return text;
  const std::vector<std::string> warnings = settingsWarnings(driver, options, text);
  if (warnings.empty()) return text;
  const std::string subject =
      std::string(settingsKindName(options.kind)) + " settings " + inputName(path);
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

}  // namespace

namespace {

// Where each key's value came from: the file when it holds the key, else the driver's default.
LineOrigins fileOrigins(const std::string& path, const String16& text) {
  const std::map<std::string, int> inFile =
      path.empty() ? std::map<std::string, int>{} : settingsValues(String16{}, text);
  const auto origin = [&](const char* key) {
    return std::string(inFile.contains(key) ? "the port file" : "the driver's default");
  };
  return {origin("Speed"),   origin("Length"), origin("Parity"), origin("Stop"),
          origin("Timeout"), origin("Retry"),  origin("TxWait")};
}

bool portTextHolds(const char16_t* key, int value) {
  return settings_text::findKey(settings_text::kPortKeys, key)->accepted.accepts(value);
}

// The line options in place of their keys, each named as the origin of its setting.
void applyLineOptions(const Output& output, const LineOptions& line, PortSettings& port) {
  const auto given = [](int value, int& setting, std::string& from, const char* option) {
    if (value == kNotGiven) return;
    setting = value;
    from = option;
  };
  given(line.baud, port.baud, port.from.baud, "--baud");
  given(line.dataBits, port.dataBits, port.from.dataBits, "--data-bits");
  given(line.stopBits, port.stopBits, port.from.stopBits, "--stop-bits");
  given(line.timeoutMs, port.timeoutMs, port.from.timeout, "--timeout");
  given(line.retries, port.retries, port.from.retries, "--retries");
  given(line.txWaitMs, port.txWaitMs, port.from.txWait, "--tx-wait");
  if (!line.parity.empty()) {
    port.parity = line.parity == "none" ? 'N' : line.parity == "even" ? 'E' : 'O';
    port.from.parity = "--parity";
  }
  // Retries, TxWait, data bits, parity and stop bits are taken only within what the text holds.
  std::vector<std::string> unheld;
  if (line.baud != kNotGiven && (port.baud % 100 != 0 || !portTextHolds(u"Speed", port.baud / 100)))
    unheld.push_back("--baud " + std::to_string(port.baud) + " (no Speed code)");
  if (line.timeoutMs != kNotGiven &&
      (port.timeoutMs % 1000 != 0 || !portTextHolds(u"Timeout", port.timeoutMs / 1000)))
    unheld.push_back(
        "--timeout " + std::to_string(port.timeoutMs) + " ms" +
        " (Timeout holds whole seconds, up to " +
        std::to_string(settings_text::findKey(settings_text::kPortKeys, u"Timeout")->accepted.max) +
        ")");
  if (unheld.empty()) return;
  std::string list;
  for (const std::string& item : unheld) list += (list.empty() ? "" : ", ") + item;
  writeNote(output, list +
                        ": the port settings text cannot hold it; the project's text will not "
                        "reproduce this line");
}

}  // namespace

PortSettings portOf(Driver& driver, const Output& output, const LinkOptions& options) {
  const SettingsOptions kind = settingsOptions(SettingsKind::kPort, 0, options.strict);
  const String16 text = linkSettingsText(driver, output, kind, options.portFile);
  PortSettings port = readPortSettings(settingsValues(defaultText(driver, kind), text));
  port.from = fileOrigins(options.portFile, text);
  applyLineOptions(output, options.line, port);
  return port;
}

NodeSettings nodeOf(Driver& driver, const Output& output, const LinkOptions& options) {
  const SettingsOptions kind =
      settingsOptions(SettingsKind::kNode, options.address.model, options.strict);
  NodeSettings node = readNodeSettings(settingsValues(
      defaultText(driver, kind), linkSettingsText(driver, output, kind, options.nodeFile)));
  if (options.slave != kNotGiven) node.slave = options.slave;
  node.reads.gap = options.gap;
  return node;
}

std::unique_ptr<Link> openLink(const LinkOptions& options, const PortSettings& port,
                               const NodeSettings& node) {
  if (options.device.empty()) throw InputError("no device: give --device PATH");
  catchInterrupt();
  return std::make_unique<Link>(options.device, port, node.slave,
                                trace::openTrace(options.trace, options.device));
}

// ---- items and values -------------------------------------------------------

namespace {}  // namespace

ValueOrder commandOrder(const LinkOptions& options, const NodeSettings& node) {
  if (!options.order.empty()) return orderNamed(options.order);
  return {options.wordOrder.empty() ? node.highWordFirst : options.wordOrder == "high",
          options.byteSwap};
}

// InputError for a unit a bit address cannot take: --bit names single bits.
void checkBitUnit(bool bit, const std::string& unit) {
  if (bit && !unit.empty() && unit != "bit") {
    throw InputError("--bit names single bits: it takes no --unit " + unit);
  }
}

Target targetOf(Driver& driver, const AddressOptions& options, const std::string& text,
                const std::string& unitWord) {
  const uint8_t named = unitCode(unitWord);
  if (options.bit && named != 0 && named != ED_UNIT_BIT) {
    throw Refusal(text + ": a bit address (--bit) in unit " + unitWord +
                  ": only the bit itself can be read or written");
  }
  const bool bit = tagBitMode(options.bit, Tag{0, "", text, unitWord, ""});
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
  result = driver.call.GetLastAddress(driver.object, options.model, &areaItem, &last, unit);
  if (result == ED_RESULT_OK && wire.span.first > wireItem(last, area, unit).span.first) {
    std::string lastText;
    formatAddress(driver, options.model, unit == ED_UNIT_BIT && !wireAreaInfo(area).bits, last,
                  lastText);
    throw Refusal(text + ": " + unitOf(unit)->phrase + " from " + text +
                  " runs past the end of the " + wireAreaInfo(area).name +
                  "s; the last starts at " + lastText);
  }
  return {text, text, text, wire, "", ""};
}

namespace {

// What one round read: the elements, and for each target that could not be
// read, why ("" for those that were).
struct Round {
  Elements elements;
  std::vector<std::string> failures;
  std::size_t failed = 0;
};

// Unused elements a bridged request read that the slave refused: read around
// for the rest of the run.
struct Hole {
  WireArea area;
  uint32_t first;
  uint32_t count;
};

std::string holeText(const Hole& hole) {
  const WireAreaInfo& area = wireAreaInfo(hole.area);
  const std::string first = elementText(area, hole.first + 1);
  return hole.count == 1 ? first : first + " to " + elementText(area, hole.first + hole.count);
}

// The plan of a run: its requests, changed where a hole splits one.
struct RunPlan {
  std::vector<ReadRequest> requests;
  PlanLimits limits;
  std::vector<Hole> holes;
};

// The requests that read a refused request's tags without its holes, and the holes;
// none when it bridged no hole.
std::vector<ReadRequest> splitAtHoles(RunPlan& plan, const ReadRequest& request,
                                      const std::vector<Target>& targets) {
  std::vector<WireSpan> spans;
  for (const std::size_t tag : request.tags) spans.push_back(targets[tag].wire.span);
  PlanLimits tight = plan.limits;
  tight.gap = 0;
  ReadPlan split = planWithGap(spans, tight);
  if (split.requests.size() < 2 || !split.refusals.empty()) return {};
  uint64_t end = request.first;
  for (ReadRequest& part : split.requests) {
    if (part.first > end) {
      plan.holes.push_back(
          {request.area, static_cast<uint32_t>(end), static_cast<uint32_t>(part.first - end)});
    }
    end = uint64_t{part.first} + part.count;
    for (std::size_t& tag : part.tags) tag = request.tags[tag];
  }
  return split.requests;
}

// Every request of the plan, each failure kept to the targets it serves; a
// bridged request the slave refuses with exception 2 is split at its holes,
// so that reading an element no tag names never costs a value. A device gone
// or a signal ends the round.
Round fetch(Link& link, RunPlan& plan, const std::vector<Target>& targets) {
  Round round;
  round.failures.resize(targets.size());
  const Progress progress;
  for (std::size_t i = 0; i < plan.requests.size(); ++i) {
    if (interruptRequested()) throw Interrupted{};
    progress.show("request " + std::to_string(i + 1) + " of " +
                  std::to_string(plan.requests.size()));
    const ReadRequest request = plan.requests[i];
    try {
      if (wireAreaInfo(request.area).bits) {
        const std::vector<uint8_t> bits = link.readBits(request.area, request.first, request.count);
        round.elements.put(request.area, request.first,
                           std::vector<uint16_t>(bits.begin(), bits.end()));
      } else {
        round.elements.put(request.area, request.first,
                           link.readRegisters(request.area, request.first, request.count));
      }
      continue;
    } catch (const DeviceGone&) {
      throw;
    } catch (const LinkError& error) {
      constexpr uint8_t kIllegalDataAddress = 2;
      const auto* refused = dynamic_cast<const ExceptionAnswer*>(&error);
      if (refused != nullptr && refused->code == kIllegalDataAddress) {
        const std::vector<ReadRequest> parts = splitAtHoles(plan, request, targets);
        if (!parts.empty()) {
          const auto at = plan.requests.begin() + static_cast<std::ptrdiff_t>(i);
          plan.requests.insert(plan.requests.erase(at), parts.begin(), parts.end());
          --i;  // the first part next
          continue;
        }
      }
      for (const std::size_t target : request.tags) {
        if (!round.failures[target].empty()) continue;
        round.failures[target] = error.what();
        ++round.failed;
      }
    }
  }
  return round;
}

std::vector<WireSpan> spansOf(const std::vector<Target>& targets) {
  std::vector<WireSpan> spans;
  spans.reserve(targets.size());
  for (const Target& target : targets) spans.push_back(target.wire.span);
  return spans;
}

std::string milliseconds(std::chrono::microseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
  return text;
}

// ---- reading values ---------------------------------------------------------

struct ValueView {
  const std::vector<Target>& targets;
  ValueOrder order;  // the command's
  const LinkOptions& options;
  bool named;         // a tag list: "NAME  TEXT  VALUE"
  std::ostream* csv;  // --csv: the log, or null
};

const std::string& formOf(const ValueView& view, const Target& target) {
  return target.as.empty() ? view.options.as : target.as;
}

uint64_t rawOf(const ValueView& view, const Round& round, const Target& target) {
  return rawValue(round.elements, target.wire,
                  target.order.empty() ? view.order : orderNamed(target.order));
}

json valuesJson(const ValueView& view, const Round& round) {
  json answers = json::array();
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    json answer = {{"text", target.text}};
    if (view.named) answer["name"] = target.name;
    if (round.failures[i].empty()) {
      answer["value"] =
          valueJson(rawOf(view, round, target), target.wire.bits(), formOf(view, target));
    } else {
      answer["error"] = round.failures[i];
    }
    answers.push_back(answer);
  }
  return answers;
}

// The values a round read, one a line, and its failures; a blank line before
// them when `separate` and a value is shown.
// One CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// One row a tag: time, name, address text, value, status ("ok" or why it failed); the round
// goes out whole, so that a log survives the run being ended between rounds.
void writeValuesCsv(const ValueView& view, const Round& round, const std::string& time) {
  std::ostream& csv = *view.csv;
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    const bool ok = round.failures[i].empty();
    const std::string value =
        ok ? shownValue(rawOf(view, round, target), target.wire.bits(), formOf(view, target)) : "";
    csv << time << ',' << csvField(target.name) << ',' << csvField(target.text) << ','
        << csvField(value) << ',' << csvField(ok ? std::string("ok") : round.failures[i]) << '\n';
  }
  csv.flush();
  if (!csv.good()) throw InputError("cannot write --csv " + view.options.csv);
}

void writeValuesText(const Output& output, const ValueView& view, const Round& round,
                     const std::string& when, const std::string& stamp, bool separate) {
  if (separate && round.failed < view.targets.size()) output.out << '\n';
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
        shownValue(rawOf(view, round, target), target.wire.bits(), formOf(view, target));
    output.out << stamp;
    if (view.named) {
      output.out << target.name << std::string(nameWidth - target.name.size() + 2, ' ')
                 << target.text << std::string(textWidth - target.text.size() + 2, ' ') << value
                 << '\n';
    } else {
      output.out << target.text << ": " << value << '\n';
    }
  }
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    if (round.failures[i].empty()) continue;
    output.err << "edhost: " << when << view.targets[i].subject << ": " << round.failures[i]
               << '\n';
  }
}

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
             << " dropped, " << counted(c.lateAnswers, "late answer") << " dropped";
  if (c.answers != 0) {
    output.err << "; the slave's turnaround "
               << milliseconds(c.answerTime / static_cast<int64_t>(c.answers)) << " on average, "
               << milliseconds(c.worstAnswerTime) << " at worst (--turnaround)";
  }
  output.err << '\n';
}

}  // namespace

// The holes the slave refused, once at the end of the run.
void writeHoles(const Output& output, const RunPlan& plan) {
  if (plan.holes.empty()) return;
  std::string holes;
  for (const Hole& hole : plan.holes) holes += (holes.empty() ? "" : ", ") + holeText(hole);
  output.err << "edhost: the slave refused unused elements a request bridged (exception 2): "
             << holes << "; read around them from then on\n";
}

// The faults the retries of a one-shot command covered.
void writeRetried(const Output& output, const Link& link) {
  const std::string faults = link.faults();
  if (!faults.empty()) output.err << "edhost: on " << link.device() << ": " << faults << '\n';
}

namespace {

void waitInterval(uint32_t intervalMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(intervalMs);
  while (Clock::now() < until && !interruptRequested()) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(10), until - Clock::now()));
  }
}

// One round a time, as often as asked: a failed round is reported and the
// poll goes on; a device gone, a signal or an output that cannot be written
// ends it.
int poll(const Output& output, Link& link, RunPlan& plan, const ValueView& view) {
  const bool polling = view.options.repeat != 1;
  PollTally tally;
  bool interrupted = false;
  bool shownAny = false;
  int exit = kExitOk;
  for (uint64_t n = 0; view.options.repeat == 0 || n < view.options.repeat; ++n) {
    if (n != 0) waitInterval(view.options.intervalMs);
    if (interruptRequested()) {
      interrupted = true;
      break;
    }
    const auto started = std::chrono::system_clock::now();
    Round round;
    try {
      round = fetch(link, plan, view.targets);
    } catch (const Interrupted&) {
      interrupted = true;
      break;
    } catch (const DeviceGone& error) {
      output.err << "edhost: " << error.what() << '\n';
      exit = kExitLink;
      break;
    }
    ++tally.rounds;
    ++(round.failed == 0 ? tally.whole : tally.failed);
    const std::string when =
        polling ? "round " + std::to_string(n + 1) + " at " + isoTime(started) + ": " : "";
    if (output.json && polling) {
      output.out << json{{"round", n + 1},
                         {"time", isoTime(started)},
                         {"values", valuesJson(view, round)}}
                        .dump()
                 << '\n';
    } else if (output.json) {
      output.out << valuesJson(view, round).dump(2) << '\n';
    } else {
      writeValuesText(output, view, round, when,
                      view.options.timestamps ? isoTime(started) + "  " : "", shownAny);
      shownAny = shownAny || round.failed < view.targets.size();
    }
    if (view.csv != nullptr) writeValuesCsv(view, round, isoTime(started));
    // Each round goes out whole, and a closed pipe or a full disk ends the poll at once.
    flushOrFail(output.out);
  }
  if (polling) writeSummary(output, tally, link);
  if (!polling && tally.whole == 1) writeRetried(output, link);
  writeHoles(output, plan);
  if (exit != kExitOk) return exit;
  if (interrupted && tally.whole == 0) return interruptExitCode();
  return tally.failed != 0 || tally.whole == 0 ? int{kExitLink} : int{kExitOk};
}

// ---- the commands' frame ----------------------------------------------------

}  // namespace

Progress::Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (shown_) std::cerr << "\r\033[K" << std::flush;
}

void Progress::show(const std::string& text) const {
  if (shown_) std::cerr << "\r\033[Kedhost: " << text << std::flush;
}

// Link failures, refusals and usage errors end a command with their own exit
// codes; with --json the failure is also the command's JSON document.
int guarded(const Output& output, const std::function<int()>& command) {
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
    return interruptExitCode();
  }
}

namespace {

std::string millisecondsOf(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
  return text;
}

// Each request with its bytes and its time on the line, and the cycle's
// total; for the least-time plan, what it saves against --gap 0.
void writePlan(const Output& output, const ReadPlan& plan, const std::vector<Target>& targets,
               const LineTiming& line, const std::string& lineText,
               const std::optional<uint64_t>& gapZeroNs) {
  const uint64_t total = planTime(line, plan.requests);
  if (output.json) {
    json requests = json::array();
    for (const ReadRequest& request : plan.requests) {
      json names = json::array();
      for (const std::size_t tag : request.tags) names.push_back(targets[tag].name);
      const RequestCost cost = requestCost(line, request.area, request.count);
      requests.push_back({{"function", wireAreaInfo(request.area).readFunction},
                          {"address", request.first},
                          {"count", request.count},
                          {"tags", names},
                          {"bytesOut", cost.bytesOut},
                          {"bytesIn", cost.bytesIn},
                          {"ms", static_cast<double>(cost.ns) / 1e6}});
    }
    json answer = {
        {"requests", requests}, {"line", lineText}, {"cycleMs", static_cast<double>(total) / 1e6}};
    if (gapZeroNs) answer["gapZeroMs"] = static_cast<double>(*gapZeroNs) / 1e6;
    output.out << answer.dump(2) << '\n';
    return;
  }
  for (const ReadRequest& request : plan.requests) {
    output.out << protocol::functionName(wireAreaInfo(request.area).readFunction) << " address "
               << request.first << " count " << request.count << ":";
    const char* separator = " ";
    for (const std::size_t tag : request.tags) {
      output.out << separator << targets[tag].name;
      separator = ", ";
    }
    const RequestCost cost = requestCost(line, request.area, request.count);
    output.out << " (" << cost.bytesOut << " bytes out, " << cost.bytesIn << " in, "
               << millisecondsOf(cost.ns) << ")\n";
  }
  output.out << counted(plan.requests.size(), "request") << " for "
             << counted(targets.size(), "tag") << ": " << millisecondsOf(total) << " a cycle at "
             << lineText;
  if (gapZeroNs) {
    output.out << ", " << millisecondsOf(*gapZeroNs > total ? *gapZeroNs - total : 0)
               << " less than --gap 0 takes";
  }
  output.out << '\n';
}

// The line as the plan's costs see it: the port settings and the slave's turnaround.
LineTiming timingOf(const PortSettings& port, uint32_t turnaroundMs) {
  LineSettings line;
  line.baud = static_cast<uint32_t>(port.baud);
  line.dataBits = static_cast<uint32_t>(port.dataBits);
  line.parity = port.parity;
  line.stopBits = static_cast<uint32_t>(port.stopBits);
  line.txWaitMs = static_cast<uint32_t>(port.txWaitMs);
  line.turnaroundUs = turnaroundMs * 1000;
  return lineTiming(line);
}

// Each target whose span no request can read whole, named with the reason; Refusal then.
void refuseUnreadable(const Output& output, const ReadPlan& plan,
                      const std::vector<Target>& targets) {
  if (plan.refusals.empty()) return;
  for (const PlanRefusal& refusal : plan.refusals) {
    output.err << "edhost: " << targets[refusal.span].subject << ": " << refusalReason(refusal)
               << '\n';
  }
  throw Refusal(counted(plan.refusals.size(), "tag") +
                " cannot be read whole by one request; a value read in two could be torn");
}

}  // namespace

int readValues(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<Target>& targets, bool named) {
  const NodeSettings node = nodeOf(driver, output, options);
  for (const Target& target : targets) {
    try {
      checkForm(target.as.empty() ? options.as : target.as, target.wire.bits());
    } catch (const InputError& error) {
      throw InputError(target.subject + ": " + error.what());
    }
  }
  const PortSettings port = portOf(driver, output, options);
  const LineTiming line = timingOf(port, options.turnaroundMs);
  const std::vector<WireSpan> spans = spansOf(targets);
  const ReadPlan plan =
      options.gapAuto ? planLeastTime(spans, node.reads, line) : planWithGap(spans, node.reads);
  refuseUnreadable(output, plan, targets);
  if (options.plan) {
    std::optional<uint64_t> gapZero;
    if (options.gapAuto) {
      PlanLimits tight = node.reads;
      tight.gap = 0;
      gapZero = planTime(line, planWithGap(spans, tight).requests);
    }
    writePlan(output, plan, targets, line, lineName(port), gapZero);
    return kExitOk;
  }
  std::ofstream csv;
  if (!options.csv.empty()) {
    csv.open(options.csv, std::ios::binary | std::ios::trunc);
    if (!csv) throw InputError("cannot write --csv " + options.csv + ": " + std::strerror(errno));
    csv << "time,name,address,value,status\n";
  }
  const std::unique_ptr<Link> link = openLink(options, port, node);
  RunPlan run{plan.requests, node.reads, {}};
  return poll(output, *link, run,
              ValueView{targets, commandOrder(options, node), options, named,
                        options.csv.empty() ? nullptr : &csv});
}

}  // namespace edhost
