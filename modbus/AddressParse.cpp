// Address text to device item: the area prefix, the one-based element number
// and, for a bit of a register, the bit number.
#include <cstddef>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

using modbus_internal::kBitsPerWord;
using modbus_internal::kHighestBitNo;

namespace {

// Element numbers run from 1 to 65536 in every area.
constexpr uint32_t kElementCount = 65536;
// Digits of the number part that the scan takes at most.
constexpr std::size_t kMaxNumberDigits = 5;
// An unseparated bit address: the register digits, then two bit digits.
constexpr std::size_t kBitDigits = 2;
constexpr std::size_t kMaxUnseparatedLength = kMaxNumberDigits + kBitDigits;

constexpr u16char kBitSeparators[] = {u' ', u',', u'-', u'.', u'/', u':', u';', u'\\'};

bool isBitSeparator(u16char character) {
  for (const u16char separator : kBitSeparators) {
    if (separator == character) return true;
  }
  return false;
}

// The row whose prefix is this character, or kNoDeviceType (also for the NUL
// that ends a text made of the skipped pair alone).
uint8_t areaOfPrefix(u16char character) {
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    if (MODBUS_DeviceTable[deviceType].prefix[0] == character) return deviceType;
  }
  return kNoDeviceType;
}

bool allDigits(const u16char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (!osUTisdigit(text[i])) return false;
  }
  return true;
}

// Value of 1 to 5 digit characters.
uint32_t decimalOf(const u16char* digits, std::size_t length) {
  return osUTgetDecimalFromUnicode(digits, static_cast<uint16_t>(length));
}

// Element numbers 1 to 65536 are inside every area.
bool isElementNumber(uint32_t n) { return n != 0 && n - 1 < kElementCount; }

enum class ScanEnd { End, Stop, Full };

// The number part after the prefix: its first character whatever it is, then
// digits up to five characters in all.
struct NumberScan {
  std::size_t length;
  ScanEnd end;
};

NumberScan scanNumber(const u16char* rest, std::size_t restLength) {
  std::size_t length = 1;
  for (; length < restLength; ++length) {
    if (!osUTisdigit(rest[length])) return {length, ScanEnd::Stop};
    if (length == kMaxNumberDigits) return {length, ScanEnd::Full};
  }
  return {length, ScanEnd::End};
}

struct Position {
  uint32_t address;
  uint8_t bitNo;
};

// Coils and discrete inputs: the number counts single bits.
uint32_t parseBitArea(bool bitMode, const u16char* rest, const NumberScan& scan,
                      Position& position) {
  if (scan.end == ScanEnd::Stop) return ED_RESULT_SYNTAX;
  if (!allDigits(rest, scan.length)) return ED_RESULT_SYNTAX;
  const uint32_t n = decimalOf(rest, scan.length);
  if (!isElementNumber(n)) return ED_RESULT_RANGE;
  if (scan.end == ScanEnd::Full) return ED_RESULT_SYNTAX;
  position = {(n - 1) / kBitsPerWord, static_cast<uint8_t>((n - 1) % kBitsPerWord)};
  if (!bitMode && position.bitNo != 0) return ED_RESULT_SYNTAX;
  return ED_RESULT_OK;
}

// Input and holding registers named as a whole word.
uint32_t parseRegisterWord(const u16char* rest, const NumberScan& scan, Position& position) {
  if (scan.end != ScanEnd::End) return ED_RESULT_SYNTAX;
  if (!allDigits(rest, scan.length)) return ED_RESULT_SYNTAX;
  const uint32_t n = decimalOf(rest, scan.length);
  if (!isElementNumber(n)) return ED_RESULT_RANGE;
  position = {n - 1, 0};
  return ED_RESULT_OK;
}

// One bit of an input or holding register: register digits, then a bit number
// after a separator or as the last two digits.
uint32_t parseRegisterBit(const u16char* rest, std::size_t restLength, const NumberScan& scan,
                          Position& position) {
  const u16char* registerDigits = rest;
  std::size_t registerLength = 0;
  const u16char* bitDigits = nullptr;
  std::size_t bitLength = 0;
  if (scan.end == ScanEnd::Stop) {
    if (!isBitSeparator(rest[scan.length])) return ED_RESULT_SYNTAX;
    bitDigits = rest + scan.length + 1;
    bitLength = restLength - scan.length - 1;
    if (bitLength == 0 || bitLength > kBitDigits) return ED_RESULT_SYNTAX;
    registerLength = scan.length;
  } else {
    if (restLength <= kBitDigits || restLength > kMaxUnseparatedLength) return ED_RESULT_SYNTAX;
    registerLength = restLength - kBitDigits;
    bitDigits = rest + registerLength;
    bitLength = kBitDigits;
  }
  if (!allDigits(bitDigits, bitLength)) return ED_RESULT_SYNTAX;
  const uint32_t bitNo = decimalOf(bitDigits, bitLength);
  if (!allDigits(registerDigits, registerLength)) return ED_RESULT_SYNTAX;
  const uint32_t n = decimalOf(registerDigits, registerLength);
  if (!isElementNumber(n)) return ED_RESULT_RANGE;
  if (bitNo > kHighestBitNo) return ED_RESULT_SYNTAX;
  position = {n - 1, static_cast<uint8_t>(bitNo)};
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
  const std::size_t length = osUTustrlen(text);
  if (length == 0) return ED_RESULT_BAD_PARAM;
  // Text[1] is at worst the NUL of a one-character text.
  const std::size_t start = text[1] == u'_' ? 2 : 0;
  const uint8_t deviceType = areaOfPrefix(text[start]);
  if (deviceType == kNoDeviceType) return ED_RESULT_SYNTAX;
  const u16char* rest = text + start + 1;
  const std::size_t restLength = length - start - 1;
  if (restLength == 0) return ED_RESULT_SYNTAX;

  const NumberScan scan = scanNumber(rest, restLength);
  Position position{};
  uint32_t result = ED_RESULT_OK;
  if (isBitArea(deviceType)) {
    result = parseBitArea(bitMode, rest, scan, position);
  } else if (!bitMode) {
    result = parseRegisterWord(rest, scan, position);
  } else {
    result = parseRegisterBit(rest, restLength, scan, position);
  }
  if (result != ED_RESULT_OK) return result;

  osUTmemset(item, 0, sizeof *item);
  item->deviceCode = MODBUS_DeviceTable[deviceType].deviceCode;
  item->SetAddress(position.address);
  item->header = MODBUS_ComposeHeader(model, deviceType, position.bitNo);
  return ED_RESULT_OK;
}
