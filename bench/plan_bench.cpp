// edhost's read planner: a tag list of 10,000 and of 40,000 tags planned for
// the default node's limits. Before timing, the plan at gap 0 must take
// exactly the lower bound of requests, known from how the list was made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tools/edhost/Plan.h"

namespace {

using edhost::PlanLimits;
using edhost::WireArea;
using edhost::WireSpan;

struct TagList {
  std::vector<WireSpan> spans;
  std::size_t fewest = 0;  // per area, the sum over runs of ceil(run length / limit)
};

PlanLimits defaultLimits() {
  PlanLimits limits;
  limits.perRequest = {2000, 2000, 125, 125};
  return limits;
}

// Runs of 1 to 300 consecutive elements with holes of 1 to 50 between them,
// each run covered by tags of the area's units (bits and 16-bit words of a
// bit area, words, double and quad words of registers), the list shuffled.
TagList makeTags(std::size_t count, const PlanLimits& limits) {
  bench::Random random(14);
  TagList list;
  std::array<uint32_t, edhost::kWireAreas> next{};
  while (list.spans.size() < count) {
    const auto area = static_cast<WireArea>(bench::pick(random, 0, 3));
    const std::size_t a = static_cast<std::size_t>(area);
    const bool bits = area == WireArea::kCoil || area == WireArea::kDiscreteInput;
    const uint32_t first = next[a] + bench::pick(random, 1, 50);
    uint32_t end = first;
    const uint32_t length = bench::pick(random, 1, 300);
    while (end - first < length && list.spans.size() < count) {
      const uint32_t size =
          bits ? (bench::chance(random, 50) ? 1 : 16) : 1u << bench::pick(random, 0, 2);
      list.spans.push_back({area, end, size});
      end += size;
    }
    next[a] = end;
    list.fewest += (end - first + limits.perRequest[a] - 1) / limits.perRequest[a];
  }
  std::shuffle(list.spans.begin(), list.spans.end(), random);
  return list;
}

std::string checkPlan(const TagList& list, const PlanLimits& limits) {
  const std::vector<edhost::ReadRequest> plan = edhost::planReads(list.spans, limits);
  if (plan.size() != list.fewest) {
    return bench::join(std::to_string(plan.size()), " requests, the lower bound is ",
                       std::to_string(list.fewest));
  }
  std::vector<bool> served(list.spans.size());
  for (const edhost::ReadRequest& request : plan) {
    if (request.count > limits.perRequest[static_cast<std::size_t>(request.area)]) {
      return bench::join("a request of ", std::to_string(request.count), " elements");
    }
    for (const std::size_t tag : request.tags) served[tag] = true;
  }
  if (std::find(served.begin(), served.end(), false) != served.end()) return "a tag left unread";
  return {};
}

void plan(benchmark::State& state, std::size_t count) {
  const PlanLimits limits = defaultLimits();
  const TagList list = makeTags(count, limits);
  const std::string problem = checkPlan(list, limits);
  if (!problem.empty()) {
    bench::fail(state, problem);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(edhost::planReads(list.spans, limits));
}

void plan10000(benchmark::State& state) { plan(state, 10000); }
void plan40000(benchmark::State& state) { plan(state, 40000); }

BENCHMARK(plan10000)->Name("plan/10000");
BENCHMARK(plan40000)->Name("plan/40000");

}  // namespace
