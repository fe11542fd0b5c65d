// edhost's read planner: tag lists of 10,000 and of 100,000 tags planned for
// the default node's limits, at gap 0 and for the least line time. Before
// timing, the plan at gap 0 must take exactly the fewest requests that read
// every tag whole, known from how the list was made, and the least-time plan
// must read every tag whole in no more time than that one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tools/edhost/LineCost.h"
#include "tools/edhost/Plan.h"

namespace {

using edhost::PlanLimits;
using edhost::ReadPlan;
using edhost::WireArea;
using edhost::WireSpan;

struct TagList {
  std::vector<WireSpan> spans;
  std::size_t fewest = 0;  // per run, whole tags taken into a request while they fit
};

PlanLimits defaultLimits() {
  PlanLimits limits;
  limits.perRequest = {2000, 2000, 125, 125};
  return limits;
}

// The default port settings: 19200 8E1, TxWait 3 ms; a turnaround of 1 ms.
const edhost::LineTiming& defaultLine() {
  static const edhost::LineTiming line = edhost::lineTiming({});
  return line;
}

// The highest wire address a run may start from: room for the longest run.
constexpr uint32_t kLastRunStart = 65536 - 320;

// Runs of 1 to 300 consecutive elements with holes of 1 to 20 between them,
// each run covered by tags of the area's units (bits and now and then a
// 16-bit word of a bit area; words, double and quad words of registers),
// the list shuffled. Small units, so that 100,000 tags fit the four areas.
TagList makeTags(std::size_t count, const PlanLimits& limits) {
  bench::Random random(14);
  TagList list;
  std::array<uint32_t, edhost::kWireAreas> next{};
  while (list.spans.size() < count) {
    const auto area = static_cast<WireArea>(bench::pick(random, 0, 3));
    const std::size_t a = static_cast<std::size_t>(area);
    if (next[a] > kLastRunStart) continue;
    const bool bits = area == WireArea::kCoil || area == WireArea::kDiscreteInput;
    const uint32_t first = next[a] + bench::pick(random, 1, 20);
    const uint32_t length = bench::pick(random, 1, 300);
    uint32_t end = first;
    uint32_t requestFirst = first;
    ++list.fewest;
    while (end - first < length && list.spans.size() < count) {
      const uint32_t size = bits
                                ? (bench::chance(random, 95) ? 1 : 16)
                                : 1u << (bench::chance(random, 60) ? 0 : bench::pick(random, 1, 2));
      if (end + size - requestFirst > limits.perRequest[a]) {
        requestFirst = end;
        ++list.fewest;
      }
      list.spans.push_back({area, end, size});
      end += size;
    }
    next[a] = end;
  }
  std::shuffle(list.spans.begin(), list.spans.end(), random);
  return list;
}

// Every request within its limit, every tag read by the one request that
// lists it, and inside it.
std::string checkWhole(const TagList& list, const ReadPlan& plan, const PlanLimits& limits) {
  if (!plan.refusals.empty()) return "a tag refused";
  std::vector<int> served(list.spans.size());
  for (const edhost::ReadRequest& request : plan.requests) {
    if (request.count > limits.perRequest[static_cast<std::size_t>(request.area)]) {
      return bench::join("a request of ", std::to_string(request.count), " elements");
    }
    for (const std::size_t tag : request.tags) {
      const WireSpan& span = list.spans[tag];
      if (span.area != request.area || span.first < request.first ||
          span.first + span.count > request.first + request.count) {
        return bench::join("tag ", std::to_string(tag), " not inside its request");
      }
      ++served[tag];
    }
  }
  if (std::any_of(served.begin(), served.end(), [](int n) { return n != 1; })) {
    return "a tag not read exactly once";
  }
  return {};
}

std::string checkPlans(const TagList& list, const PlanLimits& limits) {
  const ReadPlan atGap0 = edhost::planWithGap(list.spans, limits);
  const ReadPlan least = edhost::planLeastTime(list.spans, limits, defaultLine());
  for (const ReadPlan* plan : {&atGap0, &least}) {
    const std::string problem = checkWhole(list, *plan, limits);
    if (!problem.empty()) return problem;
  }
  if (atGap0.requests.size() != list.fewest) {
    return bench::join(std::to_string(atGap0.requests.size()), " requests at gap 0, the fewest is ",
                       std::to_string(list.fewest));
  }
  if (edhost::planTime(defaultLine(), least.requests) >
      edhost::planTime(defaultLine(), atGap0.requests)) {
    return "the least-time plan takes longer than the plan at gap 0";
  }
  return {};
}

template <typename Planner>
void plan(benchmark::State& state, std::size_t count, const Planner& planner) {
  const PlanLimits limits = defaultLimits();
  const TagList list = makeTags(count, limits);
  const std::string problem = checkPlans(list, limits);
  if (!problem.empty()) {
    bench::fail(state, problem);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(planner(list.spans, limits));
}

ReadPlan atGap0(const std::vector<WireSpan>& spans, const PlanLimits& limits) {
  return edhost::planWithGap(spans, limits);
}

ReadPlan leastTime(const std::vector<WireSpan>& spans, const PlanLimits& limits) {
  return edhost::planLeastTime(spans, limits, defaultLine());
}

void plan10000(benchmark::State& state) { plan(state, 10000, atGap0); }
void plan100000(benchmark::State& state) { plan(state, 100000, atGap0); }
void leastTime10000(benchmark::State& state) { plan(state, 10000, leastTime); }
void leastTime100000(benchmark::State& state) { plan(state, 100000, leastTime); }

BENCHMARK(plan10000)->Name("plan/10000");
BENCHMARK(plan100000)->Name("plan/100000");
BENCHMARK(leastTime10000)->Name("plan/least-time/10000");
BENCHMARK(leastTime100000)->Name("plan/least-time/100000");

}  // namespace
