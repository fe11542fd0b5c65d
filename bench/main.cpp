// Runs every benchmark, then prints the table: each operation, its time per
// call, the floor it is held against, the ratio, its allocations and whether
// it meets its goal. Exits non-zero when a benchmark failed its own checks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// How an operation is judged against its baseline.
enum class Goal {
  kShown,     // no goal: the figures only
  kFloor,     // time / floor at most `ratio`, and under `ns` when given
  kAbsolute,  // under `ns`; the floor only for reference
  kGrowth,    // time / time of the smaller input at most `ratio`
  kOverhead,  // at most `ns` above the direct call
};

// One line of the table. The goal decides which of the two limits is read; a limit of 0 stands for
// one that is not used.
struct Row {
  const char* label;
  // Registered benchmark name, matched exactly against the collected results.
  const char* operation;
  // Name of the benchmark it is compared with, which may be a floor, the same operation on a
  // smaller input or the direct call of an export. An empty text finds no result and so means no
  // baseline.
  const char* baseline;
  Goal goal;
  double ratio;
  double ns;
};

// clang-format off
constexpr Row kRows[] = {
  {"parse, word mode",            "parse/word",              "floor/from_chars/word", Goal::kFloor,    2.0, 20.0},
  {"parse, bit mode",             "parse/bit",               "floor/from_chars/bit",  Goal::kFloor,    2.0, 20.0},
  {"format, word mode",           "format/word",             "floor/to_chars/word",   Goal::kFloor,    2.0, 20.0},
  {"format, bit mode",            "format/bit",              "floor/to_chars/bit",    Goal::kFloor,    2.0, 20.0},
  {"first address",               "arith/first",             "floor/copy8",           Goal::kAbsolute, 0.0,  5.0},
  {"last address",                "arith/last",              "floor/copy8",           Goal::kAbsolute, 0.0,  5.0},
  {"item from offset",            "arith/offset",            "floor/copy8",           Goal::kAbsolute, 0.0,  5.0},
  {"distance",                    "arith/distance",          "floor/copy8",           Goal::kAbsolute, 0.0,  5.0},
  {"port text, default",          "validate/port/default",   "floor/crlf/port/default", Goal::kFloor,  3.0,  0.0},
  {"port text, edited",           "validate/port/edited",    "floor/crlf/port/edited",  Goal::kShown,  0.0,  0.0},
  {"port text, 1 MB",             "validate/port/1MB",       "floor/crlf/port/1MB",     Goal::kShown,  0.0,  0.0},
  {"port text, 2 MB over 1 MB",   "validate/port/2MB",       "validate/port/1MB",       Goal::kGrowth, 2.2,  0.0},
  {"port text, 4 MB over 1 MB",   "validate/port/4MB",       "validate/port/1MB",       Goal::kGrowth, 4.4,  0.0},
  {"node text, default",          "validate/node/default",   "floor/crlf/node/default", Goal::kFloor,  3.0,  0.0},
  {"node text, edited",           "validate/node/edited",    "floor/crlf/node/edited",  Goal::kShown,  0.0,  0.0},
  {"node text, 1 MB",             "validate/node/1MB",       "floor/crlf/node/1MB",     Goal::kShown,  0.0,  0.0},
  {"node text, 2 MB over 1 MB",   "validate/node/2MB",       "validate/node/1MB",       Goal::kGrowth, 2.2,  0.0},
  {"node text, 4 MB over 1 MB",   "validate/node/4MB",       "validate/node/1MB",       Goal::kGrowth, 4.4,  0.0},
  {"node summary",                "summary/node",            "",                      Goal::kShown,    0.0,  0.0},
  {"device map header",           "map/header",              "",                      Goal::kShown,    0.0,  0.0},
  {"device map header sizes",     "map/header-sizes",        "",                      Goal::kShown,    0.0,  0.0},
  {"device map labels",           "map/labels",              "",                      Goal::kShown,    0.0,  0.0},
  {"old node block, 31 nodes",    "convert/nodes31",         "",                      Goal::kShown,    0.0,  0.0},
  {"old address text",            "convert/address",         "",                      Goal::kShown,    0.0,  0.0},
  {"read plan, 10,000 tags",      "plan/10000",              "",                      Goal::kShown,    0.0,  0.0},
  {"read plan, 100,000 over 10,000", "plan/100000",          "plan/10000",            Goal::kGrowth,  11.0,  0.0},
  {"least-time plan, 10,000 tags", "plan/least-time/10000",  "plan/10000",            Goal::kShown,    0.0,  0.0},
  {"least-time, 100,000 over 10,000", "plan/least-time/100000", "plan/least-time/10000", Goal::kShown, 0.0, 0.0},
  {"exports: parse, word mode",   "exports/parse/word",      "parse/word",            Goal::kOverhead, 0.0,  2.0},
  {"exports: parse, bit mode",    "exports/parse/bit",       "parse/bit",             Goal::kOverhead, 0.0,  2.0},
  {"exports: format, word mode",  "exports/format/word",     "format/word",           Goal::kOverhead, 0.0,  2.0},
  {"exports: format, bit mode",   "exports/format/bit",      "format/bit",            Goal::kOverhead, 0.0,  2.0},
  {"exports: first address",      "exports/arith/first",     "arith/first",           Goal::kOverhead, 0.0,  2.0},
  {"exports: last address",       "exports/arith/last",      "arith/last",            Goal::kOverhead, 0.0,  2.0},
  {"exports: item from offset",   "exports/arith/offset",    "arith/offset",          Goal::kOverhead, 0.0,  2.0},
  {"exports: distance",           "exports/arith/distance",  "arith/distance",        Goal::kOverhead, 0.0,  2.0},
  {"exports: device map header",  "exports/map/header",      "map/header",            Goal::kOverhead, 0.0,  2.0},
  {"exports: old node block",     "exports/convert/nodes31", "convert/nodes31",       Goal::kOverhead, 0.0,  2.0},
  {"exports: old address text",   "exports/convert/address", "convert/address",       Goal::kOverhead, 0.0,  2.0},
};
// clang-format on

struct Result {
  // Wall-clock time of one iteration, in the time unit of the benchmark, which is nanoseconds
  // unless a benchmark sets another.
  double ns = 0;
  double allocs = 0;
  // Empty as long as no run reported an error.
  std::string error;
};

// The console output as usual, and every run kept for the table: with
// repetitions the median of each benchmark, else its one run.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  // The library calls this with a group of finished runs at a time, so the results have to be
  // gathered over several calls. The base class is called first to keep the normal console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Mean, deviation and the other aggregates are passed over; they share the run name with the
      // median and would overwrite it.
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // The run name carries no aggregate suffix, so a median and its single runs have the same
      // key in the two maps. Repetitions overwrite each other in singles_, where the last one
      // stays.
      Result& result = (median ? medians_ : singles_)[run.run_name.str()];
      result.ns = run.GetAdjustedRealTime();
      auto allocs = run.counters.find("allocs");
      result.allocs = allocs == run.counters.end() ? 0 : allocs->second.value;
      // Set but not reset, so an error in one repetition survives the good ones that follow.
      if (run.error_occurred) result.error = run.error_message;
      failed_ = failed_ || run.error_occurred;
    }
  }
  // Lays the medians over the single runs. Assigning a median replaces the whole entry, including
  // an error noted by a single repetition, so that error is saved first and put back afterwards.
  std::map<std::string, Result> results() const {
    std::map<std::string, Result> results = singles_;
    for (const auto& [name, median] : medians_) {
      const std::string error = results[name].error;
      results[name] = median;
      if (!error.empty()) results[name].error = error;
    }
    return results;
  }
  // Tells only of errors reported by the benchmarks themselves; a missed goal does not count.
  bool failed() const { return failed_; }

 private:
  std::map<std::string, Result> singles_;
  std::map<std::string, Result> medians_;
  bool failed_ = false;
};

// Words the limits that meets() applies, so the two have to be changed together. The parse rows,
// with ratio 2.0 and 20 ns, read "<=2.0x, <20 ns"; the default port text, without a time limit,
// reads "<=3.0x".
std::string goalText(const Row& row) {
  char text[48];
  switch (row.goal) {
    case Goal::kShown:
      return "-";
    case Goal::kFloor:
      if (row.ns > 0) std::snprintf(text, sizeof text, "<=%.1fx, <%.0f ns", row.ratio, row.ns);
      if (row.ns <= 0) std::snprintf(text, sizeof text, "<=%.1fx", row.ratio);
      return text;
    case Goal::kAbsolute:
      std::snprintf(text, sizeof text, "<%.0f ns", row.ns);
      return text;
    case Goal::kGrowth:
      std::snprintf(text, sizeof text, "<=%.1fx", row.ratio);
      return text;
    case Goal::kOverhead:
      std::snprintf(text, sizeof text, "<=+%.0f ns", row.ns);
      return text;
  }
  return "-";
}

// Ratios and overheads may equal their limit, absolute times must stay below it. The caller has to
// see to it that a baseline exists, since without one baselineNs is 0.
bool meets(const Row& row, double ns, double baselineNs) {
  switch (row.goal) {
    case Goal::kShown:
      return true;
    case Goal::kFloor:
      // Both limits must hold when a time is given. With ratio 2.0 and 20 ns, a floor of 8 ns
      // allows 16 ns; a floor of 12 ns would allow 24, but 22 ns still misses because of the
      // second limit.
      return ns <= row.ratio * baselineNs && (row.ns <= 0 || ns < row.ns);
    case Goal::kAbsolute:
      return ns < row.ns;
    case Goal::kGrowth:
      // The baseline is the time of the smaller input: if 1 MB takes 1.0 ms, 2 MB may take 2.2 ms,
      // which leaves a tenth above linear growth.
      return ns <= row.ratio * baselineNs;
    case Goal::kOverhead:
      // A difference, not a ratio: 12 ns through the export against 10 ns directly is just within
      // 2 ns. An export that measures faster than the direct call gives a negative difference and
      // passes.
      return ns - baselineNs <= row.ns;
  }
  return false;
}

// Goes by kRows and not by the results, so the order is fixed and a benchmark without a row
// appears in the console output only.
void printTable(const std::map<std::string, Result>& results) {
  std::printf("\n%-28s %12s %12s %8s %7s %-16s %s\n", "operation", "ns/call", "baseline ns",
              "ratio", "allocs", "goal", "");
  std::printf("%s\n", std::string(96, '-').c_str());
  for (const Row& row : kRows) {
    auto op = results.find(row.operation);
    // Benchmarks left out by a command-line filter are skipped here in the same way.
    if (op == results.end()) continue;  // its subsystem is not built yet
    // A failed operation shows its message in place of figures, since its time says nothing about
    // correct work.
    if (!op->second.error.empty()) {
      std::printf("%-28s FAILED: %s\n", row.label, op->second.error.c_str());
      continue;
    }
    auto base = results.find(row.baseline);
    // A baseline that failed counts as missing, so no operation is measured against its time.
    const bool hasBase = base != results.end() && base->second.error.empty();
    const double ns = op->second.ns;
    const double baseNs = hasBase ? base->second.ns : 0;
    char baseText[16] = "-";
    char ratioText[16] = "-";
    if (hasBase) {
      std::snprintf(baseText, sizeof baseText, "%.2f", baseNs);
      std::snprintf(ratioText, sizeof ratioText, "%.2f", ns / baseNs);
    }
    // A comparison needs its baseline; only the absolute goal can be judged alone. If a filter
    // leaves out "floor/copy8", "arith/first" still gets a verdict, while "parse/word" without its
    // floor shows its time and goal but an empty verdict.
    const bool judged = row.goal != Goal::kShown && (hasBase || row.goal == Goal::kAbsolute);
    const char* verdict = !judged ? "" : meets(row, ns, baseNs) ? "met" : "MISSED";
    // No operation should allocate: shown beside every verdict.
    const char* allocates = op->second.allocs > 0 ? " (allocates)" : "";
    std::printf("%-28s %12.2f %12s %8s %7.2f %-16s %s%s\n", row.label, ns, baseText, ratioText,
                op->second.allocs, goalText(row).c_str(), verdict, allocates);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own options out of argc and argv, so it has to come before the check for
  // arguments that nobody recognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Handed over by pointer and read again after the run, so it has to outlive it.
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Printed after all benchmarks have run, because a row may need a baseline that is registered
  // and run later than its operation.
  printTable(reporter.results());
  // A row marked MISSED still ends with 0; a script that wants to act on missed goals has to read
  // the table.
  return reporter.failed() ? 1 : 0;
}
