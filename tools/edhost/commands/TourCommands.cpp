// The info command and the tour: every capability of the module walked on
// built-in examples, as the editor would show it.
#include <iomanip>
#include <nlohmann/json.hpp>

#include "tools/edhost/Items.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/commands/Commands.h"

namespace edhost {
namespace {

using nlohmann::json;

// Each entry is at once the key given to the driver, the label in the text output and the member
// name in JSON. Text output follows this order. The longest key has 16 characters and info pads to
// 17, so a longer one needs a wider column there.
constexpr const char* kIdentityKeys[] = {"name",           "dllname",         "id",
                                         "makername",      "vendername",      "version",
                                         "runtimeversion", "attestationkey",  "stringmode",
                                         "deviceitemsize", "systemdeviceinfo"};

// Counted in UTF-16 units, not bytes: it is both the array length and the capacity told to the
// driver.
constexpr uint16_t kValueCapacity = 256;

// A refusal becomes part of the returned text, so one key the driver does not know leaves the rest
// of the listing intact.
std::string property(Driver& driver, const char* key) {
  const String16 key16 = toText16(key, "a key");
  u16char value[kValueCapacity] = {};
  const uint32_t result =
      driver.call.GetProperty(driver.object, key16.c_str(), value, kValueCapacity);
  return result == ED_RESULT_OK ? toUtf8(value)
                                : "(none: " + resultName(result, CodeContext::kArithmetic) + ")";
}

// Asks for the count first, then for each index. If the count is refused the list is empty; an
// index that is refused is skipped, so the result can be shorter than the count.
std::vector<std::string> connectTypes(Driver& driver) {
  std::vector<std::string> names;
  uint32_t count = 0;
  if (driver.call.EnumConnectTypeCount(driver.object, &count, nullptr) != ED_RESULT_OK) {
    return names;
  }
  for (uint32_t i = 0; i < count; ++i) {
    u16char name[kValueCapacity] = {};
    uint32_t type = 0;
    if (driver.call.EnumConnectType(driver.object, i, name, kValueCapacity, &type) ==
        ED_RESULT_OK) {
      names.push_back(toUtf8(name) + " (" + std::to_string(type) + ")");
    }
  }
  return names;
}

// A small project of the older editor generation: two nodes, the second with
// no packed sizes, and an old baud rate (1200 bit/s) that has no counterpart.
constexpr const char* kSampleProject =
    "model=227\n"
    "speed=12\n"
    "retry=3\n"
    "flow=2\n"
    "machine=5\n"
    "data@75=02\n"
    "data@78=11 64 BC AC A0 14\n"
    "data@84=12 00 00 00 00 00\n";

void section(std::ostream& out, const char* title) { out << "\n== " << title << " ==\n"; }

// A default settings text on one line, with the size the driver says it needs.
void writeDefault(Driver& driver, std::ostream& out, const SettingsOptions& options) {
  String16 text;
  if (defaultSettingsText(driver, options, text) != ED_RESULT_OK) {
    out << "(no default text)\n";
    return;
  }
  // The size includes the terminating zero and is in bytes: a text of 20 units gives (20 + 1) * 2
  // = 42.
  out << "default (" << (text.size() + 1) * sizeof(u16char) << " bytes):";
  for (const String16& line : settingsLines(text)) out << ' ' << toUtf8(line);
  out << '\n';
}

// The first or last address of an area in a unit, as text.
std::string limit(Driver& driver, const char* areaWord, const char* unit, bool last) {
  TdaAT_Item area{};
  // Only the device code is filled in; the other fields stay zero.
  area.deviceCode = areaNamed(areaWord).deviceCode;
  TdaAT_Item answer{};
  // Both exports take the same arguments, so one call below serves either end of the area.
  const auto operation = last ? driver.call.GetLastAddress : driver.call.GetFirstAddress;
  std::string text;
  const bool bit = unitCode(unit) == 1;
  // The address is formatted only if the driver returned one. A failure of either step yields "?",
  // which keeps the row of the table complete.
  if (operation(driver.object, 0, &area, &answer, unitCode(unit)) != ED_RESULT_OK ||
      formatAddress(driver, 0, bit, answer, text) != ED_RESULT_OK) {
    return "?";
  }
  return text;
}

}  // namespace

namespace {

// Called by the info command and by the tour, which passes an Output with JSON switched off.
int info(Driver& driver, const Output& output) {
  if (output.json) {
    json answer;
    for (const char* key : kIdentityKeys) answer[key] = property(driver, key);
    answer["connectTypes"] = connectTypes(driver);
    output.out << answer.dump(2) << '\n';
    return kExitOk;
  }
  for (const char* key : kIdentityKeys) {
    // std::left stays in force on the stream, so std::right restores it after the label; setw
    // covers just the one item that follows it.
    output.out << std::left << std::setw(17) << key << std::right << ' ' << property(driver, key)
               << '\n';
  }
  std::string types;
  for (const std::string& type : connectTypes(driver)) types += (types.empty() ? "" : ", ") + type;
  output.out << std::left << std::setw(17) << "connect types" << std::right << ' ' << types << '\n';
  return kExitOk;
}

}  // namespace

namespace {

// Walks the sections in a fixed order. The exit codes of the steps are not looked at, because
// several samples are meant to be refused and the refusal is what is shown.
int tour(Driver& driver, std::ostream& out) {
  // Results and errors share one stream, so each refusal appears right below the question that
  // drew it.
  const Output output{out, out, false};
  out << "A tour of the driver module: the editor's questions put to it through its exports.\n";
  section(out, "identity");
  info(driver, output);

  section(out, "port settings: the default text, its size, a faulty text checked");
  const SettingsOptions port{SettingsKind::kPort, 0, false};
  writeDefault(driver, out, port);
  // The samples use CR LF between lines and no final line end, the form that --raw describes.
  checkSettingsText(driver, output, port, toText16("SIOType=1\r\nSpeed=19200", "a sample"));

  section(out, "node settings: the default text, a faulty text, the summary of the default");
  const SettingsOptions node{SettingsKind::kNode, 0, false};
  writeDefault(driver, out, node);
  checkSettingsText(driver, output, node, toText16("Model=08\r\nRdCoil=2001", "a sample"));
  String16 defaultNode;
  std::string summary;
  // The summary is made from the driver's own default text, not from the faulty sample above.
  defaultSettingsText(driver, node, defaultNode);
  summarizeNode(driver, defaultNode, summary);
  out << "summary: " << summary << '\n';

  section(out, "address texts read as items: word mode, then bit mode");
  // The samples sit at the edges. With registers numbered from 1, 465536 is the last of 65536 and
  // 465537 is one past it. Coil 000017 opens the second group of 16, while 000018 lies inside that
  // group.
  addressParse(driver, output, {}, {"400001", "465536", "300001", "000017", "465537", "000018"});
  const AddressOptions bit{0, true, ""};
  addressParse(driver, output, bit, {"400001,05", "400105", "000018", "400001,16"});

  section(out, "items written back as bit-mode text");
  // The two large items are the ends of their areas: 65535.15 is the last bit of the last
  // register, and coil word 4095 bit 15 is 4095 * 16 + 15 = 65535, the last coil counted from 0.
  for (const char* item : {"hreg:0.5", "hreg:65535.15", "coil:4095.15", "ireg:9"}) {
    out << item << " -> ";
    addressFormat(driver, output, bit, item);
  }

  section(out, "first .. last address of each area, by unit");
  // Each area gets one row with three ranges, and each end of a range is a separate question to
  // the driver.
  for (const char* area : {"coil", "input", "ireg", "hreg"}) {
    out << std::left << std::setw(6) << area << std::right;
    for (const char* unit : {"bit", "word", "qword"}) {
      out << "  " << unit << " " << limit(driver, area, unit, false) << " .. "
          << limit(driver, area, unit, true);
    }
    out << '\n';
  }

  section(out, "stepping and distances");
  // A double word covers two registers, so five of them span 10 register numbers, from 400101 to
  // 400111.
  out << "400101 + 5 double words: ";
  addressStep(driver, output, {0, false, "dword"}, "400101", 5);
  out << "400011,15 + 1 bit: ";
  addressStep(driver, output, {0, false, "bit"}, "400011,15", 1);
  // Two words on from 465535 would be 465537, beyond the last register 465536.
  out << "465535 + 2 words: ";
  addressStep(driver, output, {0, false, "word"}, "465535", 2);
  out << "400111 - 400101 in words: ";
  addressDistance(driver, output, {0, false, "word"}, "400111", "400101");
  // This distance crosses a register boundary: one register on and from bit 15 back to bit 3 makes
  // 16 + 3 - 15 = 4 bits.
  out << "400003,03 - 400002,15 in bits: ";
  addressDistance(driver, output, {0, false, "bit"}, "400003,03", "400002,15");

  section(out, "device maps: coils and holding registers by word, holding registers by bit");
  deviceMap(driver, output, {{0, false, ""}, 0, "0-1", "", {}}, "coil");
  deviceMap(driver, output, {{0, false, ""}, 0, "0-1", "", {}}, "hreg");
  // Differs from the map before it only in the unit, "bit" instead of the empty one.
  deviceMap(driver, output, {{0, false, "bit"}, 0, "0-1", "", {}}, "hreg");

  section(out, "an old project carried over: two nodes, an old baud rate of 1200 bit/s");
  ConvertOptions convertOptions;
  convertOptions.oneLine = true;
  convertProject(
      driver, output, convertOptions, kSampleProject, "the sample project",
      {{1, "", "1_400001", "", ""}, {2, "", "2_000017", "", ""}, {3, "", "12_300001", "", ""}},
      "the sample list");
  // Reached whatever the driver answered on the way.
  return kExitOk;
}

}  // namespace

namespace {

// Writes to std::cout directly instead of using line.output(), so the output settings of the
// command line do not reach the tour.
void addTour(CommandLine& line) {
  auto* command = line.app.add_subcommand("tour", "walk every capability on built-in examples");
  command->callback([&line] { line.run = [](Driver& d) { return tour(d, std::cout); }; });
}

// line is captured by reference so that line.output() is evaluated at run time, after parsing.
void addInfo(CommandLine& line) {
  auto* command = line.app.add_subcommand("info", "identity entries and versions");
  command->callback([&line] { line.run = [&line](Driver& d) { return info(d, line.output()); }; });
}

}  // namespace

void addTourCommands(CommandLine& line) {
  addTour(line);
  addInfo(line);
}

}  // namespace edhost
