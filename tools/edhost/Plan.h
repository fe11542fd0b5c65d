// The read planner: the elements a list of tags covers, per Modbus area,
// read in as few requests as the node's limits allow. Plain data in and out,
// so that edhost and the benchmarks share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace edhost {

// The four Modbus areas in the order of their read function codes' table.
enum class WireArea : uint8_t { kCoil, kDiscreteInput, kInputRegister, kHoldingRegister };
constexpr std::size_t kWireAreas = 4;

// The consecutive elements one tag covers: wire addresses first .. first + count - 1.
struct WireSpan {
  WireArea area = WireArea::kHoldingRegister;
  uint32_t first = 0;
  uint32_t count = 1;
};

struct PlanLimits {
  // The most elements one read request may ask for, by area (at least 1).
  std::array<uint32_t, kWireAreas> perRequest{};
  // Runs of needed elements separated by at most this many unused ones may share a request.
  uint32_t gap = 0;
};

struct ReadRequest {
  WireArea area = WireArea::kHoldingRegister;
  uint32_t first = 0;
  uint32_t count = 0;
  std::vector<std::size_t> tags;  // indexes of the spans it serves, in address order
};

// The requests that read every span, by area and address. Each request stays
// within its area's limit and reads no element more than `gap` away from a
// needed one; at gap 0 a run of consecutive needed elements of length L takes
// ceil(L / limit) requests, the fewest possible.
std::vector<ReadRequest> planReads(const std::vector<WireSpan>& spans, const PlanLimits& limits);

// The fewest requests any plan at gap 0 needs: per area, the sum over runs of
// consecutive needed elements of ceil(run length / limit).
std::size_t fewestReads(const std::vector<WireSpan>& spans, const PlanLimits& limits);

}  // namespace edhost
