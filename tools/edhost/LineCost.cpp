// The line's cost of a read request: frame sizes of FC01 to FC04 and the
// RTU timing rules for the character time and the silence between frames.
#include "tools/edhost/LineCost.h"

#include <algorithm>

namespace edhost {
namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;
// Slave address, function, start address (2), count (2), CRC (2).
constexpr uint32_t kReadRequestBytes = 8;
// Slave address, function, byte count, CRC (2), then the data.
constexpr uint32_t kAnswerFrameBytes = 5;
// Above 19200 bit/s the serial line fixes the inter-frame silence instead
// of scaling it with the character time.
constexpr uint32_t kFixedSilenceAboveBaud = 19200;
constexpr uint64_t kFixedSilenceNs = 1'750'000;

bool isBitArea(WireArea area) {
  return area == WireArea::kCoil || area == WireArea::kDiscreteInput;
}

// `bits` line bits in nanoseconds, to the nearest.
uint64_t bitsNs(uint64_t bits, uint32_t baud) { return (bits * kNsPerSecond + baud / 2) / baud; }

}  // namespace

LineTiming lineTiming(const LineSettings& settings) {
  LineTiming line;
  line.baud = std::max<uint32_t>(1, settings.baud);
  line.characterBits =
      1 + settings.dataBits + (settings.parity == 'N' ? 0u : 1u) + settings.stopBits;
  line.characterNs = bitsNs(line.characterBits, line.baud);
  // 3.5 characters: 7 half characters, rounded up so the silence is never short.
  const uint64_t frameGapNs =
      line.baud > kFixedSilenceAboveBaud
          ? kFixedSilenceNs
          : (7u * line.characterBits * kNsPerSecond + 2u * line.baud - 1) / (2u * line.baud);
  line.silenceNs = std::max<uint64_t>(uint64_t{settings.txWaitMs} * 1'000'000, frameGapNs);
  line.turnaroundNs = uint64_t{settings.turnaroundUs} * 1'000;
  return line;
}

RequestCost requestCost(const LineTiming& line, WireArea area, uint32_t count) {
  RequestCost cost;
  cost.bytesOut = kReadRequestBytes;
  const uint64_t dataBytes = isBitArea(area) ? (uint64_t{count} + 7) / 8 : uint64_t{count} * 2;
  cost.bytesIn = static_cast<uint32_t>(kAnswerFrameBytes + dataBytes);
  cost.ns = line.silenceNs + line.turnaroundNs +
            bitsNs(uint64_t{cost.bytesOut + cost.bytesIn} * line.characterBits, line.baud);
  return cost;
}

uint64_t planTime(const LineTiming& line, const std::vector<ReadRequest>& requests) {
  uint64_t total = 0;
  for (const ReadRequest& request : requests) {
    total += requestCost(line, request.area, request.count).ns;
  }
  return total;
}

}  // namespace edhost
