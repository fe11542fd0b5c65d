// The line's character time and frame silence.
#include "tools/edhost/protocol/Timing.h"

#include <algorithm>

namespace edhost::protocol {
namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;
// Above 19200 bit/s the serial line fixes the silence in place of scaling it.
constexpr uint32_t kFixedSilenceAboveBaud = 19200;
constexpr uint64_t kFixedSilenceNs = 1'750'000;

// A baud of 0 or less becomes 1, which keeps the divisions defined.
uint32_t positive(int baud) { return static_cast<uint32_t>(std::max(1, baud)); }

std::chrono::microseconds microsecondsUp(uint64_t ns) {
  // 1,750,000 ns gives 1750 us, and 1,750,001 ns gives 1751.
  return std::chrono::microseconds(static_cast<int64_t>((ns + 999) / 1000));
}

}  // namespace

uint32_t characterBits(int dataBits, char parity, int stopBits) {
  // Any parity other than 'N' adds a bit: 8N1 makes 10 bits, 8E1 makes 11.
  return static_cast<uint32_t>(1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits);
}

uint64_t lineNs(uint64_t bits, uint32_t baud) {
  baud = std::max<uint32_t>(1, baud);
  // Adding half the divisor rounds to nearest: 10 bits at 9600 take 1,041,667 ns.
  return (bits * kNsPerSecond + baud / 2) / baud;
}

uint64_t frameSilenceNs(uint32_t characterBits, uint32_t baud) {
  baud = std::max<uint32_t>(1, baud);
  // Exactly 19200 is still scaled. At 9600, 11-bit characters give 4,010,417 ns.
  if (baud > kFixedSilenceAboveBaud) return kFixedSilenceNs;
  // 3.5 characters: 7 half characters.
  return (7u * uint64_t{characterBits} * kNsPerSecond + 2u * baud - 1) / (2u * uint64_t{baud});
}

std::chrono::microseconds characterTime(int dataBits, char parity, int stopBits, int baud) {
  const uint64_t bits = characterBits(dataBits, parity, stopBits);
  const uint32_t speed = positive(baud);
  // Rounded up twice, to nanoseconds and then microseconds: 10 bits at 9600 give 1042 us.
  return microsecondsUp((bits * kNsPerSecond + speed - 1) / speed);
}

std::chrono::microseconds frameSilence(int dataBits, char parity, int stopBits, int baud) {
  return microsecondsUp(frameSilenceNs(characterBits(dataBits, parity, stopBits), positive(baud)));
}

}  // namespace edhost::protocol
