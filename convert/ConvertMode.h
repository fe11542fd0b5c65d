// The convertMode value that the conversion operations receive: below 16,
// bit 0 selecting the node-numbered old form.
#pragma once

#include <cstdint>

namespace convert_mode {

inline constexpr uint16_t kLimit = 16;
inline constexpr uint16_t kNodeNumbered = 0x0001;

constexpr bool isValid(uint16_t convertMode) { return convertMode < kLimit; }
constexpr bool isNodeNumbered(uint16_t convertMode) { return (convertMode & kNodeNumbered) != 0; }

}  // namespace convert_mode
