// The four Modbus data areas of a slave, one constant row each, consulted by
// every address operation of the driver.
#pragma once

#include <cstdint>

#include "host/EdTypes.h"

struct TModbusDeviceType {
  uint32_t maxAddress;           // highest item address of the area
  uint16_t deviceCode;           // device code carried by the area's items
  u16char prefix[2];             // prefix digit of the area's address texts, and a NUL
  uint8_t readFunction;          // Modbus read function code
  uint8_t writeSingleFunction;   // Modbus function code writing one element; 0: none
  uint8_t writeMultipleFunction; // Modbus function code writing several elements; 0: none
  uint8_t nativeUnit;            // unit code of one element (bit or word)
  uint8_t unit;                  // unit code of every item header; the area's own unit
  uint8_t bitAccess;
  uint8_t headerFlag;            // typeFlag of the areas other than holding registers
  uint8_t auxFlag;
  uint8_t systemArea;            // answer of ED_IsSystemDeviceItem
};

// Row indexes (deviceType); kNoDeviceType stands for a code of no area.
inline constexpr uint8_t kCoil = 0;
inline constexpr uint8_t kDiscreteInput = 1;
inline constexpr uint8_t kInputRegister = 2;
inline constexpr uint8_t kHoldingRegister = 3;
inline constexpr uint8_t kNoDeviceType = 4;

// Function codes are those of the Modbus application protocol: read coils 1,
// read discrete inputs 2, read holding registers 3, read input registers 4,
// write single coil 5, write single register 6, write multiple coils 15,
// write multiple registers 16. The bit areas are addressed by 16-bit words
// plus a bit number, hence maxAddress 0x0FFF and unit word (3) for them too.
inline constexpr TModbusDeviceType MODBUS_DeviceTable[4] = {
    {0x0FFF, 0x0080, u"0", 1, 5, 15, 1, 3, 1, 1, 0, 0},
    {0x0FFF, 0x0081, u"1", 2, 0, 0, 1, 3, 1, 0, 0, 0},
    {0xFFFF, 0x0001, u"3", 4, 0, 0, 3, 3, 1, 0, 0, 0},
    {0xFFFF, 0x0000, u"4", 3, 6, 16, 3, 3, 1, 0, 1, 1},
};
