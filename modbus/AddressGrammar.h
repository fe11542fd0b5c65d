// The address text's grammar where a host program reading the texts needs it
// too: the separators a bit number may follow and the element number's
// digits. constexpr and self-contained.
#pragma once

#include <cstddef>

#include "host/EdTypes.h"

namespace address_grammar {

// A bit address names the bit after one of these, or by the number's last two digits.
inline constexpr u16char kBitSeparators[] = {u' ', u',', u'-', u'.', u'/', u':', u';', u'\\'};

constexpr bool isBitSeparator(u16char character) {
  for (const u16char separator : kBitSeparators) {
    if (separator == character) return true;
  }
  return false;
}

// The element number after the prefix digit: 1 to 5 digits.
inline constexpr std::size_t kMaxNumberDigits = 5;

}  // namespace address_grammar
