// Vocabulary shared by the address operations of modbus/: the model limit and
// the access unit codes the host passes.
#pragma once

#include <cstdint>

#include "modbus/DeviceTable.h"

namespace modbus_internal {

// model is a 4-bit value; 16 and above are refused.
inline constexpr uint16_t kModelLimit = 16;

// accessUnit codes. 0 stands for the area's own unit (the row's unit column).
inline constexpr uint8_t kUnitAreaOwn = 0;
inline constexpr uint8_t kUnitBit = 1;
inline constexpr uint8_t kUnitByte = 2;
inline constexpr uint8_t kUnitWord = 3;
inline constexpr uint8_t kUnitDoubleWord = 4;
inline constexpr uint8_t kUnitQuadWord = 5;

inline constexpr uint8_t kBitsPerWord = 16;
inline constexpr uint8_t kHighestBitNo = 15;

// The row of a deviceType that is known to be 0 to 3.
inline const TModbusDeviceType& areaRow(uint8_t deviceType) {
  return MODBUS_DeviceTable[deviceType];
}

inline uint8_t resolveUnit(uint8_t accessUnit, uint8_t deviceType) {
  return accessUnit == kUnitAreaOwn ? areaRow(deviceType).unit : accessUnit;
}

}  // namespace modbus_internal
