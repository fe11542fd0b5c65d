// The wire view of device items.
#include "tools/edhost/Wire.h"

#include <algorithm>

#include "modbus/DeviceTable.h"
#include "tools/edhost/protocol/Functions.h"

namespace edhost {
namespace {

// edhost's word for a row of the module's device table; the numbers are the module's, the
// names the protocol's.
constexpr WireAreaInfo areaOfRow(WireArea area, uint8_t row, const char* word) {
  // Evaluated while the table below is compiled, so a row index outside the device table stops the
  // build instead of reading past its end.
  const TModbusDeviceType& entry = MODBUS_DeviceTable[row];
  return {area,
          word,
          areaNames(area).one,
          areaNames(area).many,
          entry.deviceCode,
          static_cast<char>(entry.prefix[0]),
          entry.readFunction,
          entry.writeSingleFunction,
          entry.writeMultipleFunction,
          isBitArea(row)};
}

// wireAreaInfo indexes this table by the enumerator's value, so the rows must stand in WireArea's
// order. wireAreaNamed and wireAreaOf search it and would not notice a swap.
constexpr WireAreaInfo kAreaTable[] = {
    areaOfRow(WireArea::kCoil, kCoilRow, "coil"),
    areaOfRow(WireArea::kDiscreteInput, kDiscreteInputRow, "input"),
    areaOfRow(WireArea::kInputRegister, kInputRegisterRow, "ireg"),
    areaOfRow(WireArea::kHoldingRegister, kHoldingRegisterRow, "hreg"),
};

constexpr UnitInfo kUnits[] = {{"bit", ED_UNIT_BIT, "a bit"},
                               {"word", ED_UNIT_WORD, "a word"},
                               {"dword", ED_UNIT_DWORD, "a double word"},
                               {"qword", ED_UNIT_QWORD, "a quad word"}};

}  // namespace

const WireAreaInfo* wireAreaNamed(std::string_view wordOrPrefix) {
  for (const WireAreaInfo& info : kAreaTable) {
    // The prefix is a single char without a terminator, hence the view of length 1. Both "hreg"
    // and "4" find the holding registers; an empty text finds nothing.
    if (wordOrPrefix == info.word || wordOrPrefix == std::string_view(&info.prefix, 1)) {
      return &info;
    }
  }
  return nullptr;
}

std::span<const WireAreaInfo> wireAreas() { return kAreaTable; }

std::string elementText(const WireAreaInfo& area, uint32_t number) {
  const std::string digits = std::to_string(number);
  // Pads to five digits after the prefix: 17 in the coils becomes "0" + "000" + "17". The min
  // keeps the unsigned subtraction from wrapping when the number has more than five digits.
  return area.prefix + std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits;
}

std::span<const UnitInfo> units() { return kUnits; }

const UnitInfo* unitOf(uint8_t code) {
  for (const UnitInfo& unit : kUnits) {
    if (unit.code == code) return &unit;
  }
  return nullptr;
}

unsigned bitsOfUnit(uint8_t unit) {
  const unsigned bits = unitBits(unit);
  // A code without a width counts as a word, so wireItem never works out a count of zero from it.
  return bits != 0 ? bits : unitBits(ED_UNIT_WORD);
}

const WireAreaInfo& wireAreaInfo(WireArea area) {
  return kAreaTable[static_cast<std::size_t>(area)];
}

std::optional<WireArea> wireAreaOf(uint16_t deviceCode) {
  for (const WireAreaInfo& info : kAreaTable) {
    if (info.deviceCode == deviceCode) return info.area;
  }
  return std::nullopt;
}

unsigned WireItem::bits() const {
  if (registerBit) return 1;
  // A register bit has to return before this: its span counts one whole register, which would give
  // 16 here.
  return wireAreaInfo(span.area).bits ? span.count : span.count * 16;
}

WireItem wireItem(const TdaAT_Item& item, WireArea area, uint8_t unit) {
  const unsigned bits = bitsOfUnit(unit == ED_UNIT_OWN ? ED_UNIT_WORD : unit);
  WireItem wire;
  wire.span.area = area;
  if (wireAreaInfo(area).bits) {
    // Bit areas are addressed by word and bit: word 2, bit 5 is element 2 x 16 + 5 = 37, and a
    // double word from there covers 37 to 68.
    wire.span.first = item.address() * 16 + item.header.bitNo();
    wire.span.count = bits;
    return wire;
  }
  wire.span.first = item.address();
  // 32 bits take two registers and 64 take four. One bit still occupies a whole register on the
  // wire, where 1 / 16 would give a count of 0.
  wire.span.count = bits == 1 ? 1 : bits / 16;
  if (bits == 1) wire.registerBit = static_cast<uint8_t>(item.header.bitNo());
  return wire;
}

std::string describeWire(const TdaAT_Item& item) {
  const std::optional<WireArea> area = wireAreaOf(item.deviceCode);
  if (!area) return "no Modbus area";
  const WireAreaInfo& info = wireAreaInfo(*area);
  // Bit 0 goes unmentioned, because an item of a whole register and one of its bit 0 both carry 0
  // and cannot be told apart here.
  const bool registerBit = !info.bits && item.header.bitNo() != 0;
  const WireItem wire = wireItem(item, *area, ED_UNIT_BIT);
  std::string text = std::string(info.name) + " " + std::to_string(wire.span.first);
  if (registerBit) text += " bit " + std::to_string(item.header.bitNo());
  text += ", read " + protocol::functionName(info.readFunction);
  if (info.writeSingle == 0) return text + ", read only";
  return text + ", write " + protocol::functionName(info.writeSingle) + "/" +
         protocol::functionName(info.writeMultiple);
}

nlohmann::json wireJson(const TdaAT_Item& item) {
  const std::optional<WireArea> area = wireAreaOf(item.deviceCode);
  if (!area) return nullptr;
  const WireAreaInfo& info = wireAreaInfo(*area);
  const WireItem wire = wireItem(item, *area, ED_UNIT_BIT);
  nlohmann::json answer = {{"area", info.name},
                           {"address", wire.span.first},
                           {"read", info.readFunction},
                           {"write", nlohmann::json::array()}};
  if (!info.bits && item.header.bitNo() != 0) answer["bit"] = item.header.bitNo();
  // A read-only area keeps the empty array set above, so "write" is an array in either case.
  if (info.writeSingle != 0) answer["write"] = {info.writeSingle, info.writeMultiple};
  return answer;
}

}  // namespace edhost
