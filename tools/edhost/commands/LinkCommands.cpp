// The link family: the commands that talk to a slave over the serial link.
// read and write with the project's address texts, port open to see the line
// settings a device took, identify for a slave's FC17 report. A value printed is the answer to its
// own request; "wrote" means the slave echoed the write.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "modbus/DeviceTable.h"
#include "tools/edhost/LinkRun.h"
#include "tools/edhost/Scan.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"

namespace edhost {
namespace {

using nlohmann::json;
// ---- read -------------------------------------------------------------------

int readCommand(Driver& driver, const Output& output, const LinkOptions& options,
                const std::vector<std::string>& texts) {
  return guarded(output, [&] {
    checkBitUnit(options.address.bit, options.address.unit);
    std::vector<Target> targets;
    for (const std::string& text : texts) {
      for (Target& target :
           targetsOf(driver, options.address, text, options.address.unit, options.count)) {
        targets.push_back(std::move(target));
      }
    }
    return readValues(driver, output, options, targets, false);
  });
}

// ---- write ------------------------------------------------------------------

// One request of a write: its first element and the values it carries.
struct Piece {
  // Wire address, counted from 0.
  uint32_t first;
  std::vector<uint16_t> values;  // bits as 0 or 1
};

// The requests a value takes within the node's write sizes.
std::vector<Piece> piecesOf(const NodeSettings& node, ValueOrder order, const Target& target,
                            uint64_t raw) {
  // Lays out the whole value in the chosen order first and then cuts it by position. A value of
  // four registers from wire address 10 with a limit of 2 gives two pieces, at 10 and at 12. Such
  // a value reaches the slave in steps, so the slave may hold a mix of old and new parts between
  // them.
  const WireSpan& span = target.wire.span;
  const bool bits = wireAreaInfo(span.area).bits;
  const std::vector<uint16_t> elements = spanValues(span, raw, order);
  // A limit of 0 counts as 1. Otherwise count would be 0 and the loop below would never advance.
  const uint32_t most = std::max<uint32_t>(1, bits ? node.writeCoils : node.writeRegisters);
  std::vector<Piece> pieces;
  for (uint32_t done = 0; done < span.count;) {
    const uint32_t count = std::min(span.count - done, most);
    const auto from = elements.begin() + static_cast<std::ptrdiff_t>(done);
    pieces.push_back({span.first + done,
                      std::vector<uint16_t>(from, from + static_cast<std::ptrdiff_t>(count))});
    done += count;
  }
  return pieces;
}

// Picks the function code to report for a finished request from its element count: one element
// means the single write, more mean the multiple write. The last piece of a split value can
// therefore have another function than those before it.
uint8_t writeFunction(WireArea area, std::size_t count) {
  const WireAreaInfo& info = wireAreaInfo(area);
  return count == 1 ? info.writeSingle : info.writeMultiple;
}

// Joins the function names in request order and drops a name equal to the one right before it.
// Three registers with a limit of 2 take FC16 and FC06, shown as "FC16, FC06"; four take FC16
// twice, shown once.
std::string joinedUnique(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0 && parts[i] == parts[i - 1]) continue;
    text += (text.empty() ? "" : ", ") + parts[i];
  }
  return text;
}

// Takes a wire address from 0 but names elements from 1: first 10 with count 3 names elements 11
// to 13.
std::string elementsText(WireArea area, uint32_t first, uint32_t count) {
  const WireAreaInfo& info = wireAreaInfo(area);
  if (count == 1) return elementText(info, first + 1);
  return elementText(info, first + 1) + " to " + elementText(info, first + count);
}

// A write of one target, request by request; what was done is kept when one fails.
struct WriteRun {
  std::vector<std::string> functions;
  uint32_t written = 0;  // elements the slave confirmed, from the span's first
  bool readModifyWrite = false;
  bool maskWrite = false;
};

// One bit of a holding register in one FC22 request: the slave changes it alone, atomic.
void maskWriteBit(Link& link, const Target& target, uint64_t raw, WriteRun& run) {
  const auto mask = static_cast<uint16_t>(1u << *target.wire.registerBit);
  try {
    link.maskWriteRegister(target.wire.span.first, static_cast<uint16_t>(~mask),
                           raw != 0 ? mask : uint16_t{0});
  } catch (const ExceptionAnswer& exception) {
    if (exception.code != 1) throw;
    throw LinkError("slave " + std::to_string(link.slave()) + " does not know " +
                    protocol::functionTitle(protocol::kMaskWriteRegister) +
                    ": write without --mask-write");
  }
  run.maskWrite = true;
  run.functions.push_back(protocol::functionName(protocol::kMaskWriteRegister));
  run.written = 1;
}

void writeTarget(Link& link, const NodeSettings& node, const LinkOptions& options,
                 const Target& target, uint64_t raw, WriteRun& run) {
  const WireSpan& span = target.wire.span;
  const ValueOrder order = commandOrder(options, node);
  if (target.wire.registerBit && options.maskWrite) return maskWriteBit(link, target, raw, run);
  if (target.wire.registerBit) {
    // Not atomic: the slave may change the register between the read and the write.
    run.readModifyWrite = true;
    uint16_t word = link.readRegisters(WireArea::kHoldingRegister, span.first, 1)[0];
    run.functions.push_back("FC03");
    const auto mask = static_cast<uint16_t>(1u << *target.wire.registerBit);
    word = static_cast<uint16_t>(raw != 0 ? word | mask : word & ~mask);
    if (interruptRequested()) throw Interrupted{};
    link.writeRegisters(span.first, {word});
    run.functions.push_back("FC06");
    run.written = 1;
    return;
  }
  for (const Piece& piece : piecesOf(node, order, target, raw)) {
    if (interruptRequested()) throw Interrupted{};
    if (wireAreaInfo(span.area).bits) {
      link.writeCoils(piece.first, std::vector<uint8_t>(piece.values.begin(), piece.values.end()));
    } else {
      link.writeRegisters(piece.first, piece.values);
    }
    run.functions.push_back(protocol::functionName(writeFunction(span.area, piece.values.size())));
    run.written += static_cast<uint32_t>(piece.values.size());
  }
}

// The value read back from the slave, in chunks within the node's read limit.
uint64_t readBack(Link& link, const NodeSettings& node, ValueOrder order, const Target& target) {
  // Reads the target's span again and puts it together in the same order the write used; with
  // another order a correct write would compare as different.
  const WireSpan& span = target.wire.span;
  const uint32_t most =
      std::max<uint32_t>(1, node.reads.perRequest[static_cast<std::size_t>(span.area)]);
  Elements elements;
  // The pieces follow the read limit, which may differ from the write limit: four registers with a
  // read limit of 3 are read as three and one. Elements gathers them by address before the value
  // is formed.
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
  return rawValue(elements, target.wire, order);
}

struct WriteJob {
  Target target;
  std::string typed;  // the value as typed
  std::string form;   // the form it was read in (kForms)
  uint64_t raw;
};

// What a write changes: "400041 to 400042", "bit 5 of 400951".
std::string writtenElements(const Target& target) {
  const WireSpan& span = target.wire.span;
  if (target.wire.registerBit) {
    return "bit " + std::to_string(*target.wire.registerBit) + " of " +
           elementText(wireAreaInfo(span.area), span.first + 1);
  }
  return elementsText(span.area, span.first, span.count);
}

// The value as typed, and its registers in hex where they say more: "2.75 (0x40300000)".
std::string writtenValue(const WriteJob& job) {
  const unsigned bits = job.target.wire.bits();
  const std::string hex = shownValue(job.raw, bits, "hex");
  return bits == 1 || hex == job.typed ? job.typed : job.typed + " (" + hex + ")";
}

// "wrote 2.75 (0x40300000) to 400041 to 400042 of slave 17 with FC16": the line of a write
// the slave confirmed.
std::string wroteLine(const WriteJob& job, const WriteRun& run, int slave) {
  const std::size_t requests = run.functions.size();
  std::string line = "wrote " + writtenValue(job) + " to " + writtenElements(job.target) +
                     " of slave " + std::to_string(slave) + " with " + joinedUnique(run.functions);
  if (run.readModifyWrite) return line + " (read, changed and written back: not atomic)";
  if (run.maskWrite) return line + " (atomic)";
  if (requests > 1) line += " (" + counted(requests, "request") + ", not atomic)";
  return line;
}

// "7 (0x0007) to 400001 sent as broadcast (FC06): ...": a write no slave answers.
std::string broadcastLine(const WriteJob& job, const WriteRun& run) {
  const std::size_t requests = run.functions.size();
  std::string functions = joinedUnique(run.functions);
  if (requests > 1) functions += "; " + counted(requests, "request") + ", not atomic";
  return writtenValue(job) + " to " + writtenElements(job.target) + " sent as broadcast (" +
         functions + "): no slave confirms a broadcast";
}

// What a write cut short did: the elements the slave confirmed, and the rest:
// not written when the run stopped before their request, not confirmed when
// their request drew no matching answer (it may or may not have been done).
std::string partialWrite(const WriteJob& job, const WriteRun& run, const Link& link, bool sent) {
  const int slave = link.slave();
  const WireSpan& span = job.target.wire.span;
  const std::string rest =
      std::string(sent ? "not confirmed: " : "not written: ") +
      elementsText(span.area, span.first + run.written, span.count - run.written);
  if (run.written == 0 || job.target.wire.registerBit) {
    return sent ? "no write confirmed by slave " + std::to_string(slave) : "nothing written";
  }
  // No slave confirms a broadcast: what went out was only sent.
  const std::string done = link.broadcasts() ? "sent as broadcast: "
                                             : "confirmed by slave " + std::to_string(slave) + ": ";
  return done + elementsText(span.area, span.first, run.written) + " (" +
         joinedUnique(run.functions) + "); " + rest;
}

// The value read back after a write differs from it.
struct VerifyMismatch {
  // Holds the full message. It is thrown and caught within writeCommand, so a mismatch takes the
  // same route as the link failures and ends the run.
  std::string message;
};

std::vector<WriteJob> writeJobs(Driver& driver, const LinkOptions& options,
                                const NodeSettings& node,
                                const std::vector<std::string>& assignments) {
  std::vector<WriteJob> jobs;
  for (const std::string& assignment : assignments) {
    const std::size_t equals = assignment.rfind('=');
    if (equals == std::string::npos) throw InputError(shown(assignment) + " is not TEXT=VALUE");
    const Target target =
        targetOf(driver, options.address, assignment.substr(0, equals), options.address.unit);
    const WireAreaInfo& area = wireAreaInfo(target.wire.span.area);
    if (area.writeSingle == 0) throw Refusal(target.text + ": " + area.name + "s are read only");
    if (options.maskWrite && !target.wire.registerBit) {
      throw InputError(target.text +
                       ": --mask-write changes one bit of a holding register (--bit TEXT,BIT=0|1)");
    }
    if (target.wire.registerBit && broadcastSlave(options, node.slave)) {
      throw Refusal(target.text +
                    ": one bit of a register is not broadcast: its write needs the slave's answer");
    }
    if (target.wire.registerBit && !node.bitWrites) {
      throw Refusal(target.text +
                    ": this node refuses writing one bit of a holding register (BitWtHR=0)");
    }
    const std::string typed = assignment.substr(equals + 1);
    const std::string form = options.as.empty() ? typedForm(typed) : options.as;
    try {
      if (!options.as.empty()) checkForm(options.as, target.wire.bits());
      jobs.push_back({target, typed, form, parseValue(typed, target.wire.bits(), options.as)});
    } catch (const InputError& error) {
      throw InputError(target.subject + ": " + error.what());
    }
  }
  return jobs;
}

int writeCommand(Driver& driver, const Output& output, const LinkOptions& options,
                 const std::vector<std::string>& assignments) {
  return guarded(output, [&] {
    checkBitUnit(options.address.bit, options.address.unit);
    const NodeSettings node = nodeOf(driver, output, options);
    if (options.verify && broadcastSlave(options, node.slave)) {
      throw InputError("--verify reads the value back, and no slave answers a broadcast (slave 0)");
    }
    const std::vector<WriteJob> jobs = writeJobs(driver, options, node, assignments);
    const ValueOrder order = commandOrder(options, node);
    const PortSettings port = portOf(driver, output, options);
    const std::unique_ptr<Link> link = openLink(options, port, node);
    json document = json::array();
    int exit = kExitOk;
    std::size_t next = 0;
    for (; next < jobs.size() && exit == kExitOk; ++next) {
      const WriteJob& job = jobs[next];
      WriteRun run;
      const unsigned bits = job.target.wire.bits();
      json entry = {{"text", job.target.text},
                    {"slave", link->slave()},
                    {"typed", job.typed},
                    {"value", valueJson(job.raw, bits, job.form)}};
      try {
        if (interruptRequested()) throw Interrupted{};
        writeTarget(*link, node, options, job.target, job.raw, run);
        // A broadcast is never "wrote": no slave confirms it.
        const bool broadcast = link->broadcasts();
        std::string line = broadcast ? broadcastLine(job, run) : wroteLine(job, run, link->slave());
        if (broadcast) entry["broadcast"] = true;
        if (options.verify) {
          const uint64_t back = readBack(*link, node, order, job.target);
          entry["readBack"] = valueJson(back, bits, job.form);
          if (back != job.raw) {
            throw VerifyMismatch{line + ", but read back " + shownValue(back, bits, job.form)};
          }
          line += "; read back the same";
        }
        entry["functions"] = run.functions;
        entry["written"] = !broadcast;
        if (!output.json) output.out << job.target.text << ": " << line << '\n';
      } catch (const VerifyMismatch& mismatch) {
        entry["functions"] = run.functions;
        entry["written"] = true;
        entry["error"] = mismatch.message;
        output.err << "edhost: " << job.target.text << ": " << mismatch.message << '\n';
        exit = kExitLink;
      } catch (const Interrupted&) {
        entry["written"] = run.written != 0;
        entry["error"] = "interrupted: " + partialWrite(job, run, *link, false);
        output.err << "edhost: " << job.target.text << ": " << entry["error"].get<std::string>()
                   << '\n';
        exit = interruptExitCode();
      } catch (const LinkError& error) {
        entry["written"] = run.written != 0;
        entry["error"] = partialWrite(job, run, *link, true) + "; " + error.what();
        output.err << "edhost: " << job.target.text << ": " << entry["error"].get<std::string>()
                   << '\n';
        exit = kExitLink;
      }
      document.push_back(entry);
      if (!output.json) flushOrFail(output.out);
    }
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

// ---- port open ---------------------------------------------------------------

int portOpenCommand(Driver& driver, const Output& output, const LinkOptions& options) {
  return guarded(output, [&] {
    const PortSettings port = portOf(driver, output, options);
    const std::unique_ptr<Link> link = openLink(options, port, NodeSettings{});
    const AppliedLine applied = link->applied();
    // A device may take a setting and keep another (a pseudo-terminal keeps no parity).
    const std::vector<std::string> differences = lineDifferences(port, applied);
    if (output.json) {
      output.out << json{{"device", options.device},
                         {"asked", lineName(port)},
                         {"line", appliedLineName(applied)},
                         {"readBackOtherwise", differences},
                         {"settings", lineOrigins(port)}}
                        .dump(2)
                 << '\n';
    } else {
      output.out << options.device << ": " << appliedLineName(applied) << '\n'
                 << "settings in force: " << lineOrigins(port) << '\n';
      std::string list;
      for (const std::string& difference : differences)
        list += (list.empty() ? "" : ", ") + difference;
      if (!list.empty()) output.out << "read back otherwise than asked: " << list << '\n';
    }
    return kExitOk;
  });
}

// ---- identify ----------------------------------------------------------------

// The FC17 report as far as the protocol defines it: the slave ID byte, the
// run indicator (0x00 off, 0xFF on), and the rest the device's own.
struct SlaveReport {
  uint8_t slaveId = 0;
  // Empty when the report ends after the slave ID, which differs from a run indicator of 0x00.
  std::optional<uint8_t> run;
  std::vector<uint8_t> rest;
};

// Splits the report by position and needs at least one byte. 11 FF 41 42 gives slave ID 0x11, run
// indicator 0xFF and the rest 41 42; a single byte gives only the ID.
SlaveReport slaveReport(const std::vector<uint8_t>& data) {
  SlaveReport report;
  report.slaveId = data[0];
  if (data.size() > 1) report.run = data[1];
  if (data.size() > 2) report.rest.assign(data.begin() + 2, data.end());
  return report;
}

// Any value besides the two defined ones is described as neither, not rounded to on.
std::string runName(uint8_t run) {
  return run == 0x00 ? "off" : run == 0xFF ? "on" : "neither off (0x00) nor on (0xFF)";
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Room for two digits and the terminating zero; %02X keeps the leading zero, so 0x0A prints as
  // "0A".
  char byte[4];
  for (const uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X", unsigned{b});
    text += (text.empty() ? "" : " ") + std::string(byte);
  }
  return text;
}

// The printable ASCII bytes as they are, any other as '.'.
std::string printable(const std::vector<uint8_t>& bytes) {
  std::string text;
  // One character for each byte, so the text lines up with the hex form: 41 00 42 becomes "A.B".
  // Control bytes never reach the terminal.
  for (const uint8_t b : bytes) text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
  return text;
}

int identifyCommand(Driver& driver, const Output& output, const LinkOptions& options) {
  return guarded(output, [&] {
    const NodeSettings node = nodeOf(driver, output, options);
    const PortSettings port = portOf(driver, output, options);
    const std::unique_ptr<Link> link = openLink(options, port, node);
    const SlaveReport report = slaveReport(link->reportSlaveId());
    if (output.json) {
      json document = {{"slave", link->slave()}, {"slaveId", report.slaveId}};
      // The JSON leaves "run" out when the slave sent no indicator, where the text form says so in
      // words. "rest" is always there, possibly with empty strings.
      if (report.run) document["run"] = {{"code", *report.run}, {"meaning", runName(*report.run)}};
      document["rest"] = {{"hex", hexBytes(report.rest)}, {"text", printable(report.rest)}};
      output.out << document.dump(2) << '\n';
    } else {
      char id[8];
      std::snprintf(id, sizeof id, "0x%02X", unsigned{report.slaveId});
      // unsigned{} is needed because a stream prints a uint8_t as a character, not as a number.
      output.out << "slave " << link->slave() << " (FC17): slave ID " << id << " ("
                 << unsigned{report.slaveId} << ")";
      if (report.run) {
        std::snprintf(id, sizeof id, "0x%02X", unsigned{*report.run});
        output.out << ", run indicator " << id << " (" << runName(*report.run) << ")";
      } else {
        output.out << ", no run indicator";
      }
      output.out << '\n';
      if (!report.rest.empty()) {
        output.out << "  the rest, " << counted(report.rest.size(), "byte") << ": "
                   << hexBytes(report.rest) << '\n'
                   << "  as text: \"" << printable(report.rest) << "\"\n";
      }
    }
    writeRetried(output, *link);
    return kExitOk;
  });
}

// ---- the command line -------------------------------------------------------

void addRead(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto texts = std::make_shared<std::vector<std::string>>();
  auto* command = line.app.add_subcommand("read", "read values from a slave");
  command->add_option("TEXT", *texts, "address texts, or ranges FIRST..LAST of one area")
      ->required();
  addLinkOptions(command, *options);
  addTraceOption(command, options->trace);
  addAddressFlags(command, *options);
  addValueOptions(command, *options);
  addNumber(command, "--count", options->count,
            "consecutive elements of the unit to read from each address (default 1)", 1,
            kElementsPerArea);
  onRun(line, command, [options, texts](Driver& d, const Output& output) {
    return readCommand(d, output, *options, *texts);
  });
}

void addWrite(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto assignments = std::make_shared<std::vector<std::string>>();
  auto* command = line.app.add_subcommand("write", "write values to a slave");
  command->add_option("TEXT=VALUE", *assignments, "address texts and their values")->required();
  addLinkOptions(command, *options, true);
  addTraceOption(command, options->trace);
  addAddressFlags(command, *options);
  addOrderOptions(command, *options);
  command->add_flag("--verify", options->verify,
                    "read each written value back and compare it with what was written");
  command->add_flag("--mask-write", options->maskWrite,
                    "write one bit of a holding register in one FC22 request (atomic), not by "
                    "reading and writing the register back");
  // Without --as the value's text decides its form, as a number is typed.
  options->as.clear();
  command
      ->add_option("--as", options->as,
                   "the form every VALUE is read in; absent: as typed (0x hex, a fraction a float)")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kForms), std::end(kForms))));
  onRun(line, command, [options, assignments](Driver& d, const Output& output) {
    return writeCommand(d, output, *options, *assignments);
  });
}

void addPortOpen(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto* command =
      family(line, "port")
          ->add_subcommand(
              "open", "open a device with the port settings and show the line settings it took");
  addDeviceOption(command, *options);
  // The option is looked up by name, so addDeviceOption must have run before. It is required here
  // because opening the device is all the command does.
  command->get_option("--device")->required();
  addPortOptions(command, *options);
  onRun(line, command, [options](Driver& d, const Output& output) {
    return portOpenCommand(d, output, *options);
  });
}

void addIdentify(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto* command =
      line.app.add_subcommand("identify", "ask a slave to report its ID (FC17) and decode it");
  addLinkOptions(command, *options);
  addTraceOption(command, options->trace);
  onRun(line, command, [options](Driver& d, const Output& output) {
    return identifyCommand(d, output, *options);
  });
}

void addScan(CommandLine& line) {
  auto options = std::make_shared<ScanOptions>();
  auto* command = line.app.add_subcommand(
      "scan", "find the slaves that answer on a line, and the line settings they answer on");
  command->add_option("--device", options->device, "the serial device, e.g. /dev/ttyUSB0")
      ->required();
  addTraceOption(command, options->trace);
  addSettingsFileOption(command, "--port", options->portFile, "port settings text",
                        "the source of every line setting not tried");
  command->add_flag("--strict", options->strict,
                    "refuse settings files with what the driver lets pass (as check --strict)");
  addModelOption(command, options->model);
  command->add_option("--slaves", options->slaves,
                      "the slave addresses A-B to probe (default 1-247)");
  addNumberList(command, "--baud", options->bauds, "speeds to try, bit/s, e.g. 9600,19200", 50,
                4'000'000);
  command->add_option("--parity", options->parities, "parities to try, e.g. even,none")
      ->delimiter(',')
      ->check(CLI::IsMember({"none", "even", "odd"}));
  addNumberList(command, "--data-bits", options->dataBits, "data bits to try, 7,8", 7, 8);
  addNumberList(command, "--stop-bits", options->stopBits, "stop bits to try, 1,2", 1, 2);
  addNumber(command, "--timeout", options->timeoutMs,
            "milliseconds each probe waits, once (default " + std::to_string(kScanTimeoutMs) + ")",
            1, 10'000);
  addNumber(command, "--tx-wait", options->txWaitMs,
            "milliseconds of silence before each probe, in place of the port's TxWait", 0, 255);
  command
      ->add_option("--probe", options->probe,
                   "the request each slave is asked: fc03 (default), fc01, fc02, fc04 or fc17")
      ->check(CLI::IsMember({"fc01", "fc02", "fc03", "fc04", "fc17"}));
  addNumber(command, "--probe-address", options->probeAddress,
            "the wire address the probe reads, from 0 (default 0)", 0, UINT16_MAX);
  command->add_option("--out", options->out,
                      "folder to write the port settings text of each line found and a node "
                      "settings text a slave found");
  onRun(line, command,
        [options](Driver& d, const Output& output) { return scanLine(d, output, *options); });
}

}  // namespace

// Only registers the commands; none of them runs until the command line has been parsed.
void addLinkCommands(CommandLine& line) {
  addRead(line);
  addWrite(line);
  addIdentify(line);
  addScan(line);
  addPortOpen(line);
}

}  // namespace edhost
