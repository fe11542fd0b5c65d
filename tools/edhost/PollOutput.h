// What a poll prints: each round's values as text, JSON or CSV rows, the
// summary of the rounds, the holes read around, and the plan under --plan.
#pragma once

#include <cstdint>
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

struct ValueView {
  const std::vector<Target>& targets;
  ValueOrder order;  // the command's
  const LinkOptions& options;
  bool named;         // a tag list: "NAME  TEXT  VALUE"
  std::ostream* csv;  // --csv: the log, or null
};

nlohmann::json valuesJson(const ValueView& view, const Round& round);
// One row a tag: time, name, address text, value, status ("ok" or why it failed); the round
// goes out whole, so that a log survives the run being ended between rounds.
void writeValuesCsv(const ValueView& view, const Round& round, const std::string& time);
// The values a round read, one a line, and its failures; a blank line before
// them when `separate` and a value is shown.
void writeValuesText(const Output& output, const ValueView& view, const Round& round,
                     const std::string& when, const std::string& stamp, bool separate);

struct PollTally {
  uint64_t rounds = 0;
  uint64_t whole = 0;
  uint64_t failed = 0;
};

// The summary of a poll, on standard error.
void writeSummary(const Output& output, const PollTally& tally, const Link& link);
// The holes the slave refused, once at the end of the run.
void writeHoles(const Output& output, const RunPlan& plan);
// The faults the retries of a one-shot command covered.
void writeRetried(const Output& output, const Link& link);
// Each request with its bytes and its time on the line, and the cycle's
// total; for the least-time plan, what it saves against --gap 0.
void writePlan(const Output& output, const ReadPlan& plan, const std::vector<Target>& targets,
               const LineTiming& line, const std::string& lineText,
               const std::optional<uint64_t>& gapZeroNs);

}  // namespace edhost
