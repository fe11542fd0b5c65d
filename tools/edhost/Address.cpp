// The address commands: parse, format, first and last, step, distance, and
// the check of a file of address texts.
#include "tools/edhost/Address.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "modbus/DeviceTable.h"
#include "tools/edhost/AddressRules.h"
#include "tools/edhost/Commands.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"

namespace edhost {
namespace {

using nlohmann::json;

// Searched in both directions: areaNamed goes from a word or prefix to its row, areaName and
// areaPrefix from a device code. The searches stop at the first match, so words, prefixes and
// codes must each stay distinct. The message in areaNamed spells the words and prefixes out by
// hand and has to follow a change here.
constexpr Area kAreas[] = {
    {"coil", '0', "coil", kCoilCode},
    {"input", '1', "discrete input", kDiscreteInputCode},
    {"ireg", '3', "input register", kInputRegisterCode},
    {"hreg", '4', "holding register", kHoldingRegisterCode},
};

struct Unit {
  const char* word;
  uint8_t code;
};
// The unit words a command accepts, with the code handed to the driver. The message in unitCode
// repeats the words by hand, so a new row needs a change there too.
constexpr Unit kUnits[] = {{"bit", ED_UNIT_BIT},
                           {"word", ED_UNIT_WORD},
                           {"dword", ED_UNIT_DWORD},
                           {"qword", ED_UNIT_QWORD}};

// Fills the text from the right, one digit for each four bits, padded with zeros: hex(0xA, 4)
// gives "000A". Higher digits that don't fit are dropped, so hex(0x123, 2) gives "23"; `digits`
// must suit the widest value passed.
std::string hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  }
  return text;
}

// A code outside the table is described rather than refused, because an item built from raw bytes
// can carry any device code.
std::string areaName(uint16_t deviceCode) {
  for (const Area& area : kAreas) {
    if (area.deviceCode == deviceCode) return area.name;
  }
  return "no area (device code 0x" + hex(deviceCode, 4) + ")";
}

// The 8 bytes of an item in their stored order, as 16 hex digits.
std::string itemBytes(const TdaAT_Item& item) {
  // Copied rather than read through a cast pointer, so the text shows the fields as they lie in
  // memory, in the machine's byte order. itemFromBytes reverses this.
  uint8_t bytes[sizeof item];
  std::memcpy(bytes, &item, sizeof item);
  std::string text;
  for (uint8_t byte : bytes) text += hex(byte, 2);
  return text;
}

// A whole decimal number, or hexadecimal after 0x, no larger than `max`.
bool parseNumber(std::string_view text, uint64_t max, uint64_t& value) {
  // The prefix is removed by hand because from_chars does not take 0x itself, even in base 16. A
  // leading zero alone changes nothing: "010" is ten.
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // An empty text and a bare "0x" fail, as do signs, spaces and trailing characters: "12a" stops
  // before its end. A number above `max` has already been stored in `value` when this returns
  // false, so callers must not use it then.
  return !text.empty() && error == std::errc() && stop == end && value <= max;
}

const char* const kItemForms = "16 hex digits (the stored bytes) or AREA:ADDRESS[.BIT]";

// The 8 stored bytes from 16 hex digits.
TdaAT_Item itemFromBytes(const std::string& argument) {
  uint8_t bytes[sizeof(TdaAT_Item)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    uint64_t byte = 0;
    // The length is tested before substr, which would throw its own exception past the end of a
    // short argument. The added "0x" makes each pair hexadecimal, so "10" is 16. An argument that
    // itself begins with 0x is refused: with its 16 digits it is 18 characters long.
    if (argument.size() != 2 * sizeof bytes ||
        !parseNumber("0x" + argument.substr(2 * i, 2), 0xFF, byte)) {
      throw InputError("item " + shown(argument) + " is neither " + kItemForms);
    }
    bytes[i] = static_cast<uint8_t>(byte);
  }
  TdaAT_Item item;
  std::memcpy(&item, bytes, sizeof item);
  return item;
}

// AREA:ADDRESS[.BIT]: the area's device code and the header the driver
// composes for it (left 0 where it refuses the model), then the fields.
TdaAT_Item itemFromFields(Driver& driver, uint16_t model, const std::string& argument) {
  // The caller has made sure there is a colon. Only the first one splits the argument; a second
  // would land in the fields and fail as a number.
  const std::size_t colon = argument.find(':');
  const Area& area = areaNamed(argument.substr(0, colon));
  const std::string fields = argument.substr(colon + 1);
  // With no dot, `dot` is npos: the address takes the whole of `fields` and the bit stays 0.
  // "hreg:100.5" gives address 100, bit 5; "4:0x10" gives address 16 in the same area. A dot with
  // nothing after it is refused.
  const std::size_t dot = fields.find('.');
  uint64_t address = 0;
  uint64_t bitNo = 0;
  if (!parseNumber(fields.substr(0, dot), UINT32_MAX, address) ||
      (dot != std::string::npos && !parseNumber(fields.substr(dot + 1), 63, bitNo))) {
    throw InputError("item " + shown(argument) +
                     ": ADDRESS must be a number below 2^32 and BIT a number below 64");
  }
  TdaAT_Item item{};
  item.deviceCode = area.deviceCode;
  // The driver gets the whole header to write, so the bit number, which is kept inside the header,
  // is set after this call; the other way round it could be overwritten.
  driver.object->ED_GetDeviceItemHeader(model, area.deviceCode, &item.header);
  item.SetAddress(static_cast<uint32_t>(address));
  item.header.SetBitNo(static_cast<uint8_t>(bitNo));
  return item;
}

// A colon decides the form, since hex digits never contain one.
TdaAT_Item itemArgument(Driver& driver, uint16_t model, const std::string& argument) {
  if (argument.find(':') == std::string::npos) return itemFromBytes(argument);
  return itemFromFields(driver, model, argument);
}

// The item as address text in the unit's mode, then what it holds.
void writeItem(Driver& driver, const Output& output, const AddressOptions& options,
               const TdaAT_Item& item) {
  std::string text;
  // Either the option or the bit unit selects bit mode, the same rule addressStep and
  // addressDistance use to parse.
  const bool bit = options.bit || unitCode(options.unit) == ED_UNIT_BIT;
  // A refusal to format is not passed on: the item is still printed with a placeholder text, and
  // the calling command succeeds.
  if (formatAddress(driver, options.model, bit, item, text) != ED_RESULT_OK) text = "(no text)";
  if (output.json) {
    output.out << json{{"result", 0}, {"text", text}, {"item", itemJson(item)}}.dump(2) << '\n';
    return;
  }
  output.out << text << ": " << describeItem(item) << '\n';
}

// Returns the exit code so that a command can report and leave in one statement. JSON goes to the
// normal output, plain text to the error stream.
int writeRefusal(const Output& output, const std::string& subject, uint32_t code,
                 CodeContext context) {
  if (output.json) {
    json answer = refusalJson(code, context);
    answer["subject"] = subject;
    output.out << answer.dump(2) << '\n';
  } else {
    reportRefusal(output, subject, code, context);
  }
  return kExitRefused;
}

// Like writeRefusal, but for an address text: the reason is worked out from the text itself and
// the mode it was parsed in, so `bit` must be the value given to parseAddress.
int writeTextRefusal(const Output& output, const std::string& text, bool bit, uint32_t code) {
  if (output.json) {
    output.out << textRefusalJson(text, bit, code).dump(2) << '\n';
  } else {
    reportTextRefusal(output, shown(text), text, bit, code);
  }
  return kExitRefused;
}

}  // namespace

// Answers '?' for a code outside the table, where areaNamed throws for an unknown word.
char areaPrefix(uint16_t deviceCode) {
  for (const Area& area : kAreas) {
    if (area.deviceCode == deviceCode) return area.prefix;
  }
  return '?';
}

// The match is exact, including case, and an empty word matches nothing, so ":5" ends in the
// error. The returned row belongs to the static table and stays valid for the whole run.
const Area& areaNamed(const std::string& wordOrPrefix) {
  for (const Area& area : kAreas) {
    if (wordOrPrefix == area.word || wordOrPrefix == std::string(1, area.prefix)) return area;
  }
  throw InputError("unknown area " + shown(wordOrPrefix) +
                   " (coil, input, ireg, hreg or 0, 1, 3, 4)");
}

std::vector<std::string> areaWords() {
  std::vector<std::string> words;
  for (const Area& area : kAreas) words.emplace_back(area.word);
  return words;
}

// An empty word means that no unit was named, and gives 0, which the commands pass on to the
// driver. Any other unknown word throws.
uint8_t unitCode(const std::string& word) {
  for (const Unit& unit : kUnits) {
    if (word == unit.word) return unit.code;
  }
  if (word.empty()) return 0;
  throw InputError("unknown unit " + shown(word) + " (bit, word, dword, qword)");
}

std::string describeItem(const TdaAT_Item& item) {
  return areaName(item.deviceCode) + ", address " + std::to_string(item.address()) + ", bit " +
         std::to_string(item.header.bitNo()) + ", header 0x" + hex(item.header.value, 4) +
         ", item " + itemBytes(item);
}

// The header is written as text to keep its four hex digits, while the device code stays a plain
// number. "bytes" can be given back to the format command as an item.
json itemJson(const TdaAT_Item& item) {
  return {{"area", areaName(item.deviceCode)},
          {"deviceCode", item.deviceCode},
          {"address", item.address()},
          {"bit", item.header.bitNo()},
          {"header", "0x" + hex(item.header.value, 4)},
          {"bytes", itemBytes(item)}};
}

uint32_t parseAddress(Driver& driver, uint16_t model, bool bit, const std::string& text,
                      TdaAT_Item& item) {
  // Kept in a named variable so that the pointer from c_str() stays valid during the driver's
  // call.
  const String16 text16 = toText16(text, "address text " + shown(text));
  return driver.call.StringToDeviceItem(driver.object, model, text16.c_str(), &item, sizeof item,
                                        bit);
}

// `item` is taken by value because the driver wants a pointer it could write through; the caller's
// item stays as it was. `text` is emptied on failure, which addressParse relies on.
uint32_t formatAddress(Driver& driver, uint16_t model, bool bit, TdaAT_Item item,
                       std::string& text) {
  // The size passed to the driver below is counted in UTF-16 units and must match this array.
  u16char buffer[32] = {};
  const uint32_t result =
      driver.call.DeviceItemToString(driver.object, model, &item, buffer, 32, bit);
  text = result == ED_RESULT_OK ? toUtf8(buffer) : std::string();
  return result;
}

void reportRefusal(const Output& output, const std::string& subject, uint32_t code,
                   CodeContext context) {
  output.err << "edhost: " << subject << ": " << describeResult(code, context) << '\n';
}

// `subject` is what the user sees and may include a file and line; `text` is the bare address the
// reason is drawn from. An empty subject is printed as two quotes so the message still shows
// something.
void reportTextRefusal(const Output& output, const std::string& subject, const std::string& text,
                       bool bit, uint32_t code) {
  output.err << "edhost: " << (subject.empty() ? "\"\"" : subject) << ": "
             << resultName(code, CodeContext::kAddressText) << ": "
             << addressTextReason(toText16(text, "address text"), bit, code) << '\n';
}

json textRefusalJson(const std::string& text, bool bit, uint32_t code) {
  return {{"result", code},
          {"error", resultName(code, CodeContext::kAddressText)},
          {"reason", addressTextReason(toText16(text, "address text"), bit, code)},
          {"text", text}};
}

json refusalJson(uint32_t code, CodeContext context) {
  return {{"result", code},
          {"error", resultName(code, context)},
          {"reason", resultMeaning(code, context)}};
}

// A refused text does not stop the run: the others are still answered, and one refusal is enough
// to make the exit code kExitRefused. JSON answers are gathered in the order of the texts and
// printed as one array at the end.
int addressParse(Driver& driver, const Output& output, const AddressOptions& options,
                 const std::vector<std::string>& texts) {
  int exit = kExitOk;
  json answers = json::array();
  for (const std::string& text : texts) {
    TdaAT_Item item{};
    const uint32_t result = parseAddress(driver, options.model, options.bit, text, item);
    if (result != ED_RESULT_OK) {
      exit = kExitRefused;
      if (output.json) {
        answers.push_back(textRefusalJson(text, options.bit, result));
      } else {
        reportTextRefusal(output, shown(text), text, options.bit, result);
      }
      continue;
    }
    // The text the driver writes for the item, where it differs from the one typed.
    std::string canonical;
    // The result is ignored on purpose of the empty text a failure leaves: the plain output then
    // omits "read as", and the JSON carries an empty "canonical".
    formatAddress(driver, options.model, options.bit, item, canonical);
    if (output.json) {
      answers.push_back({{"result", 0},
                         {"text", text},
                         {"canonical", canonical},
                         {"item", itemJson(item)},
                         {"wire", wireJson(item)}});
      continue;
    }
    output.out << shown(text);
    if (!canonical.empty() && canonical != text) output.out << " read as " << canonical;
    output.out << ": " << describeItem(item) << '\n';
    output.out << "  wire: " << describeWire(item) << '\n';
  }
  if (output.json) output.out << answers.dump(2) << '\n';
  return exit;
}

int addressFormat(Driver& driver, const Output& output, const AddressOptions& options,
                  const std::string& argument) {
  const TdaAT_Item item = itemArgument(driver, options.model, argument);
  std::string text;
  const uint32_t result = formatAddress(driver, options.model, options.bit, item, text);
  // The subject is the item's bytes rather than the argument, so a refusal shows what the driver
  // was really given, including the header it composed.
  if (result != ED_RESULT_OK)
    return writeRefusal(output, "item " + itemBytes(item), result, CodeContext::kItem);
  if (output.json) {
    output.out << json{{"result", 0}, {"text", text}, {"item", itemJson(item)}}.dump(2) << '\n';
  } else {
    output.out << text << '\n';
  }
  return kExitOk;
}

int addressFirstLast(Driver& driver, const Output& output, const AddressOptions& options, bool last,
                     const std::string& areaWord) {
  // Only the device code is filled in; the rest of the item handed to the driver stays zero.
  TdaAT_Item area{};
  area.deviceCode = areaNamed(areaWord).deviceCode;
  TdaAT_Item answer{};
  const auto operation = last ? driver.call.GetLastAddress : driver.call.GetFirstAddress;
  const uint32_t result =
      operation(driver.object, options.model, &area, &answer, unitCode(options.unit));
  if (result != ED_RESULT_OK) {
    return writeRefusal(output, std::string(last ? "last" : "first") + " " + areaWord, result,
                        CodeContext::kArithmetic);
  }
  writeItem(driver, output, options, answer);
  return kExitOk;
}

int addressStep(Driver& driver, const Output& output, const AddressOptions& options,
                const std::string& text, int32_t offset) {
  const uint8_t unit = unitCode(options.unit);
  // The bit unit implies bit mode, so the start address is parsed as a bit even without the
  // option.
  const bool bit = options.bit || unit == ED_UNIT_BIT;
  TdaAT_Item item{};
  uint32_t result = parseAddress(driver, options.model, bit, text, item);
  if (result != ED_RESULT_OK) return writeTextRefusal(output, text, bit, result);
  // The step is written to a separate item, so the parsed start is not the driver's output buffer.
  // `offset` is signed, and a negative one is passed on unchanged.
  TdaAT_Item stepped{};
  result = driver.call.GetDeviceItemFromOffset(driver.object, options.model, &item, offset,
                                               &stepped, sizeof stepped, unit);
  if (result != ED_RESULT_OK) {
    return writeRefusal(output, shown(text) + " stepped by " + std::to_string(offset), result,
                        CodeContext::kArithmetic);
  }
  writeItem(driver, output, options, stepped);
  return kExitOk;
}

int addressDistance(Driver& driver, const Output& output, const AddressOptions& options,
                    const std::string& text1, const std::string& text2) {
  const uint8_t unit = unitCode(options.unit);
  const bool bit = options.bit || unit == ED_UNIT_BIT;
  TdaAT_Item items[2] = {};
  const std::string* texts[2] = {&text1, &text2};
  // Stops at the first refused text: when both are bad, only the first is reported.
  for (int i = 0; i < 2; ++i) {
    const uint32_t result = parseAddress(driver, options.model, bit, *texts[i], items[i]);
    if (result != ED_RESULT_OK) {
      return writeTextRefusal(output, *texts[i], bit, result);
    }
  }
  // Starts at 0 so that a refusal which sets no distance adds nothing to the message below; a
  // refusal that leaves 3 here adds "(3 words apart)".
  int64_t difference = 0;
  const uint32_t result = driver.call.CompareDeviceItem(driver.object, options.model, &items[0],
                                                        &items[1], &difference, unit);
  if (result != ED_RESULT_OK) {
    std::string subject = "distance of " + shown(text1) + " from " + shown(text2);
    // A distance that is no whole number of units still tells how many words it spans.
    if (difference != 0) subject += " (" + std::to_string(difference) + " words apart)";
    return writeRefusal(output, subject, result, CodeContext::kArithmetic);
  }
  if (output.json) {
    output.out << json{{"result", 0}, {"distance", difference}}.dump(2) << '\n';
  } else {
    output.out << difference << '\n';
  }
  return kExitOk;
}

int tagsCheck(Driver& driver, const Output& output, const TagsOptions& options,
              const std::string& path) {
  const std::string name = inputName(path);
  // Must outlive `spans` and stay unchanged, since a span leads back to its tag by pointer for the
  // line numbers reported below.
  const std::vector<Tag> tags = readTagList(path, options.list);
  // Created as an array so that a list with no refusals prints [] and not null.
  json refused = json::array();
  std::vector<TagSpan> spans;
  std::size_t bad = 0;
  // By reference, so each span is tied to the element in `tags` and not to a copy that ends with
  // the loop step. Only accepted tags yield a span, so a refused one can't take part in an
  // overlap.
  for (const Tag& tag : tags) {
    TagSpan span{};
    const uint32_t result = tagSpan(driver, options.address.model, options.address.bit, tag, span);
    if (result == ED_RESULT_OK) {
      spans.push_back(span);
      continue;
    }
    ++bad;
    // The mode is settled for each tag, and the reason has to be worked out in that same mode.
    const bool bit = tagBitMode(options.address.bit, tag);
    if (output.json) {
      json entry = textRefusalJson(tag.address, bit, result);
      entry["line"] = tag.line;
      refused.push_back(entry);
    } else {
      reportTextRefusal(output, name + ":" + std::to_string(tag.line) + ": " + shown(tag.address),
                        tag.address, bit, result);
    }
  }
  // Needs the finished list: the pairs point to spans, so nothing may be added to `spans` from
  // here on.
  const auto overlapping = overlaps(spans);
  json conflicts = json::array();
  for (const auto& [a, b] : overlapping) {
    if (output.json) {
      conflicts.push_back(
          {{"lines", {a->tag->line, b->tag->line}}, {"reason", describeOverlap(*a, *b)}});
    } else {
      output.err << "edhost: " << name << ": " << describeOverlap(*a, *b) << '\n';
    }
  }
  // An overlap fails the check just as a refused address does, even when the driver accepted every
  // text.
  const bool faulty = bad != 0 || !overlapping.empty();
  if (output.json) {
    output.out << json{{"file", name},
                       {"checked", tags.size()},
                       {"refused", refused},
                       {"overlaps", conflicts}}
                      .dump(2)
               << '\n';
  } else if (tags.empty()) {
    // An empty list is no fault and exits with kExitOk.
    output.out << name << ": no address texts\n";
  } else if (!faulty) {
    output.out << name << ": " << counted(tags.size(), "address text") << ", all accepted\n";
  } else {
    output.err << "edhost: " << name << ": ";
    // Reached only when something is wrong, so at least one of the two counts is printed; the
    // comma appears only between both.
    if (bad != 0) output.err << bad << " of " << counted(tags.size(), "address text") << " refused";
    if (bad != 0 && !overlapping.empty()) output.err << ", ";
    if (!overlapping.empty()) output.err << counted(overlapping.size(), "overlap");
    output.err << '\n';
  }
  return faulty ? kExitRefused : kExitOk;
}

}  // namespace edhost
