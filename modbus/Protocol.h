// Limits of the Modbus protocol that the node keys' request sizes and slave
// address follow; constexpr and self-contained, for any host program too.
#pragma once

#include <cstdint>

namespace modbus_protocol {

// Elements one request may carry (Modbus Application Protocol V1.1b3, 6.1 to
// 6.4, 6.11 and 6.12): the counts that fit a frame of 256 bytes.
inline constexpr int32_t kMaxReadBits = 2000;       // read coils (1), read discrete inputs (2)
inline constexpr int32_t kMaxReadRegisters = 125;   // read holding (3) or input (4) registers
inline constexpr int32_t kMaxWriteCoils = 1968;     // write multiple coils (15)
inline constexpr int32_t kMaxWriteRegisters = 123;  // write multiple registers (16)

// Slave addresses on a serial line (Modbus over Serial Line V1.02, 2.2): 0 is
// the broadcast, 248 to 255 are reserved.
inline constexpr int32_t kFirstSlaveAddress = 1;
inline constexpr int32_t kLastSlaveAddress = 247;

}  // namespace modbus_protocol
