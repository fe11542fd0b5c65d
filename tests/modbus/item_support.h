// Items of the four Modbus areas built byte for byte, and readable
// descriptions of them, for the address tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/EdTypes.h"
#include "modbus/DeviceTable.h"
#include "tests/cases/cases.h"

namespace item_support {

inline TdaAT_Item makeItem(uint16_t deviceCode, uint32_t address, uint16_t header) {
  TdaAT_Item item{};
  item.header.value = header;
  item.deviceCode = deviceCode;
  item.SetAddress(address);
  return item;
}

// The header the driver composes under model 0 (unit word, typeFlag for
// coils), for a code of no area that of the registers.
inline uint16_t header0(uint16_t deviceCode, uint8_t bitNo) {
  uint16_t header = 0x0300;
  for (const cases::TArea& area : cases::kAreas) {
    if (area.deviceCode == deviceCode) header = area.header0;
  }
  return static_cast<uint16_t>(header | bitNo);
}

inline TdaAT_Item item0(uint16_t deviceCode, uint32_t address, uint8_t bitNo = 0) {
  return makeItem(deviceCode, address, header0(deviceCode, bitNo));
}

inline bool sameBytes(const TdaAT_Item& a, const TdaAT_Item& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string describe(const TdaAT_Item& item) {
  unsigned char bytes[sizeof item];
  std::memcpy(bytes, &item, sizeof item);
  char text[96];
  std::snprintf(text, sizeof text,
                "{code 0x%04X address 0x%08X header 0x%04X bytes %02X%02X%02X%02X%02X%02X%02X%02X}",
                item.deviceCode, item.address(), item.header.value, bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  return text;
}

}  // namespace item_support
