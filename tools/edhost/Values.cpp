// Values of items on the wire: assembled from the elements read, shown in the
// form asked for, and parsed for a write.
#include "tools/edhost/Values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"

namespace edhost {

using nlohmann::json;

namespace {

// Holds each value as an unsigned 64-bit number whose bits above the item's width are 0, and
// converts to and from that form. On a read, rawValue assembles it from the elements, and
// shownValue or valueJson interprets it. On a write, parseValue makes it from text and spanValues
// splits it into elements. Both directions share swapped and wordPosition, so a value written and
// read in the same ValueOrder comes back unchanged. Call checkForm before showing a float, as the
// display code does not check the width.
int64_t signedValue(uint64_t raw, unsigned bits) {
  // Sign extension: 0xFFFE at 16 bits has bit 15 set, so the upper 48 bits are filled and the
  // result is -2. At 64 bits the cast alone is enough.
  if (bits < 64 && (raw >> (bits - 1)) & 1u) return static_cast<int64_t>(raw | ~widthMask(bits));
  return static_cast<int64_t>(raw);
}

template <class Number>
std::string shortest(Number number) {
  char text[64];
  // Without a precision, to_chars gives the fewest digits that read back to the same Number, so
  // the argument's type decides the text.
  const auto end = std::to_chars(text, text + sizeof text, number).ptr;
  return std::string(text, end);
}

double floatValue(uint64_t raw, unsigned bits) {
  if (bits == 32) {
    const auto word = static_cast<uint32_t>(raw);
    float number = 0;
    std::memcpy(&number, &word, sizeof number);
    return number;
  }
  double number = 0;
  std::memcpy(&number, &raw, sizeof number);
  return number;
}

}  // namespace

// A shift by 64 is undefined, hence the separate case; 16 gives 0xFFFF.
uint64_t widthMask(unsigned bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

ValueOrder orderNamed(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kOrderNames); ++i) {
    // The index encodes the order: even means high word first, 2 and up means swapped bytes. CDAB
    // at 1 gives false, false; BADC at 2 gives true, true. Reordering kOrderNames would change the
    // meanings.
    if (name == kOrderNames[i]) return {i % 2 == 0, i >= 2};
  }
  throw InputError("the order \"" + name + "\" is none of ABCD, CDAB, BADC, DCBA");
}

namespace {

uint16_t swapped(uint16_t word, bool swap) {
  return swap ? static_cast<uint16_t>((word << 8) | (word >> 8)) : word;
}

// Where register k of a span of `count` sits in the value, in words from the lowest.
uint32_t wordPosition(uint32_t k, uint32_t count, ValueOrder order) {
  // With two registers and the high word first, register 0 sits at word 1 and register 1 at word
  // 0.
  return order.highWordFirst ? count - 1 - k : k;
}

}  // namespace

uint64_t rawValue(const Elements& elements, const WireItem& wire, ValueOrder order) {
  const WireSpan& span = wire.span;
  if (wire.registerBit)
    return (unsigned{elements.at(span.area, span.first)} >> *wire.registerBit) & 1u;
  const bool bits = wireAreaInfo(span.area).bits;
  uint64_t value = 0;
  for (uint32_t k = 0; k < span.count; ++k) {
    const uint16_t element = elements.at(span.area, uint64_t{span.first} + k);
    if (bits) {
      value |= uint64_t{element} << k;
    } else {
      // Registers 0x1234 and 0x5678 give 0x12345678 as ABCD, 0x56781234 as CDAB, 0x34127856 as
      // BADC and 0x78563412 as DCBA. The shift stays below 64 for up to four registers.
      value |= uint64_t{swapped(element, order.byteSwap)}
               << (16 * wordPosition(k, span.count, order));
    }
  }
  return value;
}

std::vector<uint16_t> registersOf(uint64_t raw, uint32_t count, ValueOrder order) {
  std::vector<uint16_t> words(count);
  for (uint32_t k = 0; k < count; ++k) {
    // Undoes rawValue: the shift brings the register's word to the bottom, the cast cuts off the
    // rest, and swapping twice restores the bytes. 0x12345678 as CDAB gives 0x5678, then 0x1234.
    words[k] =
        swapped(static_cast<uint16_t>(raw >> (16 * wordPosition(k, count, order))), order.byteSwap);
  }
  return words;
}

std::vector<uint16_t> spanValues(const WireSpan& span, uint64_t raw, ValueOrder order) {
  if (!wireAreaInfo(span.area).bits) return registersOf(raw, span.count, order);
  std::vector<uint16_t> elements(span.count);
  for (uint32_t k = 0; k < span.count; ++k) elements[k] = static_cast<uint16_t>((raw >> k) & 1u);
  return elements;
}

void checkForm(const std::string& as, unsigned bits) {
  // A bit shown or written as a float would be one bit of nothing: refused as a word is.
  if (as == "float" && bits != 32 && bits != 64) {
    throw InputError("--as float needs a double word or a quad word (--unit dword or qword)");
  }
}

std::string shownValue(uint64_t raw, unsigned bits, const std::string& as) {
  if (bits == 1 || as == "unsigned") return std::to_string(raw);
  if (as == "signed") return std::to_string(signedValue(raw, bits));
  if (as == "float") {
    // Narrowing back to float gives the digits a float needs: 0.1 instead of 0.10000000149011612.
    return bits == 32 ? shortest(static_cast<float>(floatValue(raw, bits)))
                      : shortest(floatValue(raw, bits));
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Every form not handled above, apart from binary, comes out as hex.
  const unsigned digitBits = as == "binary" ? 1 : 4;
  std::string text(bits / digitBits, '0');
  // Digits are filled from the right and leading zeros stay, so the text shows the width: 0x2A in
  // a word is 0x002A.
  for (std::size_t i = text.size(); i-- > 0; raw >>= digitBits) {
    text[i] = kDigits[raw & widthMask(digitBits)];
  }
  return (digitBits == 1 ? "0b" : "0x") + text;
}

json valueJson(uint64_t raw, unsigned bits, const std::string& as) {
  if (bits == 1 || as == "unsigned") return raw;
  if (as == "signed") return signedValue(raw, bits);
  // JSON holds doubles: a float goes as the double its shortest text names, so that JSON
  // shows 0.1 where the text does, not 0.10000000149011612.
  if (as == "float" && bits == 32) {
    const std::string text = shownValue(raw, bits, as);
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
  }
  if (as == "float") return floatValue(raw, bits);
  return shownValue(raw, bits, as);
}

namespace {

// A decimal fraction as a float or a double; InputError when it has no such form.
uint64_t parseFloat(const std::string& text, unsigned bits, const std::string& why) {
  if (bits != 32 && bits != 64) throw InputError(shown(text) + why);
  double number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc::result_out_of_range && stop == text.data() + text.size()) {
    throw InputError(shown(text) + " does not fit a " + (bits == 32 ? "float" : "double") +
                     ": beyond its range");
  }
  if (error != std::errc() || stop != text.data() + text.size())
    throw InputError(shown(text) + why);
  if (bits == 64) return std::bit_cast<uint64_t>(number);
  // A value a float cannot hold would be written as infinity or as 0.
  float single = static_cast<float>(number);
  // Read as a float itself where it can: through a double it could round twice.
  std::from_chars(text.data(), text.data() + text.size(), single);
  if (std::isinf(single)) {
    throw InputError(shown(text) + " does not fit a float: its largest is " +
                     shortest(std::numeric_limits<float>::max()));
  }
  if (single == 0 && number != 0) {
    throw InputError(shown(text) +
                     " does not fit a float: it would be written as 0 (its smallest is " +
                     shortest(std::numeric_limits<float>::denorm_min()) + ")");
  }
  return std::bit_cast<uint32_t>(single);
}

uint64_t parseSigned(const std::string& text, unsigned bits, const std::string& why) {
  int64_t number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  const int64_t least = bits >= 64 ? INT64_MIN : -(int64_t{1} << (bits - 1));
  const int64_t most = bits >= 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
  if (error != std::errc() || stop != text.data() + text.size() || number < least ||
      number > most || bits == 1)
    throw InputError(shown(text) + why);
  return static_cast<uint64_t>(number) & widthMask(bits);
}

// Digits of a base, after the base's letter ('x' for "0x" or "0X", 'b' for "0b") when given.
uint64_t parseUnsigned(const std::string& text, unsigned bits, int base, char prefix,
                       const std::string& why) {
  const bool prefixed = prefix != 0 && text.size() >= 2 && text[0] == '0' &&
                        (text[1] == prefix || text[1] == prefix - ('a' - 'A'));
  const char* begin = text.data() + (prefixed ? 2 : 0);
  const char* end = text.data() + text.size();
  uint64_t number = 0;
  const auto [stop, error] = std::from_chars(begin, end, number, base);
  if (begin == end || error != std::errc() || stop != end || number > widthMask(bits))
    throw InputError(shown(text) + why);
  return number;
}

}  // namespace

std::string typedForm(const std::string& text) {
  if (text.starts_with("0x") || text.starts_with("0X")) return "hex";
  if (text.find_first_of(".eE") != std::string::npos) return "float";
  if (text.starts_with("-")) return "signed";
  return "unsigned";
}

uint64_t parseValue(const std::string& text, unsigned bits, const std::string& as) {
  if (text.empty()) throw InputError("the value is empty");
  const std::string form = as.empty() ? typedForm(text) : as;
  // A bit is 0 or 1 whatever the form; the typed forms keep the plain wording.
  const std::string kind = as.empty() || bits == 1 ? "a value"
                           : form == "unsigned"    ? "an unsigned value"
                                                   : "a " + form + " value";
  const std::string why = " is not " + kind + " of " + std::to_string(bits) + " bits";
  if (bits == 1) return parseUnsigned(text, 1, 10, 0, why);
  if (form == "float") return parseFloat(text, bits, why);
  if (form == "signed") return parseSigned(text, bits, why);
  if (form == "hex") return parseUnsigned(text, bits, 16, 'x', why);
  if (form == "binary") return parseUnsigned(text, bits, 2, 'b', why);
  return parseUnsigned(text, bits, 10, 0, why);
}

}  // namespace edhost
