// A poll's output: values, summary, holes and the plan.
#include "tools/edhost/PollOutput.h"

#include <chrono>
#include <cstdio>

#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"

namespace edhost {

using nlohmann::json;

namespace {

std::string milliseconds(std::chrono::microseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
  return text;
}

const std::string& formOf(const ValueView& view, const Target& target) {
  return target.as.empty() ? view.options.as : target.as;
}

uint64_t rawOf(const ValueView& view, const Round& round, const Target& target) {
  return rawValue(round.elements, target.wire,
                  target.order.empty() ? view.order : orderNamed(target.order));
}

}  // namespace

json valuesJson(const ValueView& view, const Round& round) {
  json answers = json::array();
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    json answer = {{"text", target.text}};
    if (view.named) answer["name"] = target.name;
    if (round.failures[i].empty()) {
      answer["value"] =
          valueJson(rawOf(view, round, target), target.wire.bits(), formOf(view, target));
    } else {
      answer["error"] = round.failures[i];
    }
    answers.push_back(answer);
  }
  return answers;
}

namespace {

// One CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

void writeValuesCsv(const ValueView& view, const Round& round, const std::string& time) {
  std::ostream& csv = *view.csv;
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    const bool ok = round.failures[i].empty();
    const std::string value =
        ok ? shownValue(rawOf(view, round, target), target.wire.bits(), formOf(view, target)) : "";
    csv << time << ',' << csvField(target.name) << ',' << csvField(target.text) << ','
        << csvField(value) << ',' << csvField(ok ? std::string("ok") : round.failures[i]) << '\n';
  }
  csv.flush();
  if (!csv.good()) throw InputError("cannot write --csv " + view.options.csv);
}

void writeValuesText(const Output& output, const ValueView& view, const Round& round,
                     const std::string& when, const std::string& stamp, bool separate) {
  if (separate && round.failed < view.targets.size()) output.out << '\n';
  std::size_t nameWidth = 0;
  std::size_t textWidth = 0;
  for (const Target& target : view.targets) {
    nameWidth = std::max(nameWidth, target.name.size());
    textWidth = std::max(textWidth, target.text.size());
  }
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    if (!round.failures[i].empty()) continue;
    const std::string value =
        shownValue(rawOf(view, round, target), target.wire.bits(), formOf(view, target));
    output.out << stamp;
    if (view.named) {
      output.out << target.name << std::string(nameWidth - target.name.size() + 2, ' ')
                 << target.text << std::string(textWidth - target.text.size() + 2, ' ') << value
                 << '\n';
    } else {
      output.out << target.text << ": " << value << '\n';
    }
  }
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    if (round.failures[i].empty()) continue;
    output.err << "edhost: " << when << view.targets[i].subject << ": " << round.failures[i]
               << '\n';
  }
}

void writeSummary(const Output& output, const PollTally& tally, const Link& link) {
  const LinkCounts& c = link.counts();
  output.err << "edhost: summary: " << counted(tally.rounds, "round") << " (" << tally.whole
             << " whole, " << tally.failed << " failed), " << counted(c.requests, "request") << ", "
             << counted(c.answers, "answer") << ", " << counted(c.timeouts, "time-out") << ", "
             << counted(c.badCrcs, "bad CRC") << ", " << c.malformed << " malformed or foreign, "
             << counted(c.exceptions, "exception") << ", " << counted(c.droppedBytes, "byte")
             << " dropped";
  if (c.answers != 0) {
    output.err << "; the slave's turnaround "
               << milliseconds(c.answerTime / static_cast<int64_t>(c.answers)) << " on average, "
               << milliseconds(c.worstAnswerTime) << " at worst (--turnaround)";
  }
  output.err << '\n';
}

void writeHoles(const Output& output, const RunPlan& plan) {
  if (plan.holes.empty()) return;
  std::string holes;
  for (const Hole& hole : plan.holes) holes += (holes.empty() ? "" : ", ") + holeText(hole);
  output.err << "edhost: the slave refused unused elements a request bridged (exception 2): "
             << holes << "; read around them from then on\n";
}

void writeRetried(const Output& output, const Link& link) {
  const std::string faults = link.faults();
  if (!faults.empty()) output.err << "edhost: on " << link.device() << ": " << faults << '\n';
}

namespace {

std::string millisecondsOf(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
  return text;
}

}  // namespace

void writePlan(const Output& output, const ReadPlan& plan, const std::vector<Target>& targets,
               const LineTiming& line, const std::string& lineText,
               const std::optional<uint64_t>& gapZeroNs) {
  const uint64_t total = planTime(line, plan.requests);
  if (output.json) {
    json requests = json::array();
    for (const ReadRequest& request : plan.requests) {
      json names = json::array();
      for (const std::size_t tag : request.tags) names.push_back(targets[tag].name);
      const RequestCost cost = requestCost(line, request.area, request.count);
      requests.push_back({{"function", wireAreaInfo(request.area).readFunction},
                          {"address", request.first},
                          {"count", request.count},
                          {"tags", names},
                          {"bytesOut", cost.bytesOut},
                          {"bytesIn", cost.bytesIn},
                          {"ms", static_cast<double>(cost.ns) / 1e6}});
    }
    json answer = {
        {"requests", requests}, {"line", lineText}, {"cycleMs", static_cast<double>(total) / 1e6}};
    if (gapZeroNs) answer["gapZeroMs"] = static_cast<double>(*gapZeroNs) / 1e6;
    output.out << answer.dump(2) << '\n';
    return;
  }
  for (const ReadRequest& request : plan.requests) {
    output.out << protocol::functionName(wireAreaInfo(request.area).readFunction) << " address "
               << request.first << " count " << request.count << ":";
    const char* separator = " ";
    for (const std::size_t tag : request.tags) {
      output.out << separator << targets[tag].name;
      separator = ", ";
    }
    const RequestCost cost = requestCost(line, request.area, request.count);
    output.out << " (" << cost.bytesOut << " bytes out, " << cost.bytesIn << " in, "
               << millisecondsOf(cost.ns) << ")\n";
  }
  output.out << counted(plan.requests.size(), "request") << " for "
             << counted(targets.size(), "tag") << ": " << millisecondsOf(total) << " a cycle at "
             << lineText;
  if (gapZeroNs) {
    output.out << ", " << millisecondsOf(*gapZeroNs > total ? *gapZeroNs - total : 0)
               << " less than --gap 0 takes";
  }
  output.out << '\n';
}

}  // namespace edhost
