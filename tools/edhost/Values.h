// Values of items on the wire: the elements read so far, an item's value
// assembled from them as one unsigned number, the forms it is shown in, and
// the numbers a write takes.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/edhost/Plan.h"
#include "tools/edhost/Wire.h"

namespace edhost {

// The elements read so far, by area and wire address; bits as 0 or 1.
class Elements {
 public:
  void put(WireArea area, uint32_t first, const std::vector<uint16_t>& values) {
    auto& elements = areas_[static_cast<std::size_t>(area)];
    for (std::size_t i = 0; i < values.size(); ++i)
      elements[first + static_cast<uint32_t>(i)] = values[i];
  }
  uint16_t at(WireArea area, uint64_t address) const {
    const auto& elements = areas_[static_cast<std::size_t>(area)];
    const auto found = elements.find(static_cast<uint32_t>(address));
    return found == elements.end() ? 0 : found->second;
  }

 private:
  std::array<std::unordered_map<uint32_t, uint16_t>, kWireAreas> areas_;
};

// How the registers of a value hold its bytes: the word order (DWOdr's, or
// --word-order) and the two bytes of each register exchanged (--byte-swap).
// Together the four orders of 32 bits by their usual names, A the highest
// byte: ABCD high word first, CDAB low word first, BADC and DCBA the same with
// the bytes of each register swapped; quad words and doubles alike.
struct ValueOrder {
  bool highWordFirst = false;
  bool byteSwap = false;
};
inline constexpr const char* kOrderNames[] = {"ABCD", "CDAB", "BADC", "DCBA"};
// The order a name gives; InputError for none of kOrderNames.
ValueOrder orderNamed(const std::string& name);

// The forms a value is shown in (--as, a tag list's "as" column).
inline constexpr const char* kForms[] = {"unsigned", "signed", "hex", "binary", "float"};

// The value of an item as one unsigned number: coil k of a bit run is bit k,
// the words of a register run in the order given.
uint64_t rawValue(const Elements& elements, const WireItem& wire, ValueOrder order);
// The registers of a register span holding `raw`, first register first, in the order given.
std::vector<uint16_t> registersOf(uint64_t raw, uint32_t count, ValueOrder order);
// The elements of a span (not of one register bit) that hold `raw`: its bits, or
// its registers in the order given.
std::vector<uint16_t> spanValues(const WireSpan& span, uint64_t raw, ValueOrder order);

// InputError unless the form suits the width: a float takes 32 or 64 bits, never a bit.
void checkForm(const std::string& as, unsigned bits);
// The value as text in the form asked for (kForms); bits are 0 or 1. A float is the shortest
// text that reads back as the same bits.
std::string shownValue(uint64_t raw, unsigned bits, const std::string& as);
nlohmann::json valueJson(uint64_t raw, unsigned bits, const std::string& as);

// The form a value's text reads as when none is asked for: "hex" for 0x, "float" for a
// fraction, "signed" for a minus, else "unsigned".
std::string typedForm(const std::string& text);
// A value's text in a form of kForms ("": as typedForm tells) that fits the width: unsigned
// decimal, signed decimal, hex or binary digits (their 0x or 0b optional), or for 32 and 64
// bits a decimal number stored as an IEEE 754 float or double. A bit is 0 or 1 in any form
// but float. InputError otherwise.
uint64_t parseValue(const std::string& text, unsigned bits, const std::string& as = "");
// The lowest `bits` bits set.
uint64_t widthMask(unsigned bits);

}  // namespace edhost
