// What a poll prints: each round's values as text, JSON or CSV rows, the
// summary of the rounds, the holes read around, and the plan under --plan.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/edhost/LineCost.h"
#include "tools/edhost/Round.h"
#include "tools/edhost/RunSettings.h"
#include "tools/edhost/Targets.h"

namespace edhost {

// One node's values as a round shows them.
struct ValueView {
  const std::vector<Target>& targets;
  ValueOrder order;  // the command's
  const LinkOptions& options;
  bool named;         // a tag list: "NAME  TEXT  VALUE"
  std::ostream* csv;  // --csv: the log, or null
  std::string node;   // the node file's name; "": the driver's default
  int slave = 0;      // its slave address
  // Begins each value line: "slave 17  " when the run reads several; then JSON rows
  // carry the node and the slave too.
  std::string prefix;
};

// The CSV log's first line.
inline constexpr const char* kCsvHeader = "time,node,slave,name,address,value,status\n";

// A target's value as the round read it, in its form.
std::string valueText(const ValueView& view, const Round& round, const Target& target);

// The CSV log at `path`, appended to: a new or empty file gets the header, an existing log
// whose first line is another is refused; InputError, with the file and the reason, when it
// cannot be written.
void openCsvLog(std::ofstream& csv, const std::string& path);
// Each round is flushed whole; InputError when the log cannot take it.
void flushCsvLog(std::ofstream& csv, const std::string& path);

nlohmann::json valuesJson(const ValueView& view, const Round& round);
// One row a tag: time, node, slave, name, address text, value, status ("ok" or why it failed).
void writeValuesCsv(const ValueView& view, const Round& round, const std::string& time);
// Each tag's row, its value or, when it failed, its status; each failure also on standard
// error. A blank line before them when `separate`.
void writeValuesText(const Output& output, const ValueView& view, const Round& round,
                     const std::string& when, const std::string& stamp, bool separate);

struct PollTally {
  uint64_t rounds = 0;
  uint64_t whole = 0;
  uint64_t failed = 0;
  uint64_t asked = 0;     // --repeat; 0: until a signal
  int signal = 0;         // the signal that stopped the poll; 0: none
  uint64_t overruns = 0;  // rounds longer than --interval
};

// What one slave of the run did, for the summary.
struct SlaveTally {
  std::string node;
  int slave = 0;
  uint64_t rounds = 0;  // rounds it was read in
  LinkCounts counts;
  std::chrono::milliseconds aside{0};  // how long it was put aside
};

// The summary of a poll, on standard error: the line's totals, and each slave's when several.
void writeSummary(const Output& output, const PollTally& tally, const Link& link,
                  const std::vector<SlaveTally>& slaves);
// The holes `who` ("the slave", "slave 17") refused, once at the end of the run.
void writeHoles(const Output& output, const RunPlan& plan, const std::string& who);
// The faults the retries of a one-shot command covered.
void writeRetried(const Output& output, const Link& link);
// One node's plan as --plan shows it.
struct NodePlan {
  std::string node;
  int slave = 0;
  const ReadPlan& plan;
  const std::vector<Target>& targets;
  std::optional<uint64_t> gapZeroNs;  // the least-time plan: what --gap 0 would take
};

// Each node's requests with their bytes and their time on the line, each node's time
// when several, and the cycle's total; for the least-time plan, what it saves against --gap 0.
void writePlan(const Output& output, const std::vector<NodePlan>& nodes, const LineTiming& line,
               const std::string& lineText);

}  // namespace edhost
