// The Modbus side of a device item: its area on the wire, the function codes
// that read and write it, and the zero-based wire address of its elements.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/EdTypes.h"
#include "tools/edhost/Plan.h"

namespace edhost {

// An area as edhost names it, its numbers from the module's device table.
struct WireAreaInfo {
  WireArea area;
  const char* word;       // on the command line: "coil", "input", "ireg", "hreg"
  const char* name;       // in output: "coil", "holding register"
  const char* plural;     // "coils", "holding registers"
  uint16_t deviceCode;    // as its items carry it
  char prefix;            // of its address texts: '0', '1', '3', '4'
  uint8_t readFunction;   // FC01, FC02, FC04, FC03
  uint8_t writeSingle;    // FC05, FC06; 0: read only
  uint8_t writeMultiple;  // FC15, FC16; 0: read only
  bool bits;              // elements are single bits
};

const WireAreaInfo& wireAreaInfo(WireArea area);
// The area of an item's device code; none for a code of no area.
std::optional<WireArea> wireAreaOf(uint16_t deviceCode);
// The area whose word or prefix digit this is; none for any other text.
const WireAreaInfo* wireAreaNamed(std::string_view wordOrPrefix);
// Every area, in the order of their read function codes' table.
std::span<const WireAreaInfo> wireAreas();

// The address text of element `number` (from 1) of an area in word mode: "400962", "000017".
std::string elementText(const WireAreaInfo& area, uint32_t number);

// An access unit as edhost names it.
struct UnitInfo {
  const char* word;    // "dword"
  uint8_t code;        // ED_UNIT_DWORD
  const char* phrase;  // "a double word"
};
std::span<const UnitInfo> units();
// The unit of a code; nullptr for one of no unit edhost takes.
const UnitInfo* unitOf(uint8_t code);
// The bits of one value of a unit: 1, 16, 32 or 64; a word for the area's own unit.
unsigned bitsOfUnit(uint8_t unit);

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
