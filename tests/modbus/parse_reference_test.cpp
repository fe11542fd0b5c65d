// The one-scan address parser against the parser it replaced, which measured
// the text, scanned its number and checked and read the digits again: code,
// device code, address and bitNo must agree for every text, in both modes.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "item_support.h"
#include "modbus/DeviceTable.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::markerFilled;
using test_support::narrow;

namespace {

namespace reference {

constexpr uint8_t kBitsPerWord = 16;
constexpr uint8_t kHighestBitNo = 15;

struct Parsed {
  uint16_t deviceCode;
  uint32_t address;
  uint8_t bitNo;
};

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

uint32_t parse(uint16_t model, bool bitMode, const u16char* text, Parsed& parsed) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (text == nullptr) return ED_RESULT_BAD_PARAM;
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

  parsed = {MODBUS_DeviceTable[deviceType].deviceCode, position.address, position.bitNo};
  return ED_RESULT_OK;
}

}  // namespace reference

// Pieces of address texts: prefixes, digits, separators, the skipped pair,
// letters and the NUL's neighbours, so that every check meets its texts.
String16 randomText(std::mt19937& random) {
  static const std::vector<String16> pieces = {
      u"0", u"1",     u"3",     u"4",    u"2",     u"9",      u"00", u"01", u"5",
      u"6", u"65536", u"65537", u"4095", u"00000", u"15",     u"16", u"99", u",",
      u" ", u"-",     u".",     u"/",    u":",     u";",      u"\\", u"_",  u"x",
      u"+", u"\t",    u"12",    u"123",  u"1234",  u"123456", u"7",  u"8"};
  String16 text;
  const std::size_t count = random() % 7;
  for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
  return text;
}

TEST(ParseReference, AgreesWithTheReplacedParserOnEveryText) {
  CMOD_SIOM driver;
  std::mt19937 random(16);
  for (int i = 0; i < 300000; ++i) {
    const String16 text = randomText(random);
    const uint16_t model = static_cast<uint16_t>(random() % 17);
    for (const bool bitMode : {false, true}) {
      SCOPED_TRACE(narrow(text) + (bitMode ? " bit mode" : " word mode"));
      reference::Parsed want{};
      const uint32_t code = reference::parse(model, bitMode, text.c_str(), want);
      TdaAT_Item got = markerFilled<TdaAT_Item>();
      ASSERT_EQ(driver.ED_StringToDeviceItem(model, bitMode, text.c_str(), &got), code);
      if (code != ED_RESULT_OK) continue;
      TdaAT_Header header{};
      ASSERT_EQ(driver.ED_GetDeviceItemHeader(model, want.deviceCode, &header), ED_RESULT_OK);
      header.SetBitNo(want.bitNo);
      ASSERT_TRUE(sameBytes(got, makeItem(want.deviceCode, want.address, header.value)))
          << describe(got);
    }
  }
}

}  // namespace
