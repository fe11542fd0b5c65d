// The convert command: an old project file carried over by the driver into a
// port settings text, one node settings text a node, and new address texts.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "convert/ConvertMode.h"
#include "convert/OldNodeBlock.h"
#include "driver/CMOD_SIOM.h"
#include "modbus/Protocol.h"
#include "settings/SettingsKeys.h"
#include "tools/edhost/AddressRules.h"
#include "tools/edhost/Files.h"
#include "tools/edhost/Items.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/commands/Commands.h"

namespace edhost {
namespace {

using nlohmann::json;

// The model code of the old format and the stored format of its node block
// within the old driver data, as the driver reads them.
using old_node_block::kOldFormatModel;
// These names tie edhost to the constants the driver's own converter uses, so refusalReason and
// nodeReplacements look at the bytes the driver looks at.
constexpr std::size_t kNodeBlockOffset = old_node_block::kOffsetInOldData;
constexpr std::size_t kNodeBlockSize = CMOD_SIOM::kOldNodeBlockSize;
constexpr std::size_t kNodeCountOffset = old_node_block::kNodeCountOffset;
constexpr std::size_t kNodeEntryOffset = old_node_block::kFirstEntry;
constexpr std::size_t kNodeEntrySize = old_node_block::kEntrySize;
// The old driver data reaches at least to the end of the node block, which the driver copies.
constexpr std::size_t kOldDataMinimum = kNodeBlockOffset + kNodeBlockSize;
// Upper bound for the end of the data. number() lets data@65536 through because the offset may
// equal the limit, but putBytes then refuses even one byte there.
constexpr std::size_t kOldDataLimit = 65536;
// The buffers the host passes for a converted text and for the port name: the
// driver must fit them, so edhost gives no more room than the host does.
constexpr std::size_t kTextCapacity = std::max(ED_CVT_PORT_TEXT_UNITS, ED_CVT_NODE_TEXT_UNITS);

// The old project's port values, in the record the base's CVT_Initialize reads.
struct OldPort {
  int64_t speed = 192;  // baud rate in units of 100 bit/s
  int64_t retry = 2;
  int64_t flow = 1;
  int64_t timeout = 3;
  int64_t txwait = 3;
  int64_t stop = 1;
  int64_t parity = 2;
  int64_t length = 2;
  int64_t sio = 1;
  int64_t machine = 1;
};

// One parsed project file. The model stays 0 and each port value keeps its default when the file
// does not name it; after readProject, data is at least kOldDataMinimum bytes long.
struct OldProject {
  int64_t model = 0;
  OldPort port;
  std::vector<uint8_t> data;
};

// One port key of the project file: where its value goes and the range it may have. Each range is
// no wider than the key's field in the port record, so the narrowing casts in portRecord lose
// nothing.
struct PortKey {
  const char* name;
  int64_t OldPort::*field;
  int64_t min;
  int64_t max;
};
constexpr PortKey kPortKeys[] = {
    {"speed", &OldPort::speed, 0, UINT32_MAX},  {"retry", &OldPort::retry, INT16_MIN, INT16_MAX},
    {"flow", &OldPort::flow, 0, UINT8_MAX},     {"timeout", &OldPort::timeout, 0, UINT8_MAX},
    {"txwait", &OldPort::txwait, 0, UINT8_MAX}, {"stop", &OldPort::stop, 0, UINT8_MAX},
    {"parity", &OldPort::parity, 0, UINT8_MAX}, {"length", &OldPort::length, 0, UINT8_MAX},
    {"sio", &OldPort::sio, 0, UINT8_MAX},       {"machine", &OldPort::machine, 0, UINT8_MAX},
};

// Strips spaces and tabs at both ends, no other characters. For " a b " the first kept index is 1
// and the last 3, so three characters remain; a blank text gives an empty string.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Reads a whole text as a decimal number. from_chars takes a leading minus but no plus sign, no
// leading space and no 0x, and it reports overflow as an error. Since the parse must also end at
// the text's end, "12x" is refused rather than read as 12.
int64_t number(const std::string& text, int64_t min, int64_t max, const std::string& where) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
    throw InputError(where + ": " + text + " is not a number from " + std::to_string(min) + " to " +
                     std::to_string(max));
  }
  return value;
}

// Writes hex bytes at an offset, growing the data when they reach past its end. Any gap this opens
// is filled with zeros, and bytes already there are overwritten, so a later line wins over an
// earlier one.
void putBytes(std::vector<uint8_t>& data, std::size_t offset, const std::string& hexText,
              const std::string& where) {
  std::string digits;
  for (char c : hexText) {
    // Only spaces are dropped, so "01 02" and "0102" mean the same. A tab between digits stays and
    // is refused below as part of a hex byte.
    if (c != ' ') digits += c;
  }
  if (digits.size() % 2 != 0) throw InputError(where + ": odd number of hex digits");
  // The size is checked before the resize, so an oversized offset or text ends in a message and
  // not in a large allocation.
  if (offset + digits.size() / 2 > kOldDataLimit) throw InputError(where + ": data too long");
  if (data.size() < offset + digits.size() / 2) data.resize(offset + digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned byte = 0;
    const auto [stop, error] = std::from_chars(&digits[i], &digits[i] + 2, byte, 16);
    // Both characters of the pair must be used up: "4G" reads as 4 but stops at the G, and "0x"
    // stops at the x, so both are refused.
    if (error != std::errc() || stop != &digits[i] + 2) {
      throw InputError(where + ": " + digits.substr(i, 2) + " is not a hex byte");
    }
    data[offset + i / 2] = static_cast<uint8_t>(byte);
  }
}

// Reads key=value lines, with every fault reported as name:line counted from 1. A repeated model
// or port key replaces the earlier value, while repeated data lines add up.
OldProject readProject(const std::string& contents, const std::string& name) {
  OldProject project;
  const std::vector<std::string> lines = fileLines(contents);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = name + ":" + std::to_string(n + 1);
    // A '#' starts a comment anywhere in a line. Without one, find gives npos and substr keeps the
    // whole line.
    const std::string line = trimmed(lines[n].substr(0, lines[n].find('#')));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) throw InputError(where + ": expected key=value");
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (key == "model") {
      project.model = number(value, 0, UINT16_MAX, where);
      continue;
    }
    if (key == "data") {
      // Plain data goes on at the current end, so the order of lines matters: after data=01 02 and
      // data@4=FF the bytes are 01 02 00 00 FF, and the next data line starts at offset 5.
      putBytes(project.data, project.data.size(), value, where);
      continue;
    }
    if (key.starts_with("data@")) {
      // The 5 skips "data@". The rest must be a decimal offset, counted from the start of the old
      // driver data and not from the node block.
      const auto offset = static_cast<std::size_t>(number(key.substr(5), 0, kOldDataLimit, where));
      putBytes(project.data, offset, value, where);
      continue;
    }
    const PortKey* portKey = nullptr;
    for (const PortKey& candidate : kPortKeys) {
      if (key == candidate.name) portKey = &candidate;
    }
    if (portKey == nullptr) throw InputError(where + ": unknown key " + key);
    project.port.*portKey->field = number(value, portKey->min, portKey->max, where);
  }
  // Short data is padded with zeros, since the driver gets a bare pointer without a length. The
  // padding also lets refusalReason read the node count of a project without any data line: it
  // finds 0.
  if (project.data.size() < kOldDataMinimum) project.data.resize(kOldDataMinimum);
  return project;
}

// The 14-byte port record, little-endian: u32 speed, i16 retry, then one byte
// each for flow, timeout, txwait, stop, parity, length, sio and machine.
std::vector<uint8_t> portRecord(const OldPort& port) {
  const auto speed = static_cast<uint32_t>(port.speed);
  // Going through int16_t first keeps a negative retry in two's complement: -1 becomes 0xFFFF and
  // is stored as FF FF.
  const auto retry = static_cast<uint16_t>(static_cast<int16_t>(port.retry));
  std::vector<uint8_t> record = {
      static_cast<uint8_t>(speed),       static_cast<uint8_t>(speed >> 8),
      static_cast<uint8_t>(speed >> 16), static_cast<uint8_t>(speed >> 24),
      static_cast<uint8_t>(retry),       static_cast<uint8_t>(retry >> 8)};
  // The order of this list is the layout of the record's last eight bytes. Swapping two entries
  // would still give 14 bytes but hand the driver wrong settings.
  for (int64_t byte : {port.flow, port.timeout, port.txwait, port.stop, port.parity, port.length,
                       port.sio, port.machine}) {
    record.push_back(static_cast<uint8_t>(byte));
  }
  return record;
}

// Why CVT_Initialize refused a node-numbered project, read from the node block's stored format.
std::string refusalReason(const OldProject& project) {
  // CVT_Initialize answers only yes or no, so the reason is worked out here from the same bytes.
  // Only the node-numbered model has a node block to look into; for another model nothing more can
  // be told.
  if (project.model != kOldFormatModel) return "the host's side refused the old project";
  const std::size_t countAt = kNodeBlockOffset + kNodeCountOffset;
  const unsigned count = project.data[countAt];
  // The count is checked before the entries because it bounds the loop below: a stray count such
  // as 255 must not lead the loop beyond the block.
  if (count == 0 || count > CMOD_SIOM::kMaxNodes) {
    return "the node count " + std::to_string(count) + " (byte " + std::to_string(countAt) +
           ") is outside 1 to " + std::to_string(CMOD_SIOM::kMaxNodes);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Each entry begins with its slave address byte, so the address of node i lies i whole entries
    // after the first. The message gives this offset counted in the whole old data, which is what
    // data@ takes.
    const std::size_t slaveAt = kNodeBlockOffset + kNodeEntryOffset + kNodeEntrySize * i;
    const unsigned slave = project.data[slaveAt];
    if (slave < modbus_protocol::kFirstSlaveAddress || slave > modbus_protocol::kLastSlaveAddress) {
      return "node " + std::to_string(i) + " has the slave address " + std::to_string(slave) +
             " (byte " + std::to_string(slaveAt) + "), outside " +
             std::to_string(modbus_protocol::kFirstSlaveAddress) + " to " +
             std::to_string(modbus_protocol::kLastSlaveAddress);
    }
  }
  // Reached when the count and all addresses are in range, so the refusal has a cause these checks
  // do not cover.
  return "the driver refused the old project";
}

// Splits a zero-terminated driver text into UTF-8 lines. The printed text, the JSON, the files and
// the search for replacements all start from this split.
std::vector<std::string> textLines(const u16char* text) {
  std::vector<std::string> lines;
  for (const String16& line : settingsLines(text)) lines.push_back(toUtf8(line));
  return lines;
}

// A settings text as a file: LF lines, as `port default` writes it and `port check` reads it.
std::string fileText(const u16char* text) {
  std::string contents;
  for (const std::string& line : textLines(text)) contents += line + '\n';
  return contents;
}

// An old value the conversion replaced.
struct Replacement {
  std::string old;   // "speed=12"
  std::string line;  // "Speed=0192"
  std::string why;
};

// The old port values the conversion may replace, and why it does.
struct PortMapping {
  // The key as the project file spells it, used for the old side of the report.
  const char* oldKey;
  int64_t OldPort::*field;
  // The key as the converted port text spells it, matched together with its '='.
  const char* key;
  // Null when the words depend on the values; replacedBecause then builds them.
  const char* why;
};
// Machine has no row here, so it is not compared. A null reason fits only Speed, Retry and a
// time-out, because replacedBecause words every field other than speed and retry as a time-out.
constexpr PortMapping kPortMappings[] = {
    {"speed", &OldPort::speed, "Speed", nullptr},  // the reason names its rate
    {"retry", &OldPort::retry, "Retry", nullptr},  // the key's range and default
    {"flow", &OldPort::flow, "Flow", "flow control 2 is carried over as 1"},
    {"timeout", &OldPort::timeout, "Timeout", nullptr},
    {"txwait", &OldPort::txwait, "TxWait", "the conversion changed it"},
    {"stop", &OldPort::stop, "Stop", "the conversion changed it"},
    {"parity", &OldPort::parity, "Parity", "the conversion changed it"},
    {"length", &OldPort::length, "Length", "the conversion changed it"},
    {"sio", &OldPort::sio, "SIOType", "the conversion changed it"},
};

// Why a value outside its key's range was replaced, from the driver's own key table.
std::string replacedBecause(const PortMapping& mapping, int64_t old, int64_t value) {
  if (mapping.field == &OldPort::speed) {
    // Both rates are in units of 100 bit/s: an old 12 carried over as 192 reads "1200 bit/s has no
    // counterpart; the default 19200 bit/s was taken".
    return std::to_string(old * 100) + " bit/s has no counterpart; the default " +
           std::to_string(value * 100) + " bit/s was taken";
  }
  const String16 key = toText16(mapping.key, "a key");
  // The range and default come from the driver's table, so the message follows a change made
  // there. A mapping without its own reason must therefore name a key that kPortKeys holds.
  const settings_text::TSettingKey* row =
      settings_text::findKey(settings_text::kPortKeys, key.c_str());
  const char* what = mapping.field == &OldPort::retry ? "a retry count" : "a time-out";
  return std::string(what) + " outside " + std::to_string(row->accepted.min) + " to " +
         std::to_string(row->accepted.max) + "; the default " + std::to_string(row->defaultValue) +
         " was taken";
}

// Finds what the conversion changed by looking up each mapped key in the converted text and
// comparing it with the old value. The driver is not asked, so a key missing from the text is not
// reported.
std::vector<Replacement> portReplacements(const OldPort& port,
                                          const std::vector<std::string>& lines) {
  std::vector<Replacement> replaced;
  for (const PortMapping& mapping : kPortMappings) {
    // The '=' belongs to the prefix so that a key which merely begins with the same letters does
    // not match.
    const std::string prefix = std::string(mapping.key) + "=";
    for (const std::string& line : lines) {
      if (!line.starts_with(prefix)) continue;
      int64_t value = 0;
      const std::string digits = line.substr(prefix.size());
      if (!numberFault(digits, INT64_MIN, INT64_MAX, value).empty()) continue;
      const int64_t old = port.*mapping.field;
      // Numbers are compared, not texts, so the padding in "Speed=0192" does not count as a change
      // from an old 192.
      if (value == old) continue;
      const std::string why =
          mapping.why != nullptr ? mapping.why : replacedBecause(mapping, old, value);
      replaced.push_back({std::string(mapping.oldKey) + "=" + std::to_string(old), line, why});
    }
  }
  return replaced;
}

// A node whose packed request sizes hold a zero byte gets fixed sizes in their place.
std::vector<Replacement> nodeReplacements(const OldProject& project, uint16_t convertMode,
                                          unsigned node, const std::vector<std::string>& lines) {
  // Only a node-numbered project converted in a node-numbered mode has its packed sizes compared.
  // In any other combination the bytes at this offset are not read as a node entry.
  if (project.model != kOldFormatModel || !convert_mode::isNodeNumbered(convertMode)) return {};
  // The added 1 steps over the slave address, so the loop covers the entry's remaining
  // kNodeEntrySize - 1 bytes.
  const std::size_t first = kNodeBlockOffset + kNodeEntryOffset + kNodeEntrySize * node + 1;
  std::string bytes;
  bool zero = false;
  for (std::size_t i = first; i < first + kNodeEntrySize - 1; ++i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Each byte is written as its high and then its low hex digit: 0x0A gives "0A". The bytes are
    // collected even before a zero is seen, because the report shows all of them.
    bytes += (bytes.empty() ? "" : " ") +
             std::string{kDigits[project.data[i] >> 4], kDigits[project.data[i] & 0xF]};
    zero = zero || project.data[i] == 0;
  }
  if (!zero) return {};
  // The fixed sizes as the conversion wrote them: the request-size lines of the node's text.
  std::string sizes;
  for (const std::string& line : lines) {
    if (!line.starts_with("Rd") && !line.starts_with("Wt")) continue;
    sizes += (sizes.empty() ? "" : ", ") + line;
  }
  // The old side has the form of a data@ line, so it can be found in, or put into, the project
  // file as it stands.
  return {{"data@" + std::to_string(first) + "=" + bytes, sizes,
           "packed request sizes with a zero byte are not read; the fixed sizes were taken"}};
}

// Puts a field in quotes and doubles each quote inside it, so a"b becomes "a""b". Address texts
// are always quoted, so a comma in one cannot split the row.
std::string csvQuoted(const std::string& field) {
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

void writeReplacements(const Output& output, const std::vector<Replacement>& replaced) {
  for (const Replacement& replacement : replaced) {
    output.out << "  replaced: " << replacement.old << " -> " << replacement.line << " ("
               << replacement.why << ")\n";
  }
}

json replacementsJson(const std::vector<Replacement>& replaced) {
  // Starting from an explicit array makes an empty list print as [] rather than null.
  json list = json::array();
  for (const Replacement& replacement : replaced) {
    list.push_back({{"old", replacement.old}, {"new", replacement.line}, {"why", replacement.why}});
  }
  return list;
}

// Prints one converted text with its replacements and the check. An empty fault means the text was
// accepted; with oneLine the lines are joined behind the title and the check follows in brackets.
void writeSettings(const Output& output, bool oneLine, const std::string& title,
                   const u16char* text, const std::string& fault,
                   const std::vector<Replacement>& replaced) {
  const std::string check = fault.empty() ? std::string("accepted") : "refused, " + fault;
  if (oneLine) {
    output.out << title << ":";
    for (const std::string& line : textLines(text)) output.out << ' ' << line;
    output.out << " (" << check << ")\n";
    writeReplacements(output, replaced);
    return;
  }
  output.out << title << '\n';
  for (const std::string& line : textLines(text)) output.out << "  " << line << '\n';
  writeReplacements(output, replaced);
  output.out << "  check: " << check << '\n';
}

// Why a converted old address text cannot be used, "" when it can: edhost's
// own reading of the node number, then the new text put to the parser.
std::string addressFault(Driver& driver, const std::string& old, const std::string& converted,
                         uint16_t convertMode, unsigned nodes) {
  // In a node-numbered mode the old text must start with a node number and '_': "3_40001" names
  // node 3. The numbers count from 1, so with two nodes 1 and 2 pass, while 0 and 3 are refused.
  if (convert_mode::isNodeNumbered(convertMode)) {
    const std::size_t underscore = old.find('_');
    if (underscore == std::string::npos) return "no \"_\" ends a node number";
    int64_t number = 0;
    const std::string node = old.substr(0, underscore);
    if (!numberFault(node, 0, INT64_MAX, number).empty()) {
      return "the node number \"" + shown(node) + "\" is not a decimal number";
    }
    if (number < 1 || number > nodes) {
      return "node number " + shown(node) + " is beyond the project's " + counted(nodes, "node") +
             " (1 to " + std::to_string(nodes) + ")";
    }
  }
  TdaAT_Item item{};
  const uint32_t word = parseAddress(driver, 0, false, converted, item);
  // The text is tried with the flag false and then true, and passing once is enough. When both
  // fail, the message is built from the first result, which is why word is kept.
  if (word == ED_RESULT_OK || parseAddress(driver, 0, true, converted, item) == ED_RESULT_OK) {
    return "";
  }
  return resultName(word, CodeContext::kAddressText) + ": " +
         addressTextReason(toText16(converted, "address text"), false, word);
}

}  // namespace

// Runs one conversion: CVT_Initialize comes first, the other CVT_ calls read from the state it set
// up, and CVT_Shutdown precedes every return. After a successful start, faults are collected
// instead of ending the run, so one run shows them all; a single fault is enough to keep the
// output folder untouched.
int convertProject(Driver& driver, const Output& output, const ConvertOptions& options,
                   const std::string& contents, const std::string& name,
                   const std::vector<Tag>& oldAddresses, const std::string& addressesName) {
  OldProject project = readProject(contents, name);
  // A negative option means none was given, so an explicit 0 still holds for a node-numbered
  // project.
  const auto convertMode = static_cast<uint16_t>(
      options.convertMode >= 0 ? options.convertMode : (project.model == kOldFormatModel ? 1 : 0));
  std::vector<uint8_t> record = portRecord(project.port);
  uint16_t data1 = 0;
  uint16_t data2 = 0;
  if (!driver.call.CVT_Initialize(driver.object, static_cast<uint16_t>(project.model), &data1,
                                  &data2, record.data(), project.data.data())) {
    driver.call.CVT_Shutdown(driver.object);
    output.err << "edhost: " << name
               << ": CVT_Initialize refused the old project: " << refusalReason(project) << '\n';
    return kExitRefused;
  }
  // Once set to kExitRefused it is never set back, so a later success cannot hide an earlier
  // fault.
  int exit = kExitOk;
  std::vector<OutputFile> files;
  json answer{{"model", project.model}, {"convertMode", convertMode}};

  u16char portName[ED_CVT_PORT_NAME_UNITS] = {};
  u16char text[kTextCapacity] = {};
  uint16_t portWord = 0;
  if (driver.call.CVT_GetPortSetting(driver.object, ED_CONNECT_SERIAL, portName, &portWord, text)) {
    const std::string fault = settingsFault(driver, {SettingsKind::kPort, 0, false}, text);
    const std::vector<Replacement> replaced = portReplacements(project.port, textLines(text));
    if (!fault.empty()) exit = kExitRefused;
    // The text is queued even when its check failed; the exit code decides later whether anything
    // is written.
    files.push_back({"port.txt", fileText(text)});
    answer["port"] = {{"name", toUtf8(portName)},
                      {"word", portWord},
                      {"lines", textLines(text)},
                      {"replaced", replacementsJson(replaced)},
                      {"check", fault.empty() ? "accepted" : fault}};
    if (!output.json) {
      writeSettings(output, options.oneLine,
                    "port " + toUtf8(portName) + ", port word " + std::to_string(portWord), text,
                    fault, replaced);
    }
  } else {
    output.err << "edhost: " << name << ": CVT_GetPortSetting gave no port settings\n";
    exit = kExitRefused;
  }

  const uint16_t nodes = driver.call.CVT_GetNumOfNodes(driver.object, 0);
  answer["nodes"] = json::array();
  for (unsigned node = 0; node < nodes; ++node) {
    // The buffer is shared by all texts, so it is cleared before each call: otherwise the end of a
    // longer text could show up behind a shorter one.
    std::memset(text, 0, sizeof text);
    if (!driver.call.CVT_GetNodeSetting(driver.object, static_cast<uint8_t>(node),
                                        ED_CONNECT_SERIAL, convertMode, text)) {
      output.err << "edhost: " << name << ": CVT_GetNodeSetting gave nothing for node " << node
                 << '\n';
      exit = kExitRefused;
      // The remaining nodes are still converted and shown. The file names keep the driver's index,
      // so node2.txt stays node 2 even if node 1 gave nothing.
      continue;
    }
    const std::string fault = settingsFault(driver, {SettingsKind::kNode, 0, false}, text);
    const std::vector<Replacement> replaced =
        nodeReplacements(project, convertMode, node, textLines(text));
    if (!fault.empty()) exit = kExitRefused;
    files.push_back({"node" + std::to_string(node) + ".txt", fileText(text)});
    answer["nodes"].push_back({{"node", node},
                               {"lines", textLines(text)},
                               {"replaced", replacementsJson(replaced)},
                               {"check", fault.empty() ? "accepted" : fault}});
    if (!output.json) {
      writeSettings(output, options.oneLine, "node " + std::to_string(node), text, fault, replaced);
    }
  }

  answer["warnings"] = json::array();
  const uint16_t warnings = driver.call.CVT_GetNumOfWarnings(driver.object);
  // Warnings are only passed on. They leave the exit code alone, so a project with warnings is
  // still written.
  for (uint16_t i = 0; i < warnings; ++i) {
    std::memset(text, 0, sizeof text);
    driver.call.CVT_GetWarningMessages(driver.object, i, text);
    answer["warnings"].push_back(toUtf8(text));
    if (!output.json) output.out << toUtf8(text) << '\n';
  }

  answer["addresses"] = json::array();
  std::string addressList = "old,node,address\n";
  for (const Tag& old : oldAddresses) {
    const std::string where =
        addressesName + ":" + std::to_string(old.line) + ": " + shown(old.address);
    String16 oldText = toText16(old.address, "old address text " + shown(old.address));
    // The new text gets as many units as the old one plus a terminating zero. The call is given no
    // capacity, so the conversion must not lengthen a text.
    String16 newText(oldText.size() + 1, u'\0');
    uint8_t nodeIndex = 0;
    if (!driver.call.CVT_OldStringToNewString(driver.object, oldText.data(), convertMode,
                                              &nodeIndex, newText.data(), false)) {
      output.err << "edhost: " << where
                 << ": CVT_OldStringToNewString refused the old address text\n";
      exit = kExitRefused;
      continue;
    }
    // c_str() makes the text end at its first zero; passing the whole string would carry the
    // unused units of the buffer along.
    const std::string converted = toUtf8(newText.c_str());
    const std::string mapped = " -> node " + std::to_string(nodeIndex) + ", " + shown(converted);
    const std::string fault = addressFault(driver, old.address, converted, convertMode, nodes);
    answer["addresses"].push_back({{"old", old.address},
                                   {"line", old.line},
                                   {"node", nodeIndex},
                                   {"text", converted},
                                   {"check", fault.empty() ? "accepted" : fault}});
    // A converted text that cannot be used gets no row in addresses.csv. With JSON output its
    // fault stands in the entry's "check", so it is not repeated on the error stream.
    if (!fault.empty()) {
      exit = kExitRefused;
      if (!output.json) output.err << "edhost: " << where << mapped << ": " << fault << '\n';
      continue;
    }
    addressList += csvQuoted(old.address) + "," + std::to_string(nodeIndex) + "," +
                   csvQuoted(converted) + "\n";
    if (!output.json) output.out << shown(old.address) << mapped << '\n';
  }
  // Without old addresses there is no addresses.csv, rather than a file holding only the header
  // row.
  if (!oldAddresses.empty()) files.push_back({"addresses.csv", addressList});
  driver.call.CVT_Shutdown(driver.object);
  // The answer is printed before any file is written, so it appears also when the conversion had
  // faults or the writing fails.
  if (output.json) output.out << answer.dump(2) << '\n';
  // Without --out the command only shows the result.
  if (options.out.empty()) return exit;
  if (exit != kExitOk) {
    output.err << "edhost: nothing written to " << options.out
               << ": the project was not carried over whole\n";
    return exit;
  }
  writeFilesWhole(options.out, files);
  // In JSON mode the output must stay one document, so the list of files is left out.
  if (!output.json) {
    output.out << "written to " << options.out << ":";
    for (const OutputFile& file : files) output.out << ' ' << file.name;
    output.out << '\n';
  }
  return exit;
}

namespace {

int convert(Driver& driver, const Output& output, const ConvertOptions& options,
            const std::string& path) {
  // A folder that cannot take the files is found before anything is converted.
  if (!options.out.empty()) checkFolder(options.out);
  // The address list is read before convertProject starts, so a list that cannot be read stops the
  // command before the driver is called.
  const std::vector<Tag> oldAddresses =
      options.addresses.empty() ? std::vector<Tag>() : readTagList(options.addresses, {});
  return convertProject(driver, output, options, readInput(path), inputName(path), oldAddresses,
                        inputName(options.addresses));
}

}  // namespace

void addConvertCommand(CommandLine& line) {
  // CLI11 fills these objects when it parses, after this function has returned. The callback and
  // line.run hold shared copies, which keep them alive until the command runs.
  auto options = std::make_shared<ConvertOptions>();
  auto file = std::make_shared<std::string>();
  auto* command = line.app.add_subcommand("convert", "carry over an old project");
  command->add_option("OLD_PROJECT", *file, "old project file")->required();
  command->add_option("--addresses", options->addresses, "file of old address texts, one a line");
  command->add_option(
      "--out", options->out,
      "folder to write port.txt, node0.txt ... and addresses.csv into, all or none");
  addNumber(command, "--convert-mode", options->convertMode,
            "convert mode (0 to 65535); default 1 for a node-numbered (model 227) project, else 0",
            0, UINT16_MAX);
  // Parsing only stores the work in line.run; the conversion starts when the caller invokes it
  // with a driver. line is held by reference and must outlive both lambdas.
  command->callback([&line, options, file] {
    line.run = [&line, options, file](Driver& d) {
      return convert(d, line.output(), *options, *file);
    };
  });
}

}  // namespace edhost
