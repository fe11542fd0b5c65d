// Small helpers shared by the tests: marker-filled outputs, so that
// "untouched", "zeroed" and "written" are told apart, and text conversion
// for readable failure messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "host/EdTypes.h"

namespace test_support {

// A byte pattern no operation writes by chance.
inline constexpr uint8_t kMarker = 0xA5;

template <typename T>
T markerFilled() {
  T value;
  std::memset(static_cast<void*>(&value), kMarker, sizeof value);
  return value;
}

template <typename T>
bool isMarkerFilled(const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  for (std::size_t i = 0; i < sizeof value; ++i) {
    if (bytes[i] != kMarker) return false;
  }
  return true;
}

// ASCII view of a 16-bit text, for messages.
inline std::string narrow(const u16char* text) {
  std::string out;
  if (text == nullptr) return "(null)";
  for (; *text != u'\0'; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

inline std::string narrow(const String16& text) { return narrow(text.c_str()); }

}  // namespace test_support
