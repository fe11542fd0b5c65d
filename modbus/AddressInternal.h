// Vocabulary shared by the address operations of modbus/: the unit lookup,
// the device code lookup and header composition.
#pragma once

#include <array>
#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "modbus/DeviceTable.h"

namespace modbus_internal {

inline constexpr uint8_t kBitsPerWord = 16;
inline constexpr uint8_t kHighestBitNo = 15;

// The row of a deviceType that is known to be 0 to 3.
constexpr const TModbusDeviceType& areaRow(uint8_t deviceType) {
  return MODBUS_DeviceTable[deviceType];
}

inline uint8_t resolveUnit(uint8_t accessUnit, uint8_t deviceType) {
  return accessUnit == ED_UNIT_OWN ? areaRow(deviceType).unit : accessUnit;
}

// model bit 2 marks every header, bit 3 the holding registers' typeFlag.
inline constexpr uint16_t kModelFlagBit = 0x4;
inline constexpr uint16_t kModelTypeBit = 0x8;

}  // namespace modbus_internal

// Device code lookup and header composition, the driver's inline members.

namespace modbus_internal {

// The areas' device codes differ only in bits 0 and 7, so those two bits pick
// the row in one lookup and a code with any other bit set is of no area.
inline constexpr uint16_t kDeviceCodeBits = 0x0081;

constexpr uint8_t deviceCodeSlot(uint16_t deviceCode) {
  return static_cast<uint8_t>(((deviceCode >> 6) | deviceCode) & 0x3);
}

inline constexpr std::array<uint8_t, 4> kDeviceTypeOfSlot = [] {
  std::array<uint8_t, 4> types{kNoDeviceType, kNoDeviceType, kNoDeviceType, kNoDeviceType};
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const uint16_t code = MODBUS_DeviceTable[deviceType].deviceCode;
    if ((code & ~kDeviceCodeBits) != 0) throw "a device code outside bits 0 and 7";
    if (types[deviceCodeSlot(code)] != kNoDeviceType) throw "two areas share a slot";
    types[deviceCodeSlot(code)] = deviceType;
  }
  return types;
}();

}  // namespace modbus_internal

inline uint8_t CMOD_SIOM::MODBUS_GetDeviceType(uint16_t deviceCode) {
  if ((deviceCode & ~modbus_internal::kDeviceCodeBits) != 0) return kNoDeviceType;
  return modbus_internal::kDeviceTypeOfSlot[modbus_internal::deviceCodeSlot(deviceCode)];
}

inline uint8_t CMOD_SIOM::GetDeviceType(uint16_t deviceCode) {
  return MODBUS_GetDeviceType(deviceCode);
}

namespace modbus_internal {

// An area's header bits before the model's: its unit, its typeFlag where the
// row gives it, and which typeFlag the model's bit 3 sets (the holding
// registers' only). Composing a header is then a few masks, whatever the area.
struct THeaderBits {
  uint16_t fixed;
  uint16_t typeFlagFromModel;
};

inline constexpr std::array<THeaderBits, kNoDeviceType> kHeaderBits = [] {
  std::array<THeaderBits, kNoDeviceType> bits{};
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const TModbusDeviceType& row = MODBUS_DeviceTable[deviceType];
    TdaAT_Header header{0};
    header.SetUnit(row.unit);
    if (deviceType == kHoldingRegisterRow) {
      bits[deviceType].typeFlagFromModel = TdaAT_Header::kTypeFlag;
    } else {
      header.SetTypeFlag(row.headerFlag != 0);
    }
    bits[deviceType].fixed = header.value;
  }
  return bits;
}();

// Model bits 2 and 3 moved onto the modelFlag and typeFlag bits.
static_assert(kModelFlagBit << 9 == TdaAT_Header::kModelFlag);
static_assert(kModelTypeBit << 3 == TdaAT_Header::kTypeFlag);

}  // namespace modbus_internal

inline TdaAT_Header CMOD_SIOM::MODBUS_ComposeHeader(uint16_t model, uint8_t deviceType,
                                                    uint8_t bitNo) {
  using namespace modbus_internal;
  const THeaderBits& bits = kHeaderBits[deviceType];
  TdaAT_Header header{bits.fixed};
  header.value |= static_cast<uint16_t>(((model & kModelFlagBit) << 9) |
                                        ((model << 3) & bits.typeFlagFromModel));
  header.SetBitNo(bitNo);
  return header;
}
