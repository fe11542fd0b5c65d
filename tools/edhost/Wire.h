// The Modbus side of a device item: its area on the wire, the function codes
// that read and write it, and the zero-based wire address of its elements.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/EdTypes.h"
#include "tools/edhost/Plan.h"

namespace edhost {

struct WireAreaInfo {
  WireArea area;
  uint16_t deviceCode;
  const char* name;       // "coil", "holding register"
  uint8_t readFunction;   // FC01, FC02, FC04, FC03
  uint8_t writeSingle;    // FC05, FC06; 0: read only
  uint8_t writeMultiple;  // FC15, FC16; 0: read only
  bool bits;              // elements are single bits
};

const WireAreaInfo& wireAreaInfo(WireArea area);
// The area of an item's device code; none for a code of no area.
std::optional<WireArea> wireAreaOf(uint16_t deviceCode);

// An item read or written in a unit: the elements it covers on the wire and,
// for one bit of a register, the bit.
struct WireItem {
  WireSpan span;
  std::optional<uint8_t> registerBit;
  unsigned bits() const;  // the width of its value: 1, 16, 32 or 64
};

// Unit codes as edhost's --unit gives them: 1 bit, 3 word, 4 dword, 5 qword.
// An item of a bit area is the bit A x 16 + b and the unit's bits from it; an
// item of a register area is register A, its bit b for the bit unit.
WireItem wireItem(const TdaAT_Item& item, WireArea area, uint8_t unit);

// "holding register 0, read FC03, write FC06/FC16", for an item as parsed.
std::string describeWire(const TdaAT_Item& item);
nlohmann::json wireJson(const TdaAT_Item& item);

}  // namespace edhost
