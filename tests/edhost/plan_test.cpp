// The read planner on its own: which requests a set of tag spans takes, and
// which tags each request serves.
#include "tools/edhost/Plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using edhost::PlanLimits;
using edhost::ReadRequest;
using edhost::WireArea;
using edhost::WireSpan;

constexpr WireArea kCoil = WireArea::kCoil;
constexpr WireArea kHR = WireArea::kHoldingRegister;
constexpr WireArea kIR = WireArea::kInputRegister;

// "A:first+count[tags]" a request, for short expected plans.
std::string shown(const std::vector<ReadRequest>& plan) {
  std::string text;
  for (const ReadRequest& request : plan) {
    text += std::to_string(static_cast<int>(request.area)) + ":" + std::to_string(request.first) +
            "+" + std::to_string(request.count) + "[";
    for (std::size_t i = 0; i < request.tags.size(); ++i) {
      text += (i == 0 ? "" : ",") + std::to_string(request.tags[i]);
    }
    text += "] ";
  }
  return text;
}

struct Case {
  const char* name;
  std::vector<WireSpan> spans;
  uint32_t limit;  // every area's
  uint32_t gap;
  std::string plan;
};

TEST(ReadPlan, RequestsAndTheTagsTheyServe) {
  // clang-format off
  const std::vector<Case> cases = {
      {"no tags, no requests", {}, 100, 0, ""},
      {"consecutive registers in one request, in address order", {{kHR, 2, 1}, {kHR, 0, 2}}, 100, 0, "3:0+3[1,0] "},
      {"a hole of one splits at gap 0", {{kHR, 0, 1}, {kHR, 2, 1}}, 100, 0, "3:0+1[0] 3:2+1[1] "},
      {"the gap joins it", {{kHR, 0, 1}, {kHR, 2, 1}}, 100, 1, "3:0+3[0,1] "},
      {"overlapping tags read once", {{kHR, 0, 2}, {kHR, 1, 2}, {kHR, 1, 1}}, 100, 0, "3:0+3[0,1,2] "},
      {"a run cut at the limit; the double word across the cut in both", {{kHR, 0, 2}, {kHR, 2, 2}, {kHR, 4, 1}}, 3, 0,
       "3:0+3[0,1] 3:3+2[1,2] "},
      {"a gap join fills a request up to its limit, no further", {{kHR, 0, 2}, {kHR, 3, 2}}, 4, 5,
       "3:0+4[0,1] 3:4+1[1] "},
      {"areas apart, in area order, even at the same address", {{kHR, 0, 1}, {kIR, 0, 1}, {kCoil, 0, 16}}, 100, 1000,
       "0:0+16[2] 2:0+1[1] 3:0+1[0] "},
      {"limit 1: one element a request", {{kHR, 7, 2}}, 1, 0, "3:7+1[0] 3:8+1[0] "},
      {"addresses above 16 bits sort too", {{kHR, 0x10000, 1}, {kHR, 0xFFFF, 1}}, 100, 0, "3:65535+2[1,0] "},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanLimits limits;
    limits.perRequest = {c.limit, c.limit, c.limit, c.limit};
    limits.gap = c.gap;
    EXPECT_EQ(shown(edhost::planReads(c.spans, limits)), c.plan);
  }
}

TEST(ReadPlan, FewestReadsCountsEachRunAtItsAreasLimit) {
  PlanLimits limits;
  limits.perRequest = {16, 2000, 125, 100};
  // Coils 0-39 (3 at 16), registers 0-249 (3 at 100) and 300 (1).
  const std::vector<WireSpan> spans = {
      {kCoil, 0, 40}, {kHR, 0, 150}, {kHR, 150, 100}, {kHR, 300, 1}};
  EXPECT_EQ(edhost::fewestReads(spans, limits), 7u);
  EXPECT_EQ(edhost::planReads(spans, limits).size(), 7u);
}

}  // namespace
