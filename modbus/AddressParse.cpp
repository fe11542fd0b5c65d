// Address text to device item: the area prefix, the one-based element number
// and, for a bit of a register, the bit number.
#include <array>
#include <cstddef>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressGrammar.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

using modbus_internal::kBitsPerWord;
using modbus_internal::kHighestBitNo;

namespace {

using address_grammar::isBitSeparator;
using address_grammar::kMaxNumberDigits;

// An unseparated bit address: the register digits, then two bit digits.
constexpr std::size_t kBitDigits = 2;
constexpr std::size_t kMaxUnseparatedLength = kMaxNumberDigits + kBitDigits;

// The row of each prefix digit, kNoDeviceType for the other digits.
constexpr auto kAreaOfDigit = [] {
  std::array<uint8_t, 10> areas{};
  areas.fill(kNoDeviceType);
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const u16char prefix = MODBUS_DeviceTable[deviceType].prefix[0];
    if (prefix < u'0' || prefix > u'9') throw "a prefix that is no digit";
    areas[prefix - u'0'] = deviceType;
  }
  return areas;
}();

// The row whose prefix is this character, or kNoDeviceType (also for the NUL
// that ends a text made of the skipped pair alone).
uint8_t areaOfPrefix(u16char character) {
  return osUTisdigit(character) ? kAreaOfDigit[character - u'0'] : kNoDeviceType;
}

uint32_t digitValue(u16char character) { return static_cast<uint32_t>(character - u'0'); }

// Element numbers 1 to 65536 are inside every area.
bool isElementNumber(uint32_t n) { return n != 0 && n - 1 < kElementsPerArea; }

// The number part after the prefix, read once: its first character whatever
// it is, then digits up to five characters in all, their value as they come.
struct NumberPart {
  uint32_t value;      // meaningful only when firstIsDigit
  std::size_t length;  // 1 to 5
  bool firstIsDigit;
  // The character after them: the NUL, a sixth digit or another.
  u16char next;

  bool ends() const { return next == u'\0'; }
  bool full() const { return osUTisdigit(next); }  // only after five characters
  bool stopped() const { return !ends() && !full(); }
};

NumberPart scanNumber(const u16char* rest) {
  NumberPart part{digitValue(rest[0]), 1, osUTisdigit(rest[0]), u'\0'};
  for (; part.length < kMaxNumberDigits && osUTisdigit(rest[part.length]); ++part.length) {
    part.value = part.value * 10 + digitValue(rest[part.length]);
  }
  part.next = rest[part.length];
  return part;
}

struct Position {
  uint32_t address;
  uint8_t bitNo;
};

// Coils and discrete inputs: the number counts single bits.
uint32_t parseBitArea(bool bitMode, const NumberPart& part, Position& position) {
  if (part.stopped() || !part.firstIsDigit) return ED_RESULT_SYNTAX;
  if (!isElementNumber(part.value)) return ED_RESULT_RANGE;
  if (part.full()) return ED_RESULT_SYNTAX;
  const uint32_t element = part.value - 1;
  position = {element / kBitsPerWord, static_cast<uint8_t>(element % kBitsPerWord)};
  if (!bitMode && position.bitNo != 0) return ED_RESULT_SYNTAX;
  return ED_RESULT_OK;
}

// Input and holding registers named as a whole word.
uint32_t parseRegisterWord(const NumberPart& part, Position& position) {
  if (!part.ends() || !part.firstIsDigit) return ED_RESULT_SYNTAX;
  if (!isElementNumber(part.value)) return ED_RESULT_RANGE;
  position = {part.value - 1, 0};
  return ED_RESULT_OK;
}

// One bit of an input or holding register: register digits, then a bit number
// of one or two digits after a separator, or as the last two of three to seven
// digits. Every malformed text is refused before the range is looked at.
uint32_t parseRegisterBit(const u16char* rest, const NumberPart& part, Position& position) {
  uint32_t registerNumber = 0;
  uint32_t bitNo = 0;
  if (part.stopped()) {
    if (!isBitSeparator(part.next)) return ED_RESULT_SYNTAX;
    const u16char* bitDigits = rest + part.length + 1;
    if (!osUTisdigit(bitDigits[0])) return ED_RESULT_SYNTAX;
    bitNo = digitValue(bitDigits[0]);
    if (bitDigits[1] != u'\0') {
      if (!osUTisdigit(bitDigits[1]) || bitDigits[2] != u'\0') return ED_RESULT_SYNTAX;
      bitNo = bitNo * 10 + digitValue(bitDigits[1]);
    }
    registerNumber = part.value;
  } else {
    uint32_t digits = part.value;
    std::size_t length = part.length;
    for (; length < kMaxUnseparatedLength && osUTisdigit(rest[length]); ++length) {
      digits = digits * 10 + digitValue(rest[length]);
    }
    if (rest[length] != u'\0' || length <= kBitDigits) return ED_RESULT_SYNTAX;
    registerNumber = digits / 100;
    bitNo = digits % 100;
  }
  if (!part.firstIsDigit) return ED_RESULT_SYNTAX;
  if (!isElementNumber(registerNumber)) return ED_RESULT_RANGE;
  if (bitNo > kHighestBitNo) return ED_RESULT_SYNTAX;
  position = {registerNumber - 1, static_cast<uint8_t>(bitNo)};
  return ED_RESULT_OK;
}

}  // namespace

uint32_t CMOD_SIOM::ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text,
                                          TdaAT_Item* item) {
  return MODBUS_ED_StringToDeviceItem(model, bitMode, text, item);
}

// The checks come in a fixed order and the first failure decides the code;
// the item is written only on success.
uint32_t CMOD_SIOM::MODBUS_ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text,
                                                 TdaAT_Item* item) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (text == nullptr || item == nullptr) return ED_RESULT_BAD_PARAM;
  if (text[0] == u'\0') return ED_RESULT_BAD_PARAM;
  // Text[1] is at worst the NUL of a one-character text.
  const u16char* prefix = text[1] == u'_' ? text + 2 : text;
  const uint8_t deviceType = areaOfPrefix(prefix[0]);
  if (deviceType == kNoDeviceType) return ED_RESULT_SYNTAX;
  const u16char* rest = prefix + 1;
  if (rest[0] == u'\0') return ED_RESULT_SYNTAX;

  const NumberPart part = scanNumber(rest);
  Position position{};
  uint32_t result = ED_RESULT_OK;
  if (isBitArea(deviceType)) {
    result = parseBitArea(bitMode, part, position);
  } else if (!bitMode) {
    result = parseRegisterWord(part, position);
  } else {
    result = parseRegisterBit(rest, part, position);
  }
  if (result != ED_RESULT_OK) return result;

  osUTmemset(item, 0, sizeof *item);
  item->deviceCode = MODBUS_DeviceTable[deviceType].deviceCode;
  item->SetAddress(position.address);
  item->header = MODBUS_ComposeHeader(model, deviceType, position.bitNo);
  return ED_RESULT_OK;
}
