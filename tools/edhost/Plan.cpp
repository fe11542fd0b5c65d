// The read planner: spans sorted by area and address, merged into pieces
// (a span with every span it overlaps: what one request must read whole),
// and the pieces of each area grouped into requests, greedily under a fixed
// gap or by a dynamic programme over their line time.
#include "tools/edhost/Plan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "tools/edhost/LineCost.h"

namespace edhost {
namespace {

// A span with its index in the list, sorted by value so that the walks
// below read memory in order.
struct Entry {
  WireSpan span;
  std::size_t index;
};

// Elements [first, end) of one area that one request must read whole; 64-bit
// ends, so that no sum can wrap.
struct Piece {
  WireArea area;
  uint64_t first;
  uint64_t end;
  std::size_t span;     // its first span's index in the list
  bool overlapped;      // more than one span
  std::size_t longest;  // the index of its longest span
  uint64_t longestCount;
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

// Overlapping spans become one piece; touching ones stay apart, since a
// request may end between them.
std::vector<Piece> piecesOf(const std::vector<Entry>& entries) {
  std::vector<Piece> pieces;
  pieces.reserve(entries.size());
  for (const Entry& entry : entries) {
    const WireSpan& span = entry.span;
    if (pieces.empty() || pieces.back().area != span.area || span.first >= pieces.back().end) {
      pieces.push_back(
          {span.area, span.first, endOf(span), entry.index, false, entry.index, span.count});
      continue;
    }
    Piece& piece = pieces.back();
    piece.end = std::max(piece.end, endOf(span));
    piece.overlapped = true;
    if (span.count > piece.longestCount) {
      piece.longest = entry.index;
      piece.longestCount = span.count;
    }
  }
  return pieces;
}

uint32_t limitOf(const PlanLimits& limits, WireArea area) {
  return std::max<uint32_t>(1, limits.perRequest[static_cast<std::size_t>(area)]);
}

std::vector<PlanRefusal> refusalsOf(const std::vector<Piece>& pieces,
                                    const std::vector<WireSpan>& spans, const PlanLimits& limits) {
  std::vector<PlanRefusal> refusals;
  for (const Piece& piece : pieces) {
    const uint32_t limit = limitOf(limits, piece.area);
    if (piece.end > uint64_t{kAreaElements}) {
      refusals.push_back({PlanFault::kPastLastAddress, piece.span, piece.area, piece.first,
                          piece.end - piece.first, limit});
    } else if (piece.longestCount > limit) {
      const WireSpan& span = spans[piece.longest];
      refusals.push_back(
          {PlanFault::kOverLimit, piece.longest, piece.area, span.first, span.count, limit});
    } else if (piece.end - piece.first > limit) {
      refusals.push_back({PlanFault::kOverlapsOverLimit, piece.span, piece.area, piece.first,
                          piece.end - piece.first, limit});
    }
  }
  return refusals;
}

ReadRequest requestOf(const Piece& from, const Piece& to) {
  return {
      from.area, static_cast<uint32_t>(from.first), static_cast<uint32_t>(to.end - from.first), {}};
}

// Pieces [begin, end) of the list that share one area.
struct AreaPieces {
  std::size_t begin;
  std::size_t end;
};

std::vector<AreaPieces> byArea(const std::vector<Piece>& pieces) {
  std::vector<AreaPieces> areas;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i == 0 || pieces[i].area != pieces[i - 1].area) areas.push_back({i, i});
    areas.back().end = i + 1;
  }
  return areas;
}

// Each request starts at the first piece not yet read and takes the next
// while the hole before it is within the gap and the request within its limit.
void cutWithGap(const std::vector<Piece>& pieces, AreaPieces area, const PlanLimits& limits,
                std::vector<ReadRequest>& requests) {
  const uint64_t limit = limitOf(limits, pieces[area.begin].area);
  for (std::size_t from = area.begin; from < area.end;) {
    std::size_t to = from;
    while (to + 1 < area.end && pieces[to + 1].first - pieces[to].end <= limits.gap &&
           pieces[to + 1].end - pieces[from].first <= limit) {
      ++to;
    }
    requests.push_back(requestOf(pieces[from], pieces[to]));
    from = to + 1;
  }
}

// A plan's cost, compared by line time first, then by the elements it reads.
struct Cost {
  uint64_t ns;
  uint64_t elements;
  Cost operator+(const Cost& other) const { return {ns + other.ns, elements + other.elements}; }
  bool operator<(const Cost& other) const {
    return ns != other.ns ? ns < other.ns : elements < other.elements;
  }
};

// The least-cost grouping of one area's pieces: best[j] is the cheapest plan
// of its first j pieces, whose last request reads pieces from[j] .. j - 1.
// Only the pieces that fit in one request with piece j - 1 are tried (from
// `window` on), so the work is the pieces times that window.
void cutLeastTime(const std::vector<Piece>& pieces, AreaPieces area, const PlanLimits& limits,
                  const LineTiming& line, std::vector<ReadRequest>& requests) {
  const WireArea wireArea = pieces[area.begin].area;
  const uint32_t limit = limitOf(limits, wireArea);
  // Every request ends within the area, so no count exceeds the area's size.
  std::vector<uint64_t> nsOfCount(
      static_cast<std::size_t>(std::min<uint64_t>(limit, uint64_t{kAreaElements})) + 1);
  for (std::size_t count = 1; count < nsOfCount.size(); ++count) {
    nsOfCount[count] = requestCost(line, wireArea, static_cast<uint32_t>(count)).ns;
  }
  const std::size_t n = area.end - area.begin;
  const Piece* piece = pieces.data() + area.begin;
  // The starts apart, so that the inner loop reads two dense arrays.
  std::vector<uint64_t> firsts(n);
  for (std::size_t k = 0; k < n; ++k) firsts[k] = piece[k].first;
  std::vector<Cost> best(n + 1);
  std::vector<std::size_t> from(n + 1);
  std::size_t window = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    const uint64_t end = piece[j - 1].end;
    while (end - firsts[window] > limit) ++window;
    Cost least{std::numeric_limits<uint64_t>::max(), 0};
    for (std::size_t i = window; i < j; ++i) {
      const uint64_t count = end - firsts[i];
      const Cost cost = best[i] + Cost{nsOfCount[static_cast<std::size_t>(count)], count};
      if (cost < least) {
        least = cost;
        from[j] = i;
      }
    }
    best[j] = least;
  }
  const std::size_t first = requests.size();
  for (std::size_t j = n; j > 0; j = from[j]) {
    requests.push_back(requestOf(piece[from[j]], piece[j - 1]));
  }
  std::reverse(requests.begin() + static_cast<std::ptrdiff_t>(first), requests.end());
}

// Each span joins the request that holds it; spans and requests both go by address.
void assign(const std::vector<Entry>& entries, std::vector<ReadRequest>& requests) {
  std::size_t r = 0;
  for (const Entry& entry : entries) {
    const WireSpan& span = entry.span;
    while (requests[r].area != span.area ||
           uint64_t{requests[r].first} + requests[r].count < endOf(span)) {
      ++r;
    }
    requests[r].tags.push_back(entry.index);
  }
}

// Sorts, checks the pieces and cuts each area's pieces with `cut`.
template <typename Cut>
ReadPlan plan(const std::vector<WireSpan>& spans, const PlanLimits& limits, const Cut& cut) {
  const std::vector<Entry> entries = byAddress(spans);
  const std::vector<Piece> pieces = piecesOf(entries);
  ReadPlan result;
  result.refusals = refusalsOf(pieces, spans, limits);
  if (!result.refusals.empty()) return result;
  // Room for the most requests there can be: growing it in steps costs more
  // here than the whole plan's other allocations.
  result.requests.reserve(pieces.size());
  for (const AreaPieces area : byArea(pieces)) cut(pieces, area, result.requests);
  assign(entries, result.requests);
  return result;
}

}  // namespace

ReadPlan planWithGap(const std::vector<WireSpan>& spans, const PlanLimits& limits) {
  return plan(
      spans, limits,
      [&](const std::vector<Piece>& pieces, AreaPieces area, std::vector<ReadRequest>& requests) {
        cutWithGap(pieces, area, limits, requests);
      });
}

ReadPlan planLeastTime(const std::vector<WireSpan>& spans, const PlanLimits& limits,
                       const LineTiming& line) {
  return plan(
      spans, limits,
      [&](const std::vector<Piece>& pieces, AreaPieces area, std::vector<ReadRequest>& requests) {
        cutLeastTime(pieces, area, limits, line, requests);
      });
}

std::string refusalReason(const PlanRefusal& refusal) {
  const std::string count = std::to_string(refusal.count) + " elements";
  const std::string limit =
      "more than one read request takes (" + std::to_string(refusal.limit) + ")";
  switch (refusal.fault) {
    case PlanFault::kOverLimit:
      return count + " in one piece, " + limit;
    case PlanFault::kOverlapsOverLimit:
      return "with the spans it overlaps " + count + " in one piece from wire address " +
             std::to_string(refusal.first) + ", " + limit;
    case PlanFault::kPastLastAddress:
      break;
  }
  return "runs past wire address 65535";
}

uint64_t planTime(const LineTiming& line, const std::vector<ReadRequest>& requests) {
  uint64_t total = 0;
  for (const ReadRequest& request : requests) {
    total += requestCost(line, request.area, request.count).ns;
  }
  return total;
}

}  // namespace edhost
