// The commands that talk to a slave over the serial link (read, write, tags
// read, port open) and the plain-words reading of the settings texts they use
// (port explain, node explain).
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "tools/edhost/Address.h"
#include "tools/edhost/AddressRules.h"
#include "tools/edhost/CommandLine.h"
#include "tools/edhost/Commands.h"
#include "tools/edhost/Link.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"
#include "tools/edhost/Wire.h"

namespace edhost {
namespace {

using nlohmann::json;

// Input the driver or the node settings refuse. Ends the command with kExitRefused.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LinkOptions {
  std::string device;
  std::string portFile;  // "": the driver's default text
  std::string nodeFile;
  int slave = 0;  // 0: the node's SlvAddr
  AddressOptions address;
  std::string as = "unsigned";
  unsigned repeat = 1;  // 0: until Ctrl-C
  unsigned intervalMs = 1000;
  uint32_t gap = 0;
  bool plan = false;
  TagListOptions list;
};

// ---- settings ---------------------------------------------------------------

String16 acceptedText(Driver& driver, SettingsKind kind, uint16_t model, const std::string& path) {
  SettingsOptions options;
  options.kind = kind;
  options.model = model;
  const char* name = kind == SettingsKind::kPort ? "port" : "node";
  String16 text;
  if (path.empty()) {
    const uint32_t result = defaultSettingsText(driver, options, text);
    if (result != ED_RESULT_OK) {
      throw Refusal(std::string("default ") + name + " settings: " +
                    describeResult(result, kind == SettingsKind::kPort ? CodeContext::kPort
                                                                       : CodeContext::kNode));
    }
    return text;
  }
  text = settingsText(readInput(path), false, inputName(path));
  const std::string fault = settingsFault(driver, options, text);
  if (!fault.empty())
    throw Refusal(std::string(name) + " settings " + inputName(path) + ": " + fault);
  return text;
}

PortSettings portOf(Driver& driver, const LinkOptions& options) {
  return readPortSettings(
      settingsValues(acceptedText(driver, SettingsKind::kPort, 0, options.portFile)));
}

NodeSettings nodeOf(Driver& driver, const LinkOptions& options) {
  NodeSettings node = readNodeSettings(settingsValues(
      acceptedText(driver, SettingsKind::kNode, options.address.model, options.nodeFile)));
  if (options.slave != 0) node.slave = options.slave;
  node.reads.gap = options.gap;
  return node;
}

std::unique_ptr<Link> openLink(Driver& driver, const LinkOptions& options,
                               const NodeSettings& node) {
  if (options.device.empty()) throw InputError("no device: give --device PATH");
  return std::make_unique<Link>(options.device, portOf(driver, options), node.slave);
}

// ---- items and values -------------------------------------------------------

struct Target {
  std::string name;
  std::string text;
  WireItem wire;
};

Target targetOf(Driver& driver, const AddressOptions& options, const std::string& text,
                const std::string& unitWord) {
  const uint8_t named = unitCode(unitWord);
  const bool bit = tagBitMode(options.bit, Tag{0, "", text, unitWord});
  TdaAT_Item item{};
  const uint32_t result = parseAddress(driver, options.model, bit, text, item);
  if (result != ED_RESULT_OK) {
    throw Refusal(text + ": " + resultName(result, CodeContext::kAddressText) + ": " +
                  addressTextReason(toText16(text, "address text " + text), bit, result));
  }
  // No unit: the area's own, a bit of a coil or input, a register (one bit of it in bit mode).
  const WireArea area = *wireAreaOf(item.deviceCode);
  const uint8_t unit = named != 0                       ? named
                       : bit || wireAreaInfo(area).bits ? ED_UNIT_BIT
                                                        : ED_UNIT_WORD;
  return {text, text, wireItem(item, area, unit)};
}

// "edhost: request 3 of 12" on standard error, only when it is a terminal.
class Progress {
 public:
  Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step(std::size_t done, std::size_t all) const {
    if (shown_) std::cerr << "\redhost: request " << done << " of " << all << std::flush;
  }

 private:
  bool shown_;
};

Elements fetch(Link& link, const std::vector<ReadRequest>& plan) {
  Elements elements;
  const Progress progress;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    progress.step(i + 1, plan.size());
    const ReadRequest& request = plan[i];
    if (wireAreaInfo(request.area).bits) {
      const std::vector<uint8_t> bits = link.readBits(request.area, request.first, request.count);
      elements.put(request.area, request.first, std::vector<uint16_t>(bits.begin(), bits.end()));
    } else {
      elements.put(request.area, request.first,
                   link.readRegisters(request.area, request.first, request.count));
    }
  }
  return elements;
}

std::vector<WireSpan> spansOf(const std::vector<Target>& targets) {
  std::vector<WireSpan> spans;
  spans.reserve(targets.size());
  for (const Target& target : targets) spans.push_back(target.wire.span);
  return spans;
}

// ---- polling ----------------------------------------------------------------

// Runs `round` as often as asked, `intervalMs` apart; Ctrl-C ends the loop
// after the request in progress, and the round it cut short prints nothing.
void poll(const LinkOptions& options, const std::function<void(bool first)>& round) {
  if (options.repeat != 1) catchInterrupt();
  for (unsigned n = 0; options.repeat == 0 || n < options.repeat; ++n) {
    for (unsigned waited = 0; n != 0 && waited < options.intervalMs && !interruptRequested();
         waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (interruptRequested()) return;
    try {
      round(n == 0);
    } catch (const Interrupted&) {
      return;
    }
  }
}

void reportCrcErrors(const Output& output, const Link& link) {
  if (link.crcErrors() == 0) return;
  output.err << "edhost: " << link.crcErrors() << " answers on " << link.device()
             << " had a bad CRC and were retried\n";
}

// Link failures and refusals end a command with their own exit codes.
int guarded(const Output& output, const std::function<int()>& command) {
  try {
    return command();
  } catch (const LinkError& error) {
    output.err << "edhost: " << error.what() << '\n';
    return kExitLink;
  } catch (const Refusal& error) {
    output.err << "edhost: " << error.what() << '\n';
    return kExitRefused;
  }
}

// Values of targets, one line each ("NAME  TEXT  VALUE" for tags) or a JSON array.
void writeValues(const Output& output, const std::vector<Target>& targets, const Elements& elements,
                 const NodeSettings& node, const LinkOptions& options, bool named, bool first) {
  if (output.json) {
    json answers = json::array();
    for (const Target& target : targets) {
      const unsigned bits = target.wire.bits();
      json answer = {{"text", target.text},
                     {"value", valueJson(rawValue(elements, target.wire, node.highWordFirst), bits,
                                         options.as)}};
      if (named) answer["name"] = target.name;
      answers.push_back(answer);
    }
    output.out << answers.dump(2) << '\n';
    return;
  }
  if (!first) output.out << '\n';
  std::size_t nameWidth = 0;
  std::size_t textWidth = 0;
  for (const Target& target : targets) {
    nameWidth = std::max(nameWidth, target.name.size());
    textWidth = std::max(textWidth, target.text.size());
  }
  for (const Target& target : targets) {
    const std::string value = shownValue(rawValue(elements, target.wire, node.highWordFirst),
                                         target.wire.bits(), options.as);
    if (named) {
      output.out << target.name << std::string(nameWidth - target.name.size() + 2, ' ')
                 << target.text << std::string(textWidth - target.text.size() + 2, ' ') << value
                 << '\n';
    } else {
      output.out << target.text << ": " << value << '\n';
    }
  }
}

int readValues(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<Target>& targets, bool named) {
  const NodeSettings node = nodeOf(driver, options);
  for (const Target& target : targets) checkForm(options.as, target.wire.bits());
  const std::vector<ReadRequest> plan = planReads(spansOf(targets), node.reads);
  const std::unique_ptr<Link> link = openLink(driver, options, node);
  poll(options, [&](bool first) {
    const Elements elements = fetch(*link, plan);
    writeValues(output, targets, elements, node, options, named, first);
    output.out << std::flush;
  });
  reportCrcErrors(output, *link);
  return kExitOk;
}

// ---- read -------------------------------------------------------------------

int readCommand(Driver& driver, const Output& output, const LinkOptions& options,
                const std::vector<std::string>& texts) {
  return guarded(output, [&] {
    std::vector<Target> targets;
    for (const std::string& text : texts) {
      targets.push_back(targetOf(driver, options.address, text, options.address.unit));
    }
    return readValues(driver, output, options, targets, false);
  });
}

// ---- write ------------------------------------------------------------------

void writeRegisterBit(Link& link, const Target& target, uint64_t raw,
                      std::vector<std::string>& functions) {
  // Not atomic: the slave may change the register between the read and the write.
  const uint32_t address = target.wire.span.first;
  uint16_t word = link.readRegisters(WireArea::kHoldingRegister, address, 1)[0];
  const auto mask = static_cast<uint16_t>(1u << *target.wire.registerBit);
  word = static_cast<uint16_t>(raw != 0 ? word | mask : word & ~mask);
  link.writeRegisters(address, {word});
  functions = {"FC03", "FC06"};
}

void writeBits(Link& link, const NodeSettings& node, const Target& target, uint64_t raw,
               std::vector<std::string>& functions) {
  const WireSpan& span = target.wire.span;
  for (uint32_t done = 0; done < span.count;) {
    const uint32_t count = std::min(span.count - done, node.writeCoils);
    std::vector<uint8_t> values(count);
    for (uint32_t k = 0; k < count; ++k) values[k] = static_cast<uint8_t>((raw >> (done + k)) & 1u);
    link.writeCoils(span.first + done, values);
    functions.push_back(count == 1 ? "FC05" : "FC15");
    done += count;
  }
}

void writeWords(Link& link, const NodeSettings& node, const Target& target, uint64_t raw,
                std::vector<std::string>& functions) {
  const WireSpan& span = target.wire.span;
  std::vector<uint16_t> words(span.count);
  for (uint32_t k = 0; k < span.count; ++k) {
    const uint32_t position = node.highWordFirst ? span.count - 1 - k : k;
    words[k] = static_cast<uint16_t>(raw >> (16 * position));
  }
  for (uint32_t done = 0; done < span.count;) {
    const uint32_t count = std::min(span.count - done, node.writeRegisters);
    link.writeRegisters(span.first + done,
                        std::vector<uint16_t>(words.begin() + done, words.begin() + done + count));
    functions.push_back(count == 1 ? "FC06" : "FC16");
    done += count;
  }
}

std::string joinedUnique(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0 && parts[i] == parts[i - 1]) continue;
    text += (text.empty() ? "" : ", ") + parts[i];
  }
  return text;
}

int writeCommand(Driver& driver, const Output& output, const LinkOptions& options,
                 const std::vector<std::string>& assignments) {
  return guarded(output, [&] {
    const NodeSettings node = nodeOf(driver, options);
    std::vector<std::pair<Target, uint64_t>> writes;
    for (const std::string& assignment : assignments) {
      const std::size_t equals = assignment.find('=');
      if (equals == std::string::npos) throw InputError(assignment + " is not TEXT=VALUE");
      const Target target =
          targetOf(driver, options.address, assignment.substr(0, equals), options.address.unit);
      const WireAreaInfo& area = wireAreaInfo(target.wire.span.area);
      if (area.writeSingle == 0) throw Refusal(target.text + ": " + area.name + "s are read only");
      if (target.wire.registerBit && !node.bitWrites) {
        throw Refusal(target.text +
                      ": this node refuses writing one bit of a holding register (BitWtHR=0)");
      }
      writes.emplace_back(target, parseValue(assignment.substr(equals + 1), target.wire.bits()));
    }
    const std::unique_ptr<Link> link = openLink(driver, options, node);
    for (const auto& [target, raw] : writes) {
      std::vector<std::string> functions;
      if (target.wire.registerBit) {
        writeRegisterBit(*link, target, raw, functions);
      } else if (wireAreaInfo(target.wire.span.area).bits) {
        writeBits(*link, node, target, raw, functions);
      } else {
        writeWords(*link, node, target, raw, functions);
      }
      output.out << target.text << ": wrote " << shownValue(raw, target.wire.bits(), "unsigned")
                 << " with " << joinedUnique(functions) << '\n';
    }
    reportCrcErrors(output, *link);
    return kExitOk;
  });
}

// ---- tags read --------------------------------------------------------------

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
    output.out << functionName(wireAreaInfo(request.area).readFunction) << " address "
               << request.first << " count " << request.count << ":";
    const char* separator = " ";
    for (const std::size_t tag : request.tags) {
      output.out << separator << targets[tag].name;
      separator = ", ";
    }
    output.out << '\n';
  }
  output.out << plan.size() << (plan.size() == 1 ? " request" : " requests") << " for "
             << targets.size() << " tags\n";
}

std::vector<Target> tagTargets(Driver& driver, const Output& output, const LinkOptions& options,
                               const std::string& path) {
  std::vector<Target> targets;
  std::size_t refused = 0;
  const std::string name = inputName(path);
  for (const Tag& tag : readTagList(path, options.list)) {
    try {
      Target target = targetOf(driver, options.address, tag.address, tag.unit);
      target.name = tag.name.empty() ? tag.address : tag.name;
      targets.push_back(target);
    } catch (const Refusal& error) {
      ++refused;
      output.err << "edhost: " << name << ":" << tag.line << ": " << error.what() << '\n';
    }
  }
  if (refused != 0) {
    throw Refusal(name + ": " + std::to_string(refused) + " of " +
                  std::to_string(targets.size() + refused) + " address texts refused");
  }
  return targets;
}

int tagsReadCommand(Driver& driver, const Output& output, const LinkOptions& options,
                    const std::string& path) {
  return guarded(output, [&] {
    const std::vector<Target> targets = tagTargets(driver, output, options, path);
    if (options.plan) {
      writePlan(output, planReads(spansOf(targets), nodeOf(driver, options).reads), targets);
      return int{kExitOk};
    }
    return readValues(driver, output, options, targets, true);
  });
}

// ---- port open, explain -----------------------------------------------------

int portOpenCommand(Driver& driver, const Output& output, const LinkOptions& options) {
  return guarded(output, [&] {
    const std::unique_ptr<Link> link = openLink(driver, options, nodeOf(driver, options));
    output.out << options.device << ": " << link->appliedLine() << '\n';
    return kExitOk;
  });
}

int explainCommand(Driver& driver, const Output& output, SettingsKind kind, uint16_t model,
                   const std::string& path) {
  return guarded(output, [&] {
    const String16 text = acceptedText(driver, kind, model, path.empty() ? "-" : path);
    const std::vector<Explained> lines =
        kind == SettingsKind::kPort ? explainPort(text) : explainNode(text);
    if (output.json) {
      json answer = json::array();
      for (const Explained& line : lines)
        answer.push_back({{"line", line.line}, {"meaning", line.meaning}});
      output.out << answer.dump(2) << '\n';
      return kExitOk;
    }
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

using SharedOptions = std::shared_ptr<LinkOptions>;

void addSettingsFiles(CLI::App* command, LinkOptions& options) {
  command->add_option("--port", options.portFile,
                      "port settings text file (default: the driver's default text)");
  command->add_option("--node", options.nodeFile,
                      "node settings text file (default: the driver's default text)");
  command->add_option("--slave", options.slave, "slave address, in place of the node's SlvAddr")
      ->check(CLI::Range(1, 247));
  command
      ->add_option("--model", options.address.model, "model value passed to the driver (0 to 15)")
      ->capture_default_str();
}

void addLinkOptions(CLI::App* command, LinkOptions& options) {
  command->add_option("--device", options.device, "the serial device, e.g. /dev/ttyUSB0");
  addSettingsFiles(command, options);
}

void addValueOptions(CLI::App* command, LinkOptions& options, bool poll) {
  command->add_option("--as", options.as, "how words and larger units are shown")
      ->check(CLI::IsMember({"unsigned", "signed", "hex", "float"}))
      ->capture_default_str();
  if (!poll) return;
  command->add_option("--repeat", options.repeat, "rounds to read; 0: until Ctrl-C")
      ->capture_default_str();
  command->add_option("--interval", options.intervalMs, "milliseconds between rounds")
      ->capture_default_str();
}

void addAddressFlags(CLI::App* command, LinkOptions& options) {
  command->add_flag("--bit", options.address.bit, "the texts name single bits");
  command
      ->add_option("--unit", options.address.unit,
                   "access unit; absent: a bit of a coil or input, a register")
      ->check(CLI::IsMember({"bit", "word", "dword", "qword"}));
}

void addRead(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto texts = std::make_shared<std::vector<std::string>>();
  auto* command = line.app.add_subcommand("read", "read values from a slave");
  command->add_option("TEXT", *texts, "address texts")->required();
  addLinkOptions(command, *options);
  addAddressFlags(command, *options);
  addValueOptions(command, *options, true);
  command->callback([&line, options, texts] {
    line.run = [&line, options, texts](Driver& d) {
      return readCommand(d, line.output(), *options, *texts);
    };
  });
}

void addWrite(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto assignments = std::make_shared<std::vector<std::string>>();
  auto* command = line.app.add_subcommand("write", "write values to a slave");
  command->add_option("TEXT=VALUE", *assignments, "address texts and their values")->required();
  addLinkOptions(command, *options);
  addAddressFlags(command, *options);
  command->callback([&line, options, assignments] {
    line.run = [&line, options, assignments](Driver& d) {
      return writeCommand(d, line.output(), *options, *assignments);
    };
  });
}

void addTagsRead(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto file = std::make_shared<std::string>();
  auto* command = line.app.get_subcommand("tags")->add_subcommand(
      "read", "read every tag of a tag list in as few requests as the node allows");
  command->add_option("FILE", *file, "one address text a line, or a CSV file")->required();
  command->add_option("--column", options->list.column,
                      "the CSV column (from 1) that holds the address text");
  command->add_option("--unit-column", options->list.unitColumn,
                      "the CSV column (from 1) that holds the unit");
  command->add_flag("--header", options->list.header,
                    "the first line names the columns (name, address, unit)");
  command->add_flag("--bit", options->address.bit, "the texts name single bits");
  command
      ->add_option("--gap", options->gap,
                   "unused elements one request may read between two tags' elements")
      ->capture_default_str();
  command->add_flag("--plan", options->plan, "print the requests, open no device");
  addLinkOptions(command, *options);
  addValueOptions(command, *options, true);
  command->callback([&line, options, file] {
    line.run = [&line, options, file](Driver& d) {
      return tagsReadCommand(d, line.output(), *options, *file);
    };
  });
}

void addPortOpen(CommandLine& line) {
  auto options = std::make_shared<LinkOptions>();
  auto* command = line.app.get_subcommand("port")->add_subcommand(
      "open", "open a device with the port settings and show the line settings it took");
  command->add_option("--device", options->device, "the serial device, e.g. /dev/ttyUSB0")
      ->required();
  command->add_option("--port", options->portFile,
                      "port settings text file (default: the driver's default text)");
  command->callback([&line, options] {
    line.run = [&line, options](Driver& d) { return portOpenCommand(d, line.output(), *options); };
  });
}

void addExplain(CommandLine& line, SettingsKind kind) {
  auto file = std::make_shared<std::string>();
  auto model = std::make_shared<uint16_t>(0);
  const bool port = kind == SettingsKind::kPort;
  auto* command =
      line.app.get_subcommand(port ? "port" : "node")
          ->add_subcommand("explain",
                           port ? "what each line of a port settings text does on the link"
                                : "what each line of a node settings text does on the link");
  command->add_option("FILE", *file, "settings text file; standard input if absent");
  if (!port) {
    command->add_option("--model", *model, "model value passed to the driver (0 to 15)")
        ->capture_default_str();
  }
  command->callback([&line, file, model, kind] {
    line.run = [&line, file, model, kind](Driver& d) {
      return explainCommand(d, line.output(), kind, *model, *file);
    };
  });
}

}  // namespace

void addLinkCommands(CommandLine& line) {
  addRead(line);
  addWrite(line);
  addTagsRead(line);
  addPortOpen(line);
  addExplain(line, SettingsKind::kPort);
  addExplain(line, SettingsKind::kNode);
}

}  // namespace edhost
