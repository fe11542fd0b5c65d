// The rules of address texts read step by step: prefix digit, element number
// of 1 to 5 digits, and in bit mode on a register the bit number 00 to 15.
#include "tools/edhost/AddressRules.h"

#include <string_view>

#include "modbus/AddressGrammar.h"
#include "modbus/DeviceTable.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"

namespace edhost {
namespace {

using address_grammar::isBitSeparator;
// Also the number of the last element, since element numbers count from 1.
constexpr uint32_t kElements = kElementsPerArea;
constexpr std::size_t kMaxDigits = address_grammar::kMaxNumberDigits;

// One verdict of this reading: a result code and the sentence that explains it. ED_RESULT_OK goes
// with an empty reason, which addressTextReason takes as nothing to say.
struct Diagnosis {
  uint32_t code;
  std::string reason;
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// True for an empty text too, so a caller that must have digits checks for emptiness itself, as
// registerBits does for the bit number.
bool allDigits(std::u16string_view text) {
  for (const char16_t c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

std::string quoted(std::u16string_view text) { return "\"" + shown(toUtf8(String16(text))) + "\""; }

// The value of up to 7 digits.
uint32_t valueOf(std::u16string_view digits) {
  // The callers run allDigits first, because another character would add a meaningless amount
  // here. Five digits give at most 99999, well within 32 bits.
  uint32_t value = 0;
  for (const char16_t c : digits) value = value * 10 + static_cast<uint32_t>(c - u'0');
  return value;
}

// "400001" for element 1 of the holding registers: prefix and five digits.
std::string notADigit(std::u16string_view where) {
  // Names the leftmost offender, so callers may pass a longer piece than the one that failed.
  for (const char16_t c : where) {
    if (!isDigit(c)) {
      return quoted(std::u16string_view(&c, 1)) +
             " is not a digit: the element number is 1 to 5 digits";
    }
  }
  return "a character is not a digit";
}

// The element number's own rules: 1 to 65536.
bool outOfRange(const WireAreaInfo& area, uint32_t n, Diagnosis& diagnosis) {
  // Fills the diagnosis only when it returns true. Leading zeros do not matter, as the value is
  // tested and not the text: "00000" and "0" both end here.
  if (n == 0) {
    diagnosis = {ED_RESULT_RANGE, std::string("element number 0: ") + area.plural +
                                      " count from 1, the first is " + elementText(area, 1)};
    return true;
  }
  // Five digits can write up to 99999, so the digit count alone does not keep a number inside the
  // area.
  if (n > kElements) {
    diagnosis = {ED_RESULT_RANGE, "element number " + std::to_string(n) +
                                      " lies beyond the area's last element, " +
                                      elementText(area, kElements)};
    return true;
  }
  return false;
}

// A separator that ends the text, as a trailing blank does.
bool endsInSeparator(std::u16string_view number, std::u16string_view rest) {
  // The number is the front part of rest, so one character more means that only the stopping
  // character follows. For rest "00001." the sizes are 5 and 6. The size test also ensures that
  // rest is not empty before back() is read.
  return number.size() + 1 == rest.size() && isBitSeparator(rest.back());
}

Diagnosis endingSeparator(std::u16string_view rest) {
  return {ED_RESULT_SYNTAX, "the text ends in the separator " +
                                quoted(rest.substr(rest.size() - 1)) + ", with nothing after it"};
}

// Judges a number in an area of single bits. Here stopped means that a character other than a
// digit ended the number early, and full that a further digit follows the longest number allowed.
Diagnosis bitArea(const WireAreaInfo& area, std::u16string_view number, bool stopped, bool full,
                  std::u16string_view rest, bool bitMode) {
  if (stopped) {
    const char16_t stop = rest[number.size()];
    if (endsInSeparator(number, rest)) return endingSeparator(rest);
    if (isBitSeparator(stop)) {
      return {ED_RESULT_SYNTAX, std::string("a bit part on ") + area.plural +
                                    ": their element number names the bit itself"};
    }
    // The stopping character is included in the piece. If the number's first character is already
    // wrong, as in "x1y", that one is named instead of the later one.
    return {ED_RESULT_SYNTAX, notADigit(rest.substr(0, number.size() + 1))};
  }
  if (!allDigits(number)) return {ED_RESULT_SYNTAX, notADigit(number)};
  const uint32_t n = valueOf(number);
  Diagnosis diagnosis;
  // Range comes before the surplus digit, and this order decides the code: rest "000001" has the
  // number "00000" and gives ED_RESULT_RANGE here, while registerWords gives ED_RESULT_SYNTAX for
  // the same digits.
  if (outOfRange(area, n, diagnosis)) return diagnosis;
  if (full) return {ED_RESULT_SYNTAX, "a digit too many: the element number is 1 to 5 digits"};
  // Word mode accepts only the first bit of a 16-element group. For n = 20, 19 % 16 is 3, so the
  // text is refused and start becomes 19 / 16 * 16 + 1 = 17; the neighbours named are 17 and 33.
  if (!bitMode && (n - 1) % 16 != 0) {
    const uint32_t start = (n - 1) / 16 * 16 + 1;
    std::string around = elementText(area, start);
    // In the last group start is 65521 and the next start would be 65537, beyond the area, so only
    // one neighbour is named.
    if (start + 16 <= kElements) around += " and " + elementText(area, start + 16);
    return {ED_RESULT_SYNTAX, std::string("in word mode a number of ") + area.plural +
                                  " starts a 16-element word (1, 17, 33 ... 65521; here " + around +
                                  "); --bit reads it as a single bit"};
  }
  return {ED_RESULT_OK, ""};
}

Diagnosis registerWords(const WireAreaInfo& area, std::u16string_view number, bool stopped,
                        bool full, std::u16string_view rest) {
  if (stopped) {
    const char16_t stop = rest[number.size()];
    if (endsInSeparator(number, rest)) return endingSeparator(rest);
    // Only a separator after proper digits counts as an attempted bit part. With a wrong first
    // character the text falls through to notADigit, which names that character.
    if (isBitSeparator(stop) && allDigits(number)) {
      return {ED_RESULT_SYNTAX, "a bit part in word mode: --bit reads it as a bit of the register"};
    }
    return {ED_RESULT_SYNTAX, notADigit(rest.substr(0, number.size() + 1))};
  }
  // Tested before the digits and the range, so a text that is too long is called too long whatever
  // its value.
  if (full) {
    return {ED_RESULT_SYNTAX,
            "a digit too many: in word mode the element number is 1 to 5 digits (in bit mode "
            "the last two name the bit: --bit)"};
  }
  if (!allDigits(number)) return {ED_RESULT_SYNTAX, notADigit(number)};
  Diagnosis diagnosis;
  if (outOfRange(area, valueOf(number), diagnosis)) return diagnosis;
  return {ED_RESULT_OK, ""};
}

// Splits the text into register and bit number, either at a separator or by taking the last two
// digits. It has no full parameter because a sixth or seventh digit is normal here: rest "0000105"
// is register 00001, bit 05.
Diagnosis registerBits(const WireAreaInfo& area, std::u16string_view number, bool stopped,
                       std::u16string_view rest) {
  std::u16string_view registerDigits = number;
  std::u16string_view bitDigits;
  bool separated = false;
  if (stopped) {
    const char16_t stop = rest[number.size()];
    if (!isBitSeparator(stop)) {
      return {ED_RESULT_SYNTAX, quoted(rest.substr(number.size(), 1)) +
                                    " is neither a digit nor a separator before the bit number "
                                    "(space , - . / : ; \\)"};
    }
    bitDigits = rest.substr(number.size() + 1);
    if (bitDigits.empty())
      return {ED_RESULT_SYNTAX, "the bit number after the separator is missing"};
    // A stray character ("400001,,05") is the fault to name, not the length it adds.
    if (!allDigits(bitDigits)) {
      return {ED_RESULT_SYNTAX, "the bit number " + quoted(bitDigits) + " is not a number"};
    }
    if (bitDigits.size() > 2) {
      return {ED_RESULT_SYNTAX, "the bit part " + quoted(bitDigits) + " is more than 2 digits"};
    }
    separated = true;
  } else {
    // Seven is five register digits plus two bit digits; with two or fewer nothing would be left
    // for the register.
    if (rest.size() <= 2 || rest.size() > 7) {
      return {ED_RESULT_SYNTAX,
              "without a separator a bit address takes 3 to 7 digits after the prefix, the last "
              "two the bit number 00 to 15; this one has " +
                  counted(rest.size(), "character")};
    }
    registerDigits = rest.substr(0, rest.size() - 2);
    bitDigits = rest.substr(rest.size() - 2);
  }
  // Needed for the form without a separator, where diagnose has looked at no more than the first
  // six characters: in "000010x" the bit part "0x" is first examined here.
  if (!allDigits(bitDigits)) {
    return {ED_RESULT_SYNTAX, "the bit number " + quoted(bitDigits) + " is not a number"};
  }
  if (!allDigits(registerDigits)) return {ED_RESULT_SYNTAX, notADigit(registerDigits)};
  const uint32_t n = valueOf(registerDigits);
  Diagnosis diagnosis;
  if (outOfRange(area, n, diagnosis)) {
    // Explains a surprise of bit mode: rest "00005" looks like element 5 but splits into register
    // "000" and bit "05", so the register number is 0.
    if (!separated) {
      diagnosis.reason += "; without a separator the last two digits are the bit number, so " +
                          quoted(registerDigits) + " is the register";
    }
    return diagnosis;
  }
  if (valueOf(bitDigits) > 15) {
    return {ED_RESULT_SYNTAX, "bit number " + toUtf8(String16(bitDigits)) +
                                  (separated ? "" : " (the last two digits)") +
                                  " is outside 00 to 15"};
  }
  return {ED_RESULT_OK, ""};
}

// Finds the area from the prefix, measures the number and hands both to the function for that kind
// of area and mode. The first rule broken gives the verdict.
Diagnosis diagnose(std::u16string_view text, bool bitMode) {
  if (text.empty()) return {ED_RESULT_BAD_PARAM, "the address text is empty"};
  // An underscore in second place makes the reading skip the first two characters, so "x_400001"
  // is read as "400001". The text "x_" has nothing left after the pair and is refused below.
  const std::size_t start = text.size() > 1 && text[1] == u'_' ? 2 : 0;
  if (start >= text.size()) {
    return {ED_RESULT_SYNTAX, "no prefix digit follows the skipped pair " + quoted(text)};
  }
  const WireAreaInfo* area = nullptr;
  for (const WireAreaInfo& rule : wireAreas()) {
    if (static_cast<char16_t>(rule.prefix) == text[start]) area = &rule;
  }
  if (area == nullptr) {
    return {ED_RESULT_SYNTAX, "the prefix " + quoted(text.substr(start, 1)) +
                                  " is not 0, 1, 3 or 4 (coil, discrete input, input register, "
                                  "holding register)"};
  }
  const std::u16string_view rest = text.substr(start + 1);
  if (rest.empty())
    return {ED_RESULT_SYNTAX, "a digit is missing: no element number follows the prefix"};
  // The number: its first character whatever it is, then digits up to five in all.
  std::size_t length = 1;
  while (length < rest.size() && length < kMaxDigits && isDigit(rest[length])) ++length;
  // At most one of the two flags is set. Rest "0001.5" gives number "0001" and stopped; "000011"
  // gives "00001" and full; "00001" sets neither.
  const bool stopped = length < rest.size() && !isDigit(rest[length]);
  const bool full = length < rest.size() && !stopped;
  const std::u16string_view number = rest.substr(0, length);
  if (area->bits) return bitArea(*area, number, stopped, full, rest, bitMode);
  if (!bitMode) return registerWords(*area, number, stopped, full, rest);
  return registerBits(*area, number, stopped, rest);
}

}  // namespace

std::string addressTextReason(const String16& text, bool bitMode, uint32_t code) {
  const Diagnosis diagnosis = diagnose(text, bitMode);
  // The codes must agree, or the sentence would explain a different refusal from the one the
  // driver gave. An empty reason also falls back to the general meaning.
  if (diagnosis.code == code && !diagnosis.reason.empty()) return diagnosis.reason;
  return resultMeaning(code, CodeContext::kAddressText);
}

}  // namespace edhost
