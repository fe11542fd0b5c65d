// The read planner: spans sorted by area and address, merged into runs of
// needed elements, and the runs cut greedily into requests: each request
// starts at the first element not yet read and takes every needed element
// within its limit that no wider hole than the gap separates from the last.
#include "tools/edhost/Plan.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace edhost {
namespace {

// Needed elements [first, end) of one area; 64-bit ends, so no sum can wrap.
struct Run {
  WireArea area;
  uint64_t first;
  uint64_t end;
};

// A span with its index in the list, sorted by value so that the walks
// below read memory in order.
struct Entry {
  WireSpan span;
  std::size_t index;
};

uint64_t endOf(const WireSpan& span) { return uint64_t{span.first} + span.count; }

// The spans by area, then address, then index: a stable radix sort, one pass
// a byte of the address and one for the area, so planning stays linear in
// the number of tags. A pass whose byte is the same everywhere (the high
// bytes, mostly) moves nothing.
std::vector<Entry> byAddress(const std::vector<WireSpan>& spans) {
  std::vector<Entry> entries;
  entries.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].count != 0) entries.push_back({spans[i], i});
  }
  std::vector<Entry> sorted(entries.size());
  const auto pass = [&](auto digitOf) {
    std::array<std::size_t, 257> starts{};
    for (const Entry& entry : entries) ++starts[digitOf(entry.span) + 1u];
    if (std::find(starts.begin(), starts.end(), entries.size()) != starts.end()) return;
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    for (const Entry& entry : entries) sorted[starts[digitOf(entry.span)]++] = entry;
    entries.swap(sorted);
  };
  for (unsigned shift = 0; shift < 32; shift += 8) {
    pass([shift](const WireSpan& span) { return (span.first >> shift) & 0xFFu; });
  }
  pass([](const WireSpan& span) { return static_cast<uint32_t>(span.area); });
  return entries;
}

// Overlapping or touching spans become one run.
std::vector<Run> runsOf(const std::vector<Entry>& entries) {
  std::vector<Run> runs;
  for (const Entry& entry : entries) {
    const WireSpan& span = entry.span;
    if (!runs.empty() && runs.back().area == span.area && span.first <= runs.back().end) {
      runs.back().end = std::max(runs.back().end, endOf(span));
    } else {
      runs.push_back({span.area, span.first, endOf(span)});
    }
  }
  return runs;
}

uint32_t limitOf(const PlanLimits& limits, WireArea area) {
  return std::max<uint32_t>(1, limits.perRequest[static_cast<std::size_t>(area)]);
}

std::vector<ReadRequest> cut(const std::vector<Run>& runs, const PlanLimits& limits) {
  std::vector<ReadRequest> requests;
  std::size_t next = 0;  // the run that holds the first element not yet read
  uint64_t from = runs.empty() ? 0 : runs[0].first;
  while (next < runs.size()) {
    const WireArea area = runs[next].area;
    const uint64_t reach = from + limitOf(limits, area);
    uint64_t end = std::min(runs[next].end, reach);
    while (end == runs[next].end && next + 1 < runs.size() && runs[next + 1].area == area &&
           runs[next + 1].first - end <= limits.gap && runs[next + 1].first < reach) {
      ++next;
      end = std::min(runs[next].end, reach);
    }
    requests.push_back({area, static_cast<uint32_t>(from), static_cast<uint32_t>(end - from), {}});
    if (end == runs[next].end && ++next < runs.size()) {
      from = runs[next].first;
    } else {
      from = end;
    }
  }
  return requests;
}

// Each span joins every request it overlaps; spans and requests both go by address.
void assign(const std::vector<Entry>& entries, std::vector<ReadRequest>& requests) {
  std::size_t first = 0;
  for (const Entry& entry : entries) {
    const WireSpan& span = entry.span;
    const auto before = [&](const ReadRequest& r) {
      return r.area < span.area ||
             (r.area == span.area && uint64_t{r.first} + r.count <= span.first);
    };
    while (first < requests.size() && before(requests[first])) ++first;
    for (std::size_t r = first;
         r < requests.size() && requests[r].area == span.area && requests[r].first < endOf(span);
         ++r) {
      requests[r].tags.push_back(entry.index);
    }
  }
}

}  // namespace

std::vector<ReadRequest> planReads(const std::vector<WireSpan>& spans, const PlanLimits& limits) {
  const std::vector<Entry> entries = byAddress(spans);
  std::vector<ReadRequest> requests = cut(runsOf(entries), limits);
  assign(entries, requests);
  return requests;
}

std::size_t fewestReads(const std::vector<WireSpan>& spans, const PlanLimits& limits) {
  std::size_t count = 0;
  for (const Run& run : runsOf(byAddress(spans))) {
    const uint64_t limit = limitOf(limits, run.area);
    count += static_cast<std::size_t>((run.end - run.first + limit - 1) / limit);
  }
  return count;
}

}  // namespace edhost
