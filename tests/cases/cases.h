// The shared case tables as C++ constants, for the tests and the benchmarks.
#pragma once

#include <cstdint>

namespace cases {

// kDefaultPortText, kDefaultNodeText, and their 16-bit forms with the suffix 16.
#define CASE_DEFAULT_TEXT(name, text)                       \
  inline constexpr const char* kDefault##name##Text = text; \
  inline constexpr const char16_t* kDefault##name##Text16 = u"" text;
#include "tests/cases/default_texts.inc"
#undef CASE_DEFAULT_TEXT

struct TArea {
  const char* name;
  uint16_t deviceCode;
  uint32_t maxAddress;
  char prefix;
  bool bits;         // coils and discrete inputs
  uint16_t header0;  // the header of the area's items under model 0
};

// In table order.
inline constexpr TArea kAreas[] = {
#define CASE_AREA(name, deviceCode, maxAddress, prefix, bits, header0) \
  {#name, deviceCode, maxAddress, prefix, bits, header0},
#include "tests/cases/areas.inc"
#undef CASE_AREA
};

}  // namespace cases
