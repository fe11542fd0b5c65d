// The read planner: the elements a list of tags covers, per Modbus area,
// read in as few requests as the node's limits allow. Plain data in and out,
// so that edhost and the benchmarks share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/edhost/protocol/Areas.h"

namespace edhost {

// The consecutive elements one tag covers: wire addresses first .. first + count - 1.
struct WireSpan {
  WireArea area = WireArea::kHoldingRegister;
  uint32_t first = 0;
  uint32_t count = 1;
};

struct PlanLimits {
  // The most elements one read request may ask for, by area (at least 1).
  std::array<uint32_t, kWireAreas> perRequest{};
  // Runs of needed elements separated by at most this many unused ones may
  // share a request (the fixed gap; the least-time plan decides by cost).
  uint32_t gap = 0;
};

struct ReadRequest {
  WireArea area = WireArea::kHoldingRegister;
  uint32_t first = 0;
  uint32_t count = 0;
  std::vector<std::size_t> tags;  // indexes of the spans it serves, in address order
};

// Why a span cannot be read as one piece.
enum class PlanFault : uint8_t {
  kOverLimit,          // the span alone is more elements than one request of its area reads
  kOverlapsOverLimit,  // it fits, but with the spans it overlaps it is more than one request
  kPastLastAddress,    // it runs past wire address 65535
};

struct PlanRefusal {
  PlanFault fault = PlanFault::kOverLimit;
  // An index of the list: the span too long by itself (kOverLimit), or the
  // first in address order of the piece it forms with the spans it overlaps.
  std::size_t span = 0;
  WireArea area = WireArea::kHoldingRegister;
  uint64_t first = 0;  // that span, or that piece
  uint64_t count = 0;
  uint32_t limit = 0;  // the area's read limit
};

// Each span is read whole by one request, so that a value of several
// elements cannot be torn between two answers. A plan with refusals has no
// requests: its refusals name every piece that cannot be read, by address.
struct ReadPlan {
  std::vector<ReadRequest> requests;  // by area and address
  std::vector<PlanRefusal> refusals;
};

// The requests that read every span, by area and address. Each request stays
// within its area's limit and bridges no hole wider than `gap`; a request
// takes the next span while it fits, so at gap 0 the plan takes the fewest
// requests possible without splitting a span.
ReadPlan planWithGap(const std::vector<WireSpan>& spans, const PlanLimits& limits);

struct LineTiming;

// The sum of the requests' times: one poll cycle of the plan, silences included.
uint64_t planTime(const LineTiming& line, const std::vector<ReadRequest>& requests);

// The plan of the least line time (LineCost.h) under the limits (`gap` is not
// used): each hole is bridged or not by what it costs, exactly; among plans of
// equal time, the one that reads the fewest elements. Linear in the spans
// times the pieces that fit in one request.
ReadPlan planLeastTime(const std::vector<WireSpan>& spans, const PlanLimits& limits,
                       const LineTiming& line);

// What is wrong with a refused piece, in words that follow the tag's name:
// "4 elements in one piece, more than one read request takes (2)".
std::string refusalReason(const PlanRefusal& refusal);

}  // namespace edhost
