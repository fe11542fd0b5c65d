// Vocabulary shared by the address operations of modbus/: the area row and
// the resolved unit of a deviceType.
#pragma once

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

}  // namespace modbus_internal
