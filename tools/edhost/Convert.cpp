// The convert command: an old project file carried over by the driver into a
// port settings text, one node settings text a node, and new address texts.
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "convert/OldNodeBlock.h"
#include "tools/edhost/Address.h"
#include "tools/edhost/Commands.h"
#include "tools/edhost/Text.h"

namespace edhost {
namespace {

using nlohmann::json;

// The model code of the old format and the stored format of its node block
// within the old driver data, as the driver reads them.
using old_node_block::kOldFormatModel;
// The layout constants come from the shared header, so that refusalReason looks at the bytes the
// driver's own conversion uses.
constexpr std::size_t kNodeBlockOffset = old_node_block::kOffsetInOldData;
constexpr std::size_t kNodeBlockSize = CMOD_SIOM::kOldNodeBlockSize;
constexpr std::size_t kNodeCountOffset = old_node_block::kNodeCountOffset;
constexpr std::size_t kNodeEntryOffset = old_node_block::kFirstEntry;
constexpr std::size_t kNodeEntrySize = old_node_block::kEntrySize;
// The old driver data reaches at least to the end of the node block, which the driver copies.
constexpr std::size_t kOldDataMinimum = kNodeBlockOffset + kNodeBlockSize;
// Bounds the buffer, since a data@ key can place a few bytes at a far offset and the gap before
// them is filled.
constexpr std::size_t kOldDataLimit = 65536;
// Room for a converted settings text and for the port name.
constexpr std::size_t kTextCapacity = 512;

// The old project's port values, in the record the base's CVT_Initialize reads.
struct OldPort {
  // The fields are int64_t whatever their width in the record, so one member pointer type in
  // PortKey reaches them all. Values not named in the project file keep these defaults.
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

// An old project as readProject leaves it: port values within their ranges and data at least
// kOldDataMinimum bytes long. refusalReason relies on that length when it indexes the data.
struct OldProject {
  int64_t model = 0;
  OldPort port;
  std::vector<uint8_t> data;
};

// Ties a key of the project file to its field and its permitted range.
struct PortKey {
  const char* name;
  int64_t OldPort::*field;
  int64_t min;
  int64_t max;
};
// The ranges match the widths in the port record, so the casts in portRecord lose nothing. A wider
// range here would let a value be cut off silently.
constexpr PortKey kPortKeys[] = {
    {"speed", &OldPort::speed, 0, UINT32_MAX},
    {"retry", &OldPort::retry, INT16_MIN, INT16_MAX},
    {"flow", &OldPort::flow, 0, 255},
    {"timeout", &OldPort::timeout, 0, 255},
    {"txwait", &OldPort::txwait, 0, 255},
    {"stop", &OldPort::stop, 0, 255},
    {"parity", &OldPort::parity, 0, 255},
    {"length", &OldPort::length, 0, 255},
    {"sio", &OldPort::sio, 0, 255},
    {"machine", &OldPort::machine, 0, 255},
};

// Removes blanks and tabs at both ends; a text of nothing else becomes empty, which readProject
// uses to skip blank and comment-only lines.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

int64_t number(const std::string& text, int64_t min, int64_t max, const std::string& where) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Stopping before the end is an error, so "12x" is refused and not read as 12. from_chars
  // accepts a minus sign but no plus sign or leading blank, and reports a value too large for 64
  // bits as an error.
  if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
    throw InputError(where + ": " + text + " is not a number from " + std::to_string(min) + " to " +
                     std::to_string(max));
  }
  return value;
}

// Writes hex text at an offset and enlarges the data where needed. Blanks may stand anywhere, even
// inside a pair, because they are removed before the digits are paired.
void putBytes(std::vector<uint8_t>& data, std::size_t offset, const std::string& hexText,
              const std::string& where) {
  std::string digits;
  for (char c : hexText) {
    if (c != ' ') digits += c;
  }
  if (digits.size() % 2 != 0) throw InputError(where + ": odd number of hex digits");
  // Two digits make a byte: at offset 65535, "FF" just fits and "FFFF" is refused. The test comes
  // before the resize, so a refused line does not enlarge the data.
  if (offset + digits.size() / 2 > kOldDataLimit) throw InputError(where + ": data too long");
  // Only ever grows. A gap between the old end and the offset is filled with zeros, and bytes
  // already present are overwritten.
  if (data.size() < offset + digits.size() / 2) data.resize(offset + digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned byte = 0;
    const auto [stop, error] = std::from_chars(&digits[i], &digits[i] + 2, byte, 16);
    // Both characters must be used up. This refuses "0x", where from_chars reads the 0 and stops
    // at the x.
    if (error != std::errc() || stop != &digits[i] + 2) {
      throw InputError(where + ": " + digits.substr(i, 2) + " is not a hex byte");
    }
    data[offset + i / 2] = static_cast<uint8_t>(byte);
  }
}

// Reads key=value lines in order, with # starting a comment. A repeated model or port key replaces
// the earlier value, while data lines add up. A fault throws InputError with the file name and the
// line number, counted from 1.
OldProject readProject(const std::string& contents, const std::string& name) {
  OldProject project;
  const std::vector<std::string> lines = fileLines(contents);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = name + ":" + std::to_string(n + 1);
    // Without a # find gives npos, and substr then takes the whole line.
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
      // Appends at the current end, so after a data@ line that enlarged the data the next bytes
      // follow its last byte.
      putBytes(project.data, project.data.size(), value, where);
      continue;
    }
    if (key.starts_with("data@")) {
      // The offset is the decimal text after the five characters of "data@": "data@100" writes
      // from byte 100.
      const auto offset = static_cast<std::size_t>(number(key.substr(5), 0, kOldDataLimit, where));
      putBytes(project.data, offset, value, where);
      continue;
    }
    const PortKey* portKey = nullptr;
    for (const PortKey& candidate : kPortKeys) {
      if (key == candidate.name) portKey = &candidate;
    }
    // Unknown keys are errors, so a misspelt key cannot quietly leave a default in place.
    if (portKey == nullptr) throw InputError(where + ": unknown key " + key);
    project.port.*portKey->field = number(value, portKey->min, portKey->max, where);
  }
  // Missing bytes at the end become zeros, so the node block can be read whole even when the file
  // gives little or no data.
  if (project.data.size() < kOldDataMinimum) project.data.resize(kOldDataMinimum);
  return project;
}

// The 14-byte port record, little-endian: u32 speed, i16 retry, then one byte
// each for flow, timeout, txwait, stop, parity, length, sio and machine.
std::vector<uint8_t> portRecord(const OldPort& port) {
  const auto speed = static_cast<uint32_t>(port.speed);
  // Through int16_t first, then to unsigned for the shifts: a retry of -1 becomes 0xFFFF and is
  // stored as FF FF.
  const auto retry = static_cast<uint16_t>(static_cast<int16_t>(port.retry));
  // Low byte first, independent of the machine's byte order: the default speed 192 is stored as C0
  // 00 00 00.
  std::vector<uint8_t> record = {
      static_cast<uint8_t>(speed),       static_cast<uint8_t>(speed >> 8),
      static_cast<uint8_t>(speed >> 16), static_cast<uint8_t>(speed >> 24),
      static_cast<uint8_t>(retry),       static_cast<uint8_t>(retry >> 8)};
  // The order of this list is the record's layout. Rearranging it would put values into the wrong
  // fields without any error.
  for (int64_t byte : {port.flow, port.timeout, port.txwait, port.stop, port.parity, port.length,
                       port.sio, port.machine}) {
    record.push_back(static_cast<uint8_t>(byte));
  }
  return record;
}

// Why CVT_Initialize refused a node-numbered project, read from the node block's stored format.
std::string refusalReason(const OldProject& project) {
  // The node block is examined only for the old format's model; for another model these offsets
  // would say nothing.
  if (project.model != kOldFormatModel) return "the host's side refused the old project";
  const std::size_t countAt = kNodeBlockOffset + kNodeCountOffset;
  const unsigned count = project.data[countAt];
  // The count is checked first because it bounds the loop below.
  if (count == 0 || count > 31) {
    return "the node count " + std::to_string(count) + " (byte " + std::to_string(countAt) +
           ") is outside 1 to 31";
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t slaveAt = kNodeBlockOffset + kNodeEntryOffset + kNodeEntrySize * i;
    const unsigned slave = project.data[slaveAt];
    // 1 to 247 are the Modbus addresses of single slaves; 0 is the broadcast address. The first
    // node outside the range is reported, with its byte position in the old data.
    if (slave == 0 || slave > 247) {
      return "node " + std::to_string(i) + " has the slave address " + std::to_string(slave) +
             " (byte " + std::to_string(slaveAt) + "), outside 1 to 247";
    }
  }
  // Count and addresses are in order, so the cause lies elsewhere and only the refusal itself can
  // be stated.
  return "the driver refused the old project";
}

std::vector<std::string> textLines(const u16char* text) {
  std::vector<std::string> lines;
  for (const String16& line : settingsLines(text)) lines.push_back(toUtf8(line));
  return lines;
}

// Prints one converted text with its verdict, either on one line or as an indented block. An empty
// fault means that the driver accepted the text.
void writeSettings(const Output& output, bool oneLine, const std::string& title,
                   const u16char* text, const std::string& fault) {
  const std::string check = fault.empty() ? std::string("accepted") : "refused, " + fault;
  if (oneLine) {
    output.out << title << ":";
    for (const std::string& line : textLines(text)) output.out << ' ' << line;
    output.out << " (" << check << ")\n";
    return;
  }
  output.out << title << '\n';
  for (const std::string& line : textLines(text)) output.out << "  " << line << '\n';
  output.out << "  check: " << check << '\n';
}

}  // namespace

// Runs one conversion between CVT_Initialize and CVT_Shutdown. A refused initialization ends it at
// once; later refusals are reported on the error stream and the rest goes on, so one run shows as
// many faults as it can, and the exit code remembers them.
int convertProject(Driver& driver, const Output& output, const ConvertOptions& options,
                   const std::string& contents, const std::string& name,
                   const std::vector<std::string>& oldAddresses) {
  OldProject project = readProject(contents, name);
  // A mode given by the user wins. Otherwise -1 turns into 1 for the old format's model and into 0
  // for the rest.
  const auto convertMode = static_cast<uint16_t>(
      options.convertMode >= 0 ? options.convertMode : (project.model == kOldFormatModel ? 1 : 0));
  std::vector<uint8_t> record = portRecord(project.port);
  uint16_t data1 = 0;
  uint16_t data2 = 0;
  if (!driver.call.CVT_Initialize(driver.object, static_cast<uint16_t>(project.model), &data1,
                                  &data2, record.data(), project.data.data())) {
    // Shutdown is called on the refused path as well, and before the reason is worked out, which
    // needs only the project and not the driver.
    driver.call.CVT_Shutdown(driver.object);
    output.err << "edhost: " << name
               << ": CVT_Initialize refused the old project: " << refusalReason(project) << '\n';
    return kExitRefused;
  }
  int exit = kExitOk;
  // Filled along the way in both output modes, but printed only for JSON, where the plain lines
  // are left out.
  json answer{{"model", project.model}, {"convertMode", convertMode}};

  u16char portName[kTextCapacity] = {};
  u16char text[kTextCapacity] = {};
  uint16_t portWord = 0;
  if (driver.call.CVT_GetPortSetting(driver.object, ED_CONNECT_SERIAL, portName, &portWord, text)) {
    // The converted text is put through the same check as a settings text from a file, so a result
    // the driver would not accept shows up here.
    const std::string fault = settingsFault(driver, {SettingsKind::kPort, 0, false}, text);
    answer["port"] = {{"name", toUtf8(portName)},
                      {"word", portWord},
                      {"lines", textLines(text)},
                      {"check", fault.empty() ? "accepted" : fault}};
    if (!output.json) {
      writeSettings(output, options.oneLine,
                    "port " + toUtf8(portName) + ", port word " + std::to_string(portWord), text,
                    fault);
    }
  } else {
    output.err << "edhost: " << name << ": CVT_GetPortSetting gave no port settings\n";
    exit = kExitRefused;
  }

  const uint16_t nodes = driver.call.CVT_GetNumOfNodes(driver.object, 0);
  answer["nodes"] = json::array();
  for (unsigned node = 0; node < nodes; ++node) {
    // The buffer is shared by the port, node and warning texts; clearing it keeps an earlier text
    // from being taken for this answer.
    std::memset(text, 0, sizeof text);
    if (!driver.call.CVT_GetNodeSetting(driver.object, static_cast<uint8_t>(node),
                                        ED_CONNECT_SERIAL, convertMode, text)) {
      output.err << "edhost: " << name << ": CVT_GetNodeSetting gave nothing for node " << node
                 << '\n';
      exit = kExitRefused;
      // A refused node gets no entry, so the "node" number in an entry, not its place in the
      // array, tells which node it is.
      continue;
    }
    const std::string fault = settingsFault(driver, {SettingsKind::kNode, 0, false}, text);
    answer["nodes"].push_back({{"node", node},
                               {"lines", textLines(text)},
                               {"check", fault.empty() ? "accepted" : fault}});
    if (!output.json)
      writeSettings(output, options.oneLine, "node " + std::to_string(node), text, fault);
  }

  answer["warnings"] = json::array();
  const uint16_t warnings = driver.call.CVT_GetNumOfWarnings(driver.object);
  for (uint16_t i = 0; i < warnings; ++i) {
    std::memset(text, 0, sizeof text);
    driver.call.CVT_GetWarningMessages(driver.object, i, text);
    answer["warnings"].push_back(toUtf8(text));
    if (!output.json) output.out << toUtf8(text) << '\n';
  }

  answer["addresses"] = json::array();
  for (const std::string& old : oldAddresses) {
    String16 oldText = toText16(old, "old address text " + old);
    // Zero-filled and one longer than the old text, leaving room for the terminator.
    String16 newText(oldText.size() + 1, u'\0');
    uint8_t nodeIndex = 0;
    if (!driver.call.CVT_OldStringToNewString(driver.object, oldText.data(), convertMode,
                                              &nodeIndex, newText.data(), false)) {
      output.err << "edhost: " << old
                 << ": CVT_OldStringToNewString refused the old address text\n";
      exit = kExitRefused;
      continue;
    }
    // Read up to the terminator through c_str(); converting the whole string would carry its zero
    // padding along.
    const std::string converted = toUtf8(newText.c_str());
    answer["addresses"].push_back({{"old", old}, {"node", nodeIndex}, {"text", converted}});
    if (!output.json)
      output.out << old << " -> node " << unsigned{nodeIndex} << ", " << converted << '\n';
  }
  driver.call.CVT_Shutdown(driver.object);
  // Printed once and last, so that standard output holds a single JSON document even when some
  // steps were refused.
  if (output.json) output.out << answer.dump(2) << '\n';
  return exit;
}

int convert(Driver& driver, const Output& output, const ConvertOptions& options,
            const std::string& path) {
  std::vector<std::string> oldAddresses;
  if (!options.addresses.empty()) {
    // Blank lines are skipped, and each remaining line is one address text, taken without
    // trimming. The list is read before the conversion begins.
    for (const std::string& line : fileLines(readInput(options.addresses))) {
      if (!line.empty()) oldAddresses.push_back(line);
    }
  }
  return convertProject(driver, output, options, readInput(path), inputName(path), oldAddresses);
}

}  // namespace edhost
