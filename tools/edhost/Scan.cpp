// The scan of a line: the line settings to try, the probes, the estimate,
// the result table and the settings texts of what was found.
#include "tools/edhost/Scan.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "modbus/Protocol.h"
#include "settings/SettingsKeys.h"
#include "tools/edhost/Files.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Rtu.h"

namespace edhost {
namespace {

using nlohmann::json;
using protocol::Check;
using protocol::Verdict;
namespace rtu = protocol::rtu;
using std::chrono::microseconds;

// A slave that answered the probe on a line setting.
struct Found {
  // The same slave may be found several times, once for each line setting it answers on.
  int slave;
  PortSettings line;
  Check check;
};

// Bytes that came back on a setting and were no answer from the probed slave.
struct Noise {
  // There is at most one record per line setting. It counts all the probes that drew stray bytes
  // but keeps the text of the first only.
  std::string line;
  uint64_t probes = 0;
  std::string first;  // "slave 3: answered with a bad CRC"
};

// Every combination of the lists given, over the port text's line.
std::vector<PortSettings> lineSettings(const ScanOptions& options, const PortSettings& base) {
  // The list starts with the base line, so with no lists given the scan still tries that one
  // setting. Each list then multiplies it: two bauds and three parities turn 1 line into 2 and
  // then 6, with the parity changing fastest.
  std::vector<PortSettings> lines{base};
  const auto vary = [&lines](std::size_t count, const auto& apply) {
    // An empty list leaves the lines as they are. Without this return the loops would add nothing,
    // and the assignment at the end would wipe out all the lines.
    if (count == 0) return;
    std::vector<PortSettings> varied;
    for (const PortSettings& line : lines) {
      for (std::size_t i = 0; i < count; ++i) {
        // Each variant is a copy of the line so far, so values set by earlier lists and settings
        // no list touches carry over.
        PortSettings next = line;
        apply(next, i);
        varied.push_back(next);
      }
    }
    lines = varied;
  };
  vary(options.bauds.size(), [&](PortSettings& p, std::size_t i) {
    p.baud = options.bauds[i];
    p.from.baud = "--baud";
  });
  vary(options.parities.size(), [&](PortSettings& p, std::size_t i) {
    const std::string& parity = options.parities[i];
    p.parity = parity == "none" ? 'N' : parity == "even" ? 'E' : 'O';
    p.from.parity = "--parity";
  });
  vary(options.dataBits.size(), [&](PortSettings& p, std::size_t i) {
    p.dataBits = options.dataBits[i];
    p.from.dataBits = "--data-bits";
  });
  vary(options.stopBits.size(), [&](PortSettings& p, std::size_t i) {
    p.stopBits = options.stopBits[i];
    p.from.stopBits = "--stop-bits";
  });
  return lines;
}

rtu::Frame probeFrame(const ScanOptions& options, int slave) {
  const auto address = static_cast<uint8_t>(slave);
  // "fc17" asks for the slave's identification and needs no address. Any other probe reads a
  // single element at probeAddress.
  if (options.probe == "fc17") return rtu::frame(address, protocol::reportSlaveIdRequest());
  // The function code is the number after the first two characters: "fc03" gives 3.
  const auto function = static_cast<uint8_t>(std::stoi(options.probe.substr(2)));
  return rtu::frame(
      address, protocol::readRequest(function, static_cast<uint16_t>(options.probeAddress), 1));
}

std::string durationName(microseconds time) {
  // Rounds up to whole seconds, so that an upper bound is not understated: 61,200,000 microseconds
  // become 62 s, shown as "1 min 2 s".
  const auto seconds = (time.count() + 999'999) / 1'000'000;
  if (seconds < 60) return std::to_string(seconds) + " s";
  return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

// Meant for checks that protocol::answered has accepted. An exception is among them: a slave that
// refuses the probe has still shown that it is there.
std::string answerName(const Check& check) {
  if (check.verdict == Verdict::kException) {
    return "exception " + std::to_string(check.code) + ", " + check.why;
  }
  return "answered";
}

// A slave whose answer came after the probe's time-out: no slave found, but named.
struct Late {
  int slave;
  std::string line;
  int64_t ms;
};

// One result gathers what every line setting brings. scanSetting only adds to it, so what was
// found before an interruption is still reported.
struct ScanResult {
  std::vector<Found> found;
  std::vector<Late> late;
  std::vector<Noise> noise;
  std::vector<std::string> skipped;  // line settings the device refused, with why
  bool interrupted = false;
};

// Every probe of one line setting; false when the scan must end (a signal).
bool scanSetting(const ScanOptions& options, const PortSettings& line, NumberRange slaves,
                 uint64_t& done, uint64_t all, ScanResult& result,
                 const std::shared_ptr<trace::TraceFile>& traceFile) {
  // The link belongs to this one setting and is destroyed on return, before the next setting makes
  // its own on the same device.
  std::unique_ptr<Link> link;
  try {
    link = std::make_unique<Link>(options.device, line, static_cast<int>(slaves.first), traceFile);
  } catch (const DeviceGone&) {
    // This handler must stand before the one for LinkError: a device that is gone ends the whole
    // scan, and is not listed as one more skipped setting.
    throw;
  } catch (const LinkError& error) {
    result.skipped.push_back(lineName(line) + ": " + error.what());
    // The probes of a skipped setting count as done, so that the progress still reaches the total.
    // For slaves 10 to 20 that is 20 - 10 + 1 = 11.
    done += static_cast<uint64_t>(slaves.last - slaves.first + 1);
    return true;
  }
  Noise noise{lineName(line), 0, ""};
  const Progress progress;
  for (int64_t slave = slaves.first; slave <= slaves.last; ++slave) {
    // The signal is looked at before each probe. Leaving the loop instead of returning lets the
    // noise counted so far on this setting still be recorded below.
    if (interruptRequested()) {
      result.interrupted = true;
      break;
    }
    progress.show("scan " + lineName(line) + ": slave " + std::to_string(slave) + " (" +
                  std::to_string(++done) + " of " + std::to_string(all) + ")");
    const rtu::Frame probe = probeFrame(options, static_cast<int>(slave));
    Check check = link->probe(probe);
    if (protocol::answered(check.verdict)) {
      result.found.push_back({static_cast<int>(slave), line, check});
      continue;
    }
    // What the probe drew after its time-out is waited out here, so that it is told of this slave.
    const LateAnswer late = link->dropLate();
    // Late bytes are judged only if the probe itself drew nothing. If it already had a wrong
    // answer, that verdict stands and the late bytes are just dropped.
    if (check.verdict == Verdict::kNoAnswer && !late.bytes.empty()) {
      // The late bytes are checked against the same probe, and the new verdict replaces "no
      // answer". If they are no valid answer either, they are counted as noise below.
      check = rtu::checkAnswer(probe, late.bytes);
      if (protocol::answered(check.verdict)) {
        // Adding 500 before the division rounds microseconds to the nearest millisecond: 1,234,600
        // gives 1235.
        result.late.push_back(
            {static_cast<int>(slave), lineName(line), (late.after.count() + 500) / 1000});
        continue;
      }
    }
    // Plain silence is the normal case for an address with no slave, and it leaves no record.
    if (check.verdict != Verdict::kNoAnswer) {
      // The count is compared before it is raised, so the text is taken from the first noisy probe
      // only.
      if (noise.probes++ == 0) noise.first = "slave " + std::to_string(slave) + ": " + check.why;
    }
  }
  if (noise.probes != 0) result.noise.push_back(noise);
  // Only an interruption yields false. A setting where nothing was found, or which was skipped,
  // lets the scan go on to the next.
  return !result.interrupted;
}

// The settings text `text` with each key of `values` set, zero-padded to its width.
String16 withValues(const String16& text, const std::map<std::string, int>& values,
                    settings_text::KeyTable keys) {
  std::string lines;
  for (const String16& line16 : settingsLines(text)) {
    // The line break goes before each line but the first, so the text does not end with one.
    if (!lines.empty()) lines += "\r\n";
    std::string line = toUtf8(line16);
    // In a line without '=' the whole line is taken as the key. Only lines already in the text are
    // changed: a key of `values` that the text lacks is not added.
    const std::string key = line.substr(0, line.find('='));
    const auto given = values.find(key);
    if (given != values.end()) {
      const String16 key16 = toText16(key, "key " + key);
      const settings_text::TSettingKey* row = settings_text::findKey(keys, key16.c_str());
      char value[16];
      // The width comes from the key's row, so 7 in a key three digits wide becomes "007". A key
      // without a row gets width 1, which means no padding.
      std::snprintf(value, sizeof value, "%0*d", row == nullptr ? 1 : int{row->width},
                    given->second);
      line = key + "=" + value;
    }
    lines += line;
  }
  return toText16(lines, "settings text");
}

// Turns a settings text into file form: UTF-8 with a newline after every line, the last one
// included.
std::string fileText(const String16& text) {
  std::string lines;
  for (const String16& line : settingsLines(text)) lines += toUtf8(line) + "\n";
  return lines;
}

// The port text of each line setting that found a slave, and a node text a slave, each checked
// by the driver; the lines the port text cannot hold are said and get none.
std::vector<OutputFile> foundTexts(Driver& driver, const Output& output, const ScanOptions& options,
                                   const ScanResult& result) {
  const SettingsOptions portKind = settingsOptions(SettingsKind::kPort, 0, false);
  const SettingsOptions nodeKind = settingsOptions(SettingsKind::kNode, options.model, false);
  // The port texts build on the user's port file where one is given, while the node texts always
  // build on the driver's default.
  const String16 portBase = acceptedText(driver, portKind, options.portFile);
  const String16 nodeBase = acceptedText(driver, nodeKind, "");
  std::vector<OutputFile> files;
  // Both maps serve to do each line and each slave once. Only the presence of a line is looked up,
  // so one the port text cannot hold is reported a single time, however many slaves answered on
  // it.
  std::map<std::string, bool> lines;
  std::map<int, bool> nodes;
  for (const Found& found : result.found) {
    const std::string line = lineName(found.line);
    if (!lines.contains(line)) {
      const String16 text =
          withValues(portBase, lineKeyValues(found.line), settings_text::kPortKeys);
      const std::string fault = settingsFault(driver, portKind, text);
      lines[line] = fault.empty();
      if (fault.empty()) {
        std::string name = "port-" + line + ".txt";
        // Replaces the space in the line's name to get a file name without one. This relies on
        // lineName putting a space in it, as the position found is not tested.
        name[name.find(' ')] = '-';
        files.push_back({name, fileText(text)});
      } else {
        output.err << "edhost: no port settings text for " << line
                   << ": the port text cannot hold it (" << fault << ")\n";
      }
    }
    // A slave found on several settings gets one node text. The text depends on its address alone,
    // and a second would carry the same file name.
    if (nodes.contains(found.slave)) continue;
    nodes[found.slave] = true;
    const String16 text =
        withValues(nodeBase, {{"SlvAddr", found.slave}}, settings_text::kNodeKeys);
    const std::string fault = settingsFault(driver, nodeKind, text);
    // Unlike a port text that does not fit, a refused node text ends the command. As the files are
    // written only after this function returns, none is written then.
    if (!fault.empty())
      throw Refusal("node settings for slave " + std::to_string(found.slave) + ": " + fault);
    files.push_back({"node-" + std::to_string(found.slave) + ".txt", fileText(text)});
  }
  return files;
}

void writeTable(const Output& output, const ScanResult& result, const std::string& probe) {
  if (result.found.empty()) return;
  output.out << "slave  line       probe  answer\n";
  for (const Found& found : result.found) {
    // The columns and gaps take 5+2+9+2+5+2 = 25 characters, which leaves room for a somewhat
    // longer name. snprintf cuts whatever goes beyond the buffer.
    char head[32];
    std::snprintf(head, sizeof head, "%-5d  %-9s  %-5s  ", found.slave,
                  lineName(found.line).c_str(), probe.c_str());
    output.out << head << answerName(found.check) << '\n';
  }
}

json resultJson(const ScanResult& result) {
  // The lists are made as arrays from the start, so that an empty one is written as [] and not as
  // null.
  json found = json::array();
  for (const Found& f : result.found) {
    found.push_back(
        {{"slave", f.slave}, {"line", lineName(f.line)}, {"answer", answerName(f.check)}});
  }
  json noise = json::array();
  for (const Noise& n : result.noise) {
    noise.push_back({{"line", n.line}, {"probes", n.probes}, {"first", n.first}});
  }
  json late = json::array();
  for (const Late& l : result.late) {
    late.push_back({{"slave", l.slave}, {"line", l.line}, {"ms", l.ms}});
  }
  return {{"found", found},
          {"late", late},
          {"noise", noise},
          {"skipped", result.skipped},
          {"interrupted", result.interrupted}};
}

std::string probeName(const ScanOptions& options) {
  // The address 1 is only there to build a frame: the name is taken from the PDU, which is the
  // same for every slave.
  return protocol::requestName(rtu::pduOf(probeFrame(options, 1)));
}

}  // namespace

int scanLine(Driver& driver, const Output& output, const ScanOptions& options) {
  return guarded(output, [&] {
    if (options.device.empty()) throw InputError("no device: give --device PATH");
    const NumberRange slaves =
        numberRange(options.slaves, "slaves", modbus_protocol::kFirstSlaveAddress,
                    modbus_protocol::kLastSlaveAddress,
                    "; give A-B within " + std::to_string(modbus_protocol::kFirstSlaveAddress) +
                        " to " + std::to_string(modbus_protocol::kLastSlaveAddress));
    // The folder is checked before the first probe, so that a wrong one does not come to light
    // only after a long scan.
    if (!options.out.empty()) checkFolder(options.out);
    // Only the settings portOf needs are filled in. The lists of bauds, parities, data bits and
    // stop bits are left out here, as lineSettings applies them to the base afterwards.
    LinkOptions link;
    link.device = options.device;
    link.portFile = options.portFile;
    link.strict = options.strict;
    link.line.txWaitMs = options.txWaitMs;
    // Each probe waits the time-out once. The texts written keep the port's Timeout and Retry.
    PortSettings base = portOf(driver, output, link);
    // The time-out is set after portOf and not passed through it, so one that is no whole number
    // of seconds draws no note about the port text.
    base.timeoutMs = options.timeoutMs;
    base.retries = 0;
    const std::vector<PortSettings> lines = lineSettings(options, base);
    const uint64_t count = static_cast<uint64_t>(slaves.last - slaves.first + 1);
    microseconds estimate{0};
    for (const PortSettings& line : lines) {
      // The estimate takes every probe to stay silent for its full wait, which is why it is
      // announced as "at most". The frame for slave 1 stands for them all, as only the address
      // byte differs.
      estimate += silentTryTime(line, probeFrame(options, 1).size()) * static_cast<int64_t>(count);
    }
    const std::string probe = probeName(options);
    output.err << "edhost: scan: " << count << (count == 1 ? " address" : " addresses") << " on "
               << counted(lines.size(), "line setting") << " with " << probe << ", "
               << counted(count * lines.size(), "probe") << " of one try each, waiting "
               << timeoutName(options.timeoutMs) << ": at most " << durationName(estimate) << '\n';
    if (lines.size() > 1 && SerialPort::pseudoTerminal(options.device)) {
      output.err << "edhost: warning: " << options.device
                 << " is a pseudo-terminal: it takes every line setting, so a slave behind it may "
                    "answer at each, and what is found tells nothing of a real line's settings\n";
    }
    catchInterrupt();
    ScanResult result;
    uint64_t done = 0;
    // One trace is opened for the whole scan and shared by the links of all settings, so that
    // their records go to the same place.
    const std::shared_ptr<trace::TraceFile> traceFile =
        trace::openTrace(options.trace, options.device);
    for (const PortSettings& line : lines) {
      if (!scanSetting(options, line, slaves, done, count * lines.size(), result, traceFile)) break;
    }
    // These reports go to the error stream, so that the standard output carries only the table or
    // the JSON.
    for (const std::string& skipped : result.skipped)
      output.err << "edhost: skipped " << skipped << '\n';
    for (const Late& late : result.late) {
      output.err << "edhost: on " << late.line << ", slave " << late.slave << " answered "
                 << late.ms << " ms after its probe: raise --timeout\n";
    }
    for (const Noise& noise : result.noise) {
      output.err << "edhost: noise on " << noise.line << ": " << counted(noise.probes, "probe")
                 << " drew bytes that are no answer of the probed slave (first " << noise.first
                 << "); none counted as a slave\n";
    }
    if (output.json) {
      output.out << resultJson(result).dump(2) << '\n';
    } else {
      // The probe's name is cut to its first four characters to fit the five-wide column.
      writeTable(output, result, probe.substr(0, 4));
      // Counts slaves, not rows: slave 5 answering on two settings fills two rows but is "1 slave
      // found".
      std::map<int, bool> distinct;
      for (const Found& found : result.found) distinct[found.slave] = true;
      output.out << counted(distinct.size(), "slave") << " found\n";
    }
    // After an interruption the texts are still written for the slaves found up to then.
    if (!options.out.empty() && !result.found.empty()) {
      const std::vector<OutputFile> files = foundTexts(driver, output, options, result);
      writeFilesWhole(options.out, files);
      for (const OutputFile& file : files) {
        output.err << "edhost: wrote " << file.name
                   << (file.name.starts_with("node-")
                           ? ": the request limits are the driver's defaults, a scan cannot "
                             "learn them"
                           : "")
                   << '\n';
      }
    }
    // An interruption decides the exit code even if slaves were found. Otherwise only slaves that
    // answered in time count as success: late answers and noise alone still end with kExitLink.
    if (result.interrupted) return interruptExitCode();
    return result.found.empty() ? int{kExitLink} : int{kExitOk};
  });
}

}  // namespace edhost
