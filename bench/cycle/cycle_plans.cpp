// The cycle benchmark's tag lists and plans: writes each row's tag list as a
// CSV file for edhost, and prints, at each line speed, the line time of the
// planner's plans at gap 0, at gap 16 and for the least time ("auto"), and
// of the exact optimum found by a plain search of this file's own (its own
// frame sizes and timing, nothing of the planner's).
//
//   cycle_plans DIR    one line a row, speed and gap, tab-separated:
//   ROW FILE BAUD GAP REQUESTS PLAN_MS OPTIMUM_REQUESTS OPTIMUM_MS PLAN_MS_BY_OWN_TIMING
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/edhost/LineCost.h"
#include "tools/edhost/Plan.h"

namespace {

using edhost::WireArea;
using edhost::WireSpan;

// The default node's read limits (RdCoil, RdDI, RdIR, RdHR) and the default
// port's line: 8E1, TxWait 3 ms; the emulator's slave answers after 1 ms.
constexpr uint32_t kLimits[] = {2000, 2000, 125, 125};
constexpr uint32_t kTxWaitMs = 3;
constexpr uint32_t kTurnaroundUs = 1000;
constexpr uint32_t kBauds[] = {9600, 19200};

// The plans of each row, by edhost's --gap: none bridged, the best single
// gap of a mixed list at 19200 bit/s, and each hole by its cost.
struct Gap {
  const char* option;
  uint32_t elements;
  bool leastTime;
};
constexpr Gap kGaps[] = {{"0", 0, false}, {"16", 16, false}, {"auto", 0, true}};

struct Row {
  std::string name;
  std::string file;
  std::vector<WireSpan> spans;
};

std::vector<WireSpan> consecutiveRegisters(uint32_t count) {
  std::vector<WireSpan> spans;
  for (uint32_t a = 0; a < count; ++a) spans.push_back({WireArea::kHoldingRegister, a, 1});
  return spans;
}

// A quarter of the tags in each area, each after a hole of 0 to 40 unused
// elements; registers are words, double words and now and then quad words.
std::vector<WireSpan> scattered(uint32_t count) {
  std::mt19937 random(23);
  std::vector<WireSpan> spans;
  for (uint32_t area = 0; area < 4; ++area) {
    uint32_t next = 0;
    for (uint32_t k = 0; k < count / 4; ++k) {
      const uint32_t roll = static_cast<uint32_t>(random() % 10);
      const uint32_t size = area < 2 ? 1 : roll < 6 ? 1 : roll < 9 ? 2 : 4;
      const uint32_t first = next + static_cast<uint32_t>(random() % 41);
      spans.push_back({static_cast<WireArea>(area), first, size});
      next = first + size;
    }
  }
  return spans;
}

// The editor's address text of a span's first element, and its unit column.
std::string csvLine(const WireSpan& span, std::size_t index) {
  static const char kPrefixes[] = {'0', '1', '3', '4'};
  static const char* const kUnits[] = {"", "word", "dword", "", "qword"};
  const bool bits = span.area == WireArea::kCoil || span.area == WireArea::kDiscreteInput;
  char text[16];
  std::snprintf(text, sizeof text, "%c%05u", kPrefixes[static_cast<int>(span.area)],
                span.first + 1);
  return "t" + std::to_string(index) + "," + text + "," + (bits ? "" : kUnits[span.count]) + "\n";
}

void writeList(const std::string& path, const std::vector<WireSpan>& spans) {
  std::ofstream out(path);
  out << "name,address,unit\n";
  for (std::size_t i = 0; i < spans.size(); ++i) out << csvLine(spans[i], i);
}

// ---- the exact optimum, on its own --------------------------------------------

struct Plain {
  double seconds = 0;
  std::size_t requests = 0;
};

// A read request of `count` elements: silence (the longer of TxWait and 3.5
// characters, 1.75 ms above 19200 bit/s), 8 bytes out, the turnaround, 5 bytes
// and the data back.
double requestSeconds(uint32_t baud, bool bits, uint32_t count) {
  const double character = 11.0 / baud;
  const double frameGap = baud > 19200 ? 0.00175 : 3.5 * character;
  const double silence = std::max(kTxWaitMs / 1000.0, frameGap);
  const uint32_t data = bits ? (count + 7) / 8 : 2 * count;
  return silence + kTurnaroundUs / 1e6 + (8 + 5 + data) * character;
}

// Per area: the needed elements in order; a request runs from one needed
// element to another, never between two elements of one tag. least[k] is
// the least time that reads the first k needed elements.
Plain optimum(const std::vector<WireSpan>& spans, uint32_t baud) {
  Plain total;
  for (uint32_t area = 0; area < 4; ++area) {
    std::set<uint32_t> needed;
    std::set<uint32_t> tied;  // e: one tag holds e and e + 1
    for (const WireSpan& span : spans) {
      if (static_cast<uint32_t>(span.area) != area) continue;
      for (uint32_t k = 0; k < span.count; ++k) needed.insert(span.first + k);
      for (uint32_t k = 0; k + 1 < span.count; ++k) tied.insert(span.first + k);
    }
    const std::vector<uint32_t> elements(needed.begin(), needed.end());
    const std::size_t n = elements.size();
    std::vector<double> least(n + 1, 1e300);
    std::vector<std::size_t> requests(n + 1, 0);
    least[0] = 0;
    for (std::size_t end = 1; end <= n; ++end) {
      if (end < n && tied.count(elements[end - 1]) != 0) continue;
      for (std::size_t start = end; start-- > 0;) {
        const uint32_t count = elements[end - 1] - elements[start] + 1;
        if (count > kLimits[area]) break;
        if (start > 0 && tied.count(elements[start - 1]) != 0) continue;
        const double time = least[start] + requestSeconds(baud, area < 2, count);
        if (time < least[end]) {
          least[end] = time;
          requests[end] = requests[start] + 1;
        }
      }
    }
    total.seconds += least[n];
    total.requests += requests[n];
  }
  return total;
}

double ownSeconds(const std::vector<edhost::ReadRequest>& plan, uint32_t baud) {
  double seconds = 0;
  for (const edhost::ReadRequest& request : plan) {
    seconds += requestSeconds(
        baud, request.area == WireArea::kCoil || request.area == WireArea::kDiscreteInput,
        request.count);
  }
  return seconds;
}

double milliseconds(uint64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cycle_plans DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<Row> rows = {
      {"1 register", "registers1.csv", consecutiveRegisters(1)},
      {"125 consecutive registers", "registers125.csv", consecutiveRegisters(125)},
      {"1,000 consecutive registers", "registers1000.csv", consecutiveRegisters(1000)},
      {"100 scattered tags", "scattered100.csv", scattered(100)},
      {"1,000 scattered tags", "scattered1000.csv", scattered(1000)},
  };
  edhost::PlanLimits limits;
  std::copy(std::begin(kLimits), std::end(kLimits), limits.perRequest.begin());
  int status = 0;
  for (const Row& row : rows) {
    writeList(folder + "/" + row.file, row.spans);
    for (const uint32_t baud : kBauds) {
      const edhost::LineTiming line =
          edhost::lineTiming({baud, 8, 'E', 1, kTxWaitMs, kTurnaroundUs});
      const Plain best = optimum(row.spans, baud);
      for (const Gap& gap : kGaps) {
        limits.gap = gap.elements;
        const edhost::ReadPlan plan = gap.leastTime ? edhost::planLeastTime(row.spans, limits, line)
                                                    : edhost::planWithGap(row.spans, limits);
        if (!plan.refusals.empty()) {
          std::fprintf(stderr, "%s: the planner refused a tag\n", row.name.c_str());
          status = 1;
          continue;
        }
        std::printf("%s\t%s\t%u\t%s\t%zu\t%.3f\t%zu\t%.3f\t%.3f\n", row.name.c_str(),
                    row.file.c_str(), baud, gap.option, plan.requests.size(),
                    milliseconds(edhost::planTime(line, plan.requests)), best.requests,
                    best.seconds * 1e3, ownSeconds(plan.requests, baud) * 1e3);
      }
    }
  }
  return status;
}
