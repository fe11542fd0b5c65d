// The RTU line's timing rules: the character time of a line setting and the
// silence of 3.5 characters that ends a frame, fixed at 1.75 ms above 19200
// bit/s (Modbus over Serial Line V1.02, 2.5.1.1). The master, the slave and
// the planner all keep the same silence.
#pragma once

#include <chrono>
#include <cstdint>

namespace edhost::protocol {

// The bits of one character: start bit, data bits, parity bit, stop bits.
uint32_t characterBits(int dataBits, char parity, int stopBits);
// `bits` on the line at `baud`, in nanoseconds, to the nearest.
uint64_t lineNs(uint64_t bits, uint32_t baud);
// The silence that ends a frame, in nanoseconds, rounded up so that it is never short.
uint64_t frameSilenceNs(uint32_t characterBits, uint32_t baud);

// The same in whole microseconds, rounded up, for the waits of the line.
std::chrono::microseconds characterTime(int dataBits, char parity, int stopBits, int baud);
std::chrono::microseconds frameSilence(int dataBits, char parity, int stopBits, int baud);

}  // namespace edhost::protocol
