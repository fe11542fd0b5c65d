// Vocabulary shared by the address operations of modbus/: the unit lookup,
// the device code lookup and header composition.
#pragma once

#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "modbus/DeviceTable.h"

namespace modbus_internal {

inline constexpr uint8_t kBitsPerWord = 16;
inline constexpr uint8_t kHighestBitNo = 15;

// The row of a deviceType that is known to be 0 to 3.
inline const TModbusDeviceType& areaRow(uint8_t deviceType) {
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

inline uint8_t CMOD_SIOM::MODBUS_GetDeviceType(uint16_t deviceCode) {
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    if (MODBUS_DeviceTable[deviceType].deviceCode == deviceCode) return deviceType;
  }
  return kNoDeviceType;
}

inline uint8_t CMOD_SIOM::GetDeviceType(uint16_t deviceCode) {
  return MODBUS_GetDeviceType(deviceCode);
}

inline TdaAT_Header CMOD_SIOM::MODBUS_ComposeHeader(uint16_t model, uint8_t deviceType,
                                                    uint8_t bitNo) {
  const TModbusDeviceType& row = modbus_internal::areaRow(deviceType);
  TdaAT_Header header{0};
  header.SetBitNo(bitNo);
  header.SetModelFlag((model & modbus_internal::kModelFlagBit) != 0);
  header.SetUnit(row.unit);
  header.SetTypeFlag(deviceType == kHoldingRegisterRow
                         ? (model & modbus_internal::kModelTypeBit) != 0
                         : row.headerFlag != 0);
  return header;
}
