// The module's address operations through its exports, and how edhost shows
// their items and refusals: the areas by name, the units, an item's fields.
#include "tools/edhost/Items.h"

#include <cstring>

#include "tools/edhost/AddressRules.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"

namespace edhost {
namespace {

using nlohmann::json;

// Fills from the last digit back, four bits a step, so short values keep their leading zeros and
// bits beyond `digits` digits are dropped: hex(0x1F, 4) gives "001F".
std::string hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  }
  return text;
}

// A device code outside the areas is no error here: its number is shown instead, so describeItem
// and itemJson work for any item.
std::string areaName(uint16_t deviceCode) {
  if (const std::optional<WireArea> area = wireAreaOf(deviceCode)) return wireAreaInfo(*area).name;
  return "no area (device code 0x" + hex(deviceCode, 4) + ")";
}

}  // namespace

// The 8 bytes of an item in their stored order, as 16 hex digits.
std::string itemBytes(const TdaAT_Item& item) {
  // The copy keeps the order in memory, so a field of several bytes appears in the host's byte
  // order here, while describeItem prints the header as a number, highest digit first.
  uint8_t bytes[sizeof item];
  std::memcpy(bytes, &item, sizeof item);
  std::string text;
  for (uint8_t byte : bytes) text += hex(byte, 2);
  return text;
}

// Gives '?' for a device code in no area instead of throwing, unlike areaNamed.
char areaPrefix(uint16_t deviceCode) {
  const std::optional<WireArea> area = wireAreaOf(deviceCode);
  return area ? wireAreaInfo(*area).prefix : '?';
}

const WireAreaInfo& areaNamed(const std::string& wordOrPrefix) {
  if (const WireAreaInfo* area = wireAreaNamed(wordOrPrefix)) return *area;
  throw InputError("unknown area " + shown(wordOrPrefix) +
                   " (coil, input, ireg, hreg or 0, 1, 3, 4)");
}

std::vector<std::string> areaWords() {
  std::vector<std::string> words;
  for (const WireAreaInfo& area : wireAreas()) words.emplace_back(area.word);
  return words;
}

uint8_t unitCode(const std::string& word) {
  for (const UnitInfo& unit : units()) {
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

// The header and the bytes are hex strings; device code, address and bit stay numbers.
json itemJson(const TdaAT_Item& item) {
  return {{"area", areaName(item.deviceCode)},
          {"deviceCode", item.deviceCode},
          {"address", item.address()},
          {"bit", item.header.bitNo()},
          {"header", "0x" + hex(item.header.value, 4)},
          {"bytes", itemBytes(item)}};
}

// Returns the driver's result code as it comes, refusals included, without throwing for them;
// reportTextRefusal and textRefusalJson turn such a code into words.
uint32_t parseAddress(Driver& driver, uint16_t model, bool bit, const std::string& text,
                      TdaAT_Item& item) {
  // Held in a local so that the pointer from c_str() stays valid during the call.
  const String16 text16 = toText16(text, "address text " + shown(text));
  return driver.call.StringToDeviceItem(driver.object, model, text16.c_str(), &item, sizeof item,
                                        bit);
}

// The item is taken by value, so the driver works on a copy and the caller's item can't change.
uint32_t formatAddress(Driver& driver, uint16_t model, bool bit, TdaAT_Item item,
                       std::string& text) {
  // The capacity passed in the call below is this array's length in 16-bit units, not bytes; the
  // two must change together.
  u16char buffer[32] = {};
  const uint32_t result =
      driver.call.DeviceItemToString(driver.object, model, &item, buffer, 32, bit);
  // A refusal empties `text`, so what the caller had in it can't pass for an answer.
  text = result == ED_RESULT_OK ? toUtf8(buffer) : std::string();
  return result;
}

void reportRefusal(const Output& output, const std::string& subject, uint32_t code,
                   CodeContext context) {
  output.err << "edhost: " << subject << ": " << describeResult(code, context) << '\n';
}

// The reason is worked out from the text itself, in the same mode as the refused call, so `text`
// and `bit` must be the ones the driver was given. An empty subject is printed as a pair of quotes
// to keep its place in the line visible.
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

// Here the reason is the general meaning of the code in its context; textRefusalJson instead
// derives it from the text and includes that text.
json refusalJson(uint32_t code, CodeContext context) {
  return {{"result", code},
          {"error", resultName(code, context)},
          {"reason", resultMeaning(code, context)}};
}

}  // namespace edhost
