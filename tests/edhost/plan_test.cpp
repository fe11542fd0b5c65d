// The read planner and the line's cost model on their own: which requests a
// set of tag spans takes, which tags each request serves, which spans cannot
// be read whole, and the least-time plan against an exhaustive search.
#include "tools/edhost/Plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/edhost/LineCost.h"

namespace {

using edhost::LineSettings;
using edhost::LineTiming;
using edhost::PlanFault;
using edhost::PlanLimits;
using edhost::ReadPlan;
using edhost::ReadRequest;
using edhost::WireArea;
using edhost::WireSpan;

// The enum values show up in the expected texts: coils print as 0, input registers as 2 and
// holding registers as 3. Renumbering WireArea would break those strings.
constexpr WireArea kCoil = WireArea::kCoil;
constexpr WireArea kDI = WireArea::kDiscreteInput;
constexpr WireArea kHR = WireArea::kHoldingRegister;
constexpr WireArea kIR = WireArea::kInputRegister;

// "A:first+count[tags]" a request, for short expected plans.
std::string shown(const ReadPlan& plan) {
  std::string text;
  for (const ReadRequest& request : plan.requests) {
    text += std::to_string(static_cast<int>(request.area)) + ":" + std::to_string(request.first) +
            "+" + std::to_string(request.count) + "[";
    // Tags are indexes into the span list, printed in the order the plan holds them. Spans {2,1}
    // and {0,2} must therefore give [1,0], the one at the lower address first.
    for (std::size_t i = 0; i < request.tags.size(); ++i) {
      text += (i == 0 ? "" : ",") + std::to_string(request.tags[i]);
    }
    // Each request and each refusal ends in a space, so every non-empty expected text does too,
    // and a plan with neither gives the empty string.
    text += "] ";
  }
  for (const edhost::PlanRefusal& refusal : plan.refusals) {
    text += "refused " + std::to_string(refusal.span) + ": " + edhost::refusalReason(refusal) + " ";
  }
  return text;
}

// Gives all four areas one limit. planLeastTime is called with the gap left at 0, which does not
// keep it from bridging holes: its cases below still expect nine unneeded registers to be read.
PlanLimits sameLimit(uint32_t limit, uint32_t gap = 0) {
  PlanLimits limits;
  limits.perRequest = {limit, limit, limit, limit};
  limits.gap = gap;
  return limits;
}

struct GapCase {
  const char* name;
  std::vector<WireSpan> spans;
  uint32_t limit;  // every area's
  uint32_t gap;
  std::string plan;
};

// The expected text pins the order of requests as well as their content. In "a gap join takes
// whole spans only", registers 0 to 1 and 3 to 4 would need one request of 5, over the limit of 4.
// The second request then starts at 3, since reading 0 to 3 would cut the double word.
TEST(ReadPlan, RequestsAndTheTagsTheyServe) {
  // clang-format off
  const std::vector<GapCase> cases = {
      {"no tags, no requests", {}, 100, 0, ""},
      {"consecutive registers in one request, in address order", {{kHR, 2, 1}, {kHR, 0, 2}}, 100, 0, "3:0+3[1,0] "},
      {"a hole of one splits at gap 0", {{kHR, 0, 1}, {kHR, 2, 1}}, 100, 0, "3:0+1[0] 3:2+1[1] "},
      {"the gap joins it", {{kHR, 0, 1}, {kHR, 2, 1}}, 100, 1, "3:0+3[0,1] "},
      {"overlapping tags read once", {{kHR, 0, 2}, {kHR, 1, 2}, {kHR, 1, 1}}, 100, 0, "3:0+3[0,1,2] "},
      {"a double word that would cross the limit starts the next request", {{kHR, 0, 2}, {kHR, 2, 2}, {kHR, 4, 1}}, 3, 0,
       "3:0+2[0] 3:2+3[1,2] "},
      {"a gap join takes whole spans only", {{kHR, 0, 2}, {kHR, 3, 2}}, 4, 5, "3:0+2[0] 3:3+2[1] "},
      {"a run cut at the limit between words", {{kHR, 0, 1}, {kHR, 1, 1}, {kHR, 2, 1}}, 2, 0, "3:0+2[0,1] 3:2+1[2] "},
      {"a span exactly the limit", {{kHR, 10, 4}, {kHR, 14, 4}}, 4, 0, "3:10+4[0] 3:14+4[1] "},
      {"areas apart, in area order, even at the same address", {{kHR, 0, 1}, {kIR, 0, 1}, {kCoil, 0, 16}}, 100, 1000,
       "0:0+16[2] 2:0+1[1] 3:0+1[0] "},
      {"limit 1: one register a request", {{kHR, 7, 1}, {kHR, 8, 1}}, 1, 0, "3:7+1[0] 3:8+1[1] "},
      {"the last register of the area", {{kHR, 65534, 2}, {kCoil, 65535, 1}}, 100, 0, "0:65535+1[1] 3:65534+2[0] "},
  };
  // clang-format on
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(edhost::planWithGap(c.spans, sameLimit(c.limit, c.gap))), c.plan);
  }
}

// Spans, every area's limit and the plan expected.
struct PlanCase {
  const char* name;
  // A span's position in this vector is the number that the plan text shows as its tag or refusal.
  std::vector<WireSpan> spans;
  uint32_t limit;
  std::string plan;
};

// One refusal empties the whole plan: in the first case span 0 fits the limit, yet no request is
// expected for it. Overlapping spans count as one piece, so {9,2} and {8,2} need registers 8 to
// 10, three against a limit of 2, though each alone would fit. Such a piece gets a single refusal,
// which is why span 2 of the last case is not named.
TEST(ReadPlan, SpansThatCannotBeReadWholeAreRefusedEachByItsReason) {
  // clang-format off
  const std::vector<PlanCase> cases = {
      {"a quad word over a limit of 2", {{kHR, 0, 1}, {kHR, 5, 4}}, 2,
       "refused 1: 4 elements in one piece, more than one read request takes (2) "},
      {"the longest of overlapping spans is named", {{kIR, 0, 1}, {kIR, 0, 4}}, 3,
       "refused 1: 4 elements in one piece, more than one read request takes (3) "},
      {"double words that overlap into three registers", {{kHR, 9, 2}, {kHR, 8, 2}}, 2,
       "refused 1: with the spans it overlaps 3 elements in one piece from wire address 8, more than one read request takes (2) "},
      {"past the area's last element", {{kCoil, 65535, 2}}, 100, "refused 0: runs past wire address 65535 "},
      {"every refused piece, by area and address", {{kHR, 0, 4}, {kCoil, 0, 16}, {kHR, 1, 1}, {kHR, 10, 4}}, 2,
       "refused 1: 16 elements in one piece, more than one read request takes (2) "
       "refused 0: 4 elements in one piece, more than one read request takes (2) "
       "refused 3: 4 elements in one piece, more than one read request takes (2) "},
  };
  // clang-format on
  const LineTiming line = edhost::lineTiming({});
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(edhost::planWithGap(c.spans, sameLimit(c.limit))), c.plan);
    // Whether a span can be read depends on the limit and the area's end, not on time, so both
    // planners must give the same text.
    EXPECT_EQ(shown(edhost::planLeastTime(c.spans, sameLimit(c.limit), line)), c.plan);
  }
}

// Expected values are whole nanoseconds compared exactly, so a change in how the cost model rounds
// shows up here.
struct CostCase {
  const char* name;
  LineSettings settings;
  WireArea area;
  uint32_t count;
  uint32_t characterBits;
  uint64_t silenceNs;
  uint32_t bytesOut, bytesIn;
  uint64_t ns;
};

// The first case traced: a character is 1 start, 8 data, 1 parity and 1 stop bit, 11 in all. Ten
// registers take 8 bytes out and 5 + 20 back, and 33 characters at 19200 bit/s last 18.90625 ms.
// One silence of 3 ms and the turnaround of 1 ms bring that to 22.90625 ms. Bits are packed eight
// to a byte, so 9 coils need 2 data bytes. A silence that is not a whole nanosecond rounds up, as
// 2'005'209 shows.
TEST(LineCost, BytesAndTimeOfAReadRequest) {
  // clang-format off
  const std::vector<CostCase> cases = {
      {"19200 8E1: TxWait 3 ms is longer than 3.5 characters", {19200, 8, 'E', 1, 3, 1000}, kHR, 10, 11, 3'000'000, 8, 25, 22'906'250},
      {"9600 8E1: 3.5 characters are longer than TxWait", {9600, 8, 'E', 1, 3, 1000}, kCoil, 9, 11, 4'010'417, 8, 7, 22'197'917},
      {"115200 8N1: 1.75 ms above 19200 bit/s", {115200, 8, 'N', 1, 0, 0}, kIR, 125, 10, 1'750'000, 8, 255, 24'579'861},
      {"19200 7O2: still 3.5 characters at 19200", {19200, 7, 'O', 2, 0, 500}, kDI, 16, 11, 2'005'209, 8, 7, 11'098'959},
      {"38400 8N2: 1.75 ms over TxWait 1 ms", {38400, 8, 'N', 2, 1, 1000}, kHR, 1, 11, 1'750'000, 8, 7, 7'046'875},
      {"TxWait 10 ms rules", {19200, 8, 'E', 1, 10, 0}, kCoil, 2000, 11, 10'000'000, 8, 255, 160'677'083},
  };
  // clang-format on
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LineTiming line = edhost::lineTiming(c.settings);
    EXPECT_EQ(line.characterBits, c.characterBits);
    EXPECT_EQ(line.silenceNs, c.silenceNs);
    const edhost::RequestCost cost = edhost::requestCost(line, c.area, c.count);
    EXPECT_EQ(cost.bytesOut, c.bytesOut);
    EXPECT_EQ(cost.bytesIn, c.bytesIn);
    EXPECT_EQ(cost.ns, c.ns);
  }
}

// In the tie case the limit of 6 rules out one request for coils 0 to 9. Pairing 0 with 5 or 5
// with 9 gives two requests of one data byte each, so equal time, but 6 + 1 coils against 1 + 5,
// and the second wins.
TEST(ReadPlan, LeastTimeBridgesAHoleWhenThatSavesTime) {
  // At 19200 8E1, TxWait 3 ms and 1 ms turnaround a request of its own costs
  // 4 ms and 13 characters more: as much as 10 registers (20 bytes) or 21
  // bytes of bits.
  // clang-format off
  const std::vector<PlanCase> cases = {
      {"9 registers bridged", {{kHR, 0, 1}, {kHR, 10, 1}}, 125, "3:0+11[0,1] "},
      {"10 registers not", {{kHR, 0, 1}, {kHR, 11, 1}}, 125, "3:0+1[0] 3:11+1[1] "},
      {"166 coils bridged", {{kCoil, 0, 1}, {kCoil, 167, 1}}, 2000, "0:0+168[0,1] "},
      {"167 coils not", {{kCoil, 0, 1}, {kCoil, 168, 1}}, 2000, "0:0+1[0] 0:168+1[1] "},
      {"not past the limit", {{kHR, 0, 1}, {kHR, 2, 1}}, 2, "3:0+1[0] 3:2+1[1] "},
      {"of two plans of equal time, the one that reads less", {{kCoil, 0, 1}, {kCoil, 5, 1}, {kCoil, 9, 1}}, 6,
       "0:0+1[0] 0:5+5[1,2] "},
      {"a double word is not split to fill a request", {{kHR, 0, 1}, {kHR, 1, 2}, {kHR, 3, 1}}, 2,
       "3:0+1[0] 3:1+2[1] 3:3+1[2] "},
  };
  // clang-format on
  const LineTiming line = edhost::lineTiming({19200, 8, 'E', 1, 3, 1000});
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(edhost::planLeastTime(c.spans, sameLimit(c.limit), line)), c.plan);
  }
}

// ---- against an exhaustive search ------------------------------------------

// A plan's totals, or none where no plan reads every span whole.
struct Best {
  // The two minima may come from different plans, so together they need not describe one that
  // exists.
  uint64_t ns = 0;
  std::size_t requests = 0;
};

// Per area: the needed elements in address order, and between each two
// consecutive ones whether a request may end there (no span holds both).
// Every way of ending requests at the allowed places is tried; a request
// reads from its first needed element to its last, within the limit, with
// no hole wider than `widestHole`. Least time, and separately fewest requests.
std::optional<Best> exhaustive(const std::vector<WireSpan>& spans, uint32_t limit,
                               uint64_t widestHole, const LineTiming& line) {
  Best total;
  // A request reads a single area, so each area can be minimised alone and the results added.
  for (const WireArea area : {kCoil, kDI, kIR, kHR}) {
    std::vector<uint32_t> elements;
    std::set<uint32_t> joined;  // e: a span holds e and e + 1
    for (const WireSpan& span : spans) {
      if (span.area != area) continue;
      // A span may end exactly at 65536, as {65534, 2} does. One element more leaves the whole set
      // without a plan, just as a refusal does in the planners.
      if (uint64_t{span.first} + span.count > 65536) return std::nullopt;
      for (uint32_t k = 0; k < span.count; ++k) elements.push_back(span.first + k);
      for (uint32_t k = 0; k + 1 < span.count; ++k) joined.insert(span.first + k);
    }
    std::sort(elements.begin(), elements.end());
    // Overlapping spans add the same element twice. Strictly ascending addresses are what keeps
    // the unsigned hole width below from wrapping.
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    // Without this skip, elements.size() - 1 would wrap for an area that has no spans.
    if (elements.empty()) continue;
    std::vector<std::size_t> ends;  // indexes k after which a request may end
    for (std::size_t k = 0; k + 1 < elements.size(); ++k) {
      // An element followed by a hole is never in `joined`, so a request may end before every
      // hole.
      if (joined.count(elements[k]) == 0) ends.push_back(k);
    }
    Best best{std::numeric_limits<uint64_t>::max(), std::numeric_limits<std::size_t>::max()};
    // Each bit decides whether a request ends at that place. The work doubles with each place;
    // randomSpans makes at most 9 spans, hence at most 8 places and 256 masks.
    for (uint64_t mask = 0; mask < (uint64_t{1} << ends.size()); ++mask) {
      Best plan;
      bool valid = true;
      std::size_t from = 0;
      for (std::size_t b = 0; b <= ends.size() && valid; ++b) {
        // The pass with b == ends.size() has no bit and always closes the last request. With ends
        // {0, 2}, four elements and mask 2, b = 0 is skipped, b = 1 closes elements 0 to 2 and b =
        // 2 closes element 3.
        if (b < ends.size() && !(mask >> b & 1u)) continue;
        const std::size_t to = b < ends.size() ? ends[b] : elements.size() - 1;
        // Counts addresses, holes included: needed elements 0 and 10 make a request of 11.
        const uint32_t count = elements[to] - elements[from] + 1;
        for (std::size_t k = from; k < to; ++k) {
          valid = valid && elements[k + 1] - elements[k] - 1 <= widestHole;
        }
        valid = valid && count <= limit;
        plan.ns += edhost::requestCost(line, area, count).ns;
        ++plan.requests;
        from = to + 1;
      }
      if (!valid) continue;
      best.ns = std::min(best.ns, plan.ns);
      best.requests = std::min(best.requests, plan.requests);
    }
    // Ending requests at every allowed place leaves no holes, so this is reached only when one
    // unbreakable piece exceeds the limit, whatever `widestHole` is.
    if (best.requests == std::numeric_limits<std::size_t>::max()) return std::nullopt;
    total.ns += best.ns;
    total.requests += best.requests;
  }
  return total;
}

// Every request within the limit; every span read whole by exactly the one
// request that lists it; every listed span inside its request.
void expectSound(const std::vector<WireSpan>& spans, const ReadPlan& plan, uint32_t limit) {
  // Counting, not flagging, catches a span listed twice as well as one left out.
  std::vector<int> servedBy(spans.size());
  for (const ReadRequest& request : plan.requests) {
    EXPECT_LE(request.count, limit);
    for (const std::size_t tag : request.tags) {
      const WireSpan& span = spans[tag];
      EXPECT_EQ(span.area, request.area);
      EXPECT_GE(span.first, request.first);
      EXPECT_LE(span.first + span.count, uint64_t{request.first} + request.count);
      ++servedBy[tag];
    }
  }
  for (std::size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(servedBy[i], 1) << "span " << i;
}

// Returns 0 to bound - 1; bound must not be 0. The standard fixes the output of mt19937, so a seed
// gives the same draws on every platform.
uint32_t below(std::mt19937& random, uint32_t bound) {
  return static_cast<uint32_t>(random() % bound);
}

// Makes 0 to 9 spans. Repeated table entries weight the short sizes, and the bounds 5 and 6 must
// match the table lengths. About one span in eight is put at the area's end, where the extra 0 or
// 1 makes it end on the last element or run one past it, so refusals get tested too.
std::vector<WireSpan> randomSpans(std::mt19937& random) {
  constexpr uint32_t kRegisterSizes[] = {1, 1, 1, 2, 2, 4};
  constexpr uint32_t kBitSizes[] = {1, 1, 1, 3, 16};
  std::vector<WireSpan> spans(below(random, 10));
  for (WireSpan& span : spans) {
    span.area = static_cast<WireArea>(below(random, 4));
    const bool bits = span.area == kCoil || span.area == kDI;
    span.count = bits ? kBitSizes[below(random, 5)] : kRegisterSizes[below(random, 6)];
    // Mostly low addresses, now and then against the area's end.
    span.first = below(random, 8) == 0 ? 65536 - span.count + below(random, 2)
                                       : below(random, bits ? 60u : 30u);
  }
  return spans;
}

LineSettings randomLine(std::mt19937& random) {
  constexpr uint32_t kBauds[] = {1200, 9600, 19200, 38400, 115200};
  constexpr char kParities[] = {'N', 'E', 'O'};
  // A braced list is evaluated left to right, so the order of the draws is fixed.
  return {kBauds[below(random, 5)], 7 + below(random, 2), kParities[below(random, 3)],
          1 + below(random, 2),     below(random, 5),     below(random, 3000)};
}

TEST(ReadPlan, LeastTimeIsTheOptimumAndGapPlansTakeTheFewestRequests) {
  std::mt19937 random(22);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<WireSpan> spans = randomSpans(random);
    const LineTiming line = edhost::lineTiming(randomLine(random));
    // Limits of 1 to 20 fall on both sides of the longest spans, 4 registers and 16 bits.
    const uint32_t limit = 1 + below(random, 20);
    const uint32_t gap = below(random, 4) == 0 ? 0 : below(random, 12);
    SCOPED_TRACE("round " + std::to_string(round));

    const ReadPlan least = edhost::planLeastTime(spans, sameLimit(limit), line);
    const ReadPlan withGap = edhost::planWithGap(spans, sameLimit(limit, gap));
    // No hole among 65536 addresses is as wide as 70000, so only the limit restricts this search.
    const std::optional<Best> optimum = exhaustive(spans, limit, 70000, line);
    const std::optional<Best> fewest = exhaustive(spans, limit, gap, line);
    // These two must be ASSERTs: the optionals are dereferenced below.
    ASSERT_EQ(optimum.has_value(), least.refusals.empty());
    ASSERT_EQ(fewest.has_value(), withGap.refusals.empty());
    // Both searches fail on the same span sets, because hole width never decides it, so `fewest`
    // holds a value whenever `optimum` does.
    if (!optimum) continue;
    // Compares time, not the requests themselves, since several plans can tie for the least.
    EXPECT_EQ(edhost::planTime(line, least.requests), optimum->ns);
    EXPECT_EQ(withGap.requests.size(), fewest->requests);
    expectSound(spans, least, limit);
    expectSound(spans, withGap, limit);
  }
}

}  // namespace
