// The four Modbus data areas as the wire sees them, in the order of the
// module's device table. Plain data: every layer of edhost names them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace edhost {

enum class WireArea : uint8_t { kCoil, kDiscreteInput, kInputRegister, kHoldingRegister };
inline constexpr std::size_t kWireAreas = 4;

// Coils and discrete inputs hold single bits; the registers 16-bit words.
constexpr bool holdsBits(WireArea area) {
  return area == WireArea::kCoil || area == WireArea::kDiscreteInput;
}

// The areas as the protocol names them, one element and several.
struct AreaNames {
  const char* one;
  const char* many;
};
inline constexpr AreaNames kAreaNames[kWireAreas] = {{"coil", "coils"},
                                                     {"discrete input", "discrete inputs"},
                                                     {"input register", "input registers"},
                                                     {"holding register", "holding registers"}};
constexpr const AreaNames& areaNames(WireArea area) {
  return kAreaNames[static_cast<std::size_t>(area)];
}

// Wire addresses are 16 bits: every area holds elements 0 to 65535.
inline constexpr uint32_t kAreaElements = 65536;

}  // namespace edhost
