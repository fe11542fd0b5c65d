// Vocabulary shared by the address operations of modbus/: the area row of a
// deviceType, and the driver's inline device code lookups.
#pragma once

#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "modbus/DeviceTable.h"

namespace modbus_internal {

inline constexpr uint8_t kBitsPerWord = unitBits(ED_UNIT_WORD);
inline constexpr uint8_t kHighestBitNo = 15;

// The row of a deviceType that is known to be 0 to 3.
constexpr const TModbusDeviceType& areaRow(uint8_t deviceType) {
  return MODBUS_DeviceTable[deviceType];
}

}  // namespace modbus_internal

// The driver's device code lookup and header composition, inline: every
// address hook calls them.
inline uint8_t CMOD_SIOM::MODBUS_GetDeviceType(uint16_t deviceCode) {
  return deviceTypeOf(deviceCode);
}

inline uint8_t CMOD_SIOM::GetDeviceType(uint16_t deviceCode) {
  return MODBUS_GetDeviceType(deviceCode);
}

inline TdaAT_Header CMOD_SIOM::MODBUS_ComposeHeader(uint16_t model, uint8_t deviceType,
                                                    uint8_t bitNo) {
  return composeHeader(kHeaderBits[deviceType], model, bitNo);
}
