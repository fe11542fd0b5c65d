// A poll's output: values, summary, holes and the plan.
#include "tools/edhost/PollOutput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"

namespace edhost {

using nlohmann::json;

namespace {

// Turns what a poll has read, counted and planned into text, JSON rows and CSV rows. Each value
// passes through rawOf and formOf, so the three formats agree on its order and its form. Values
// and plans go to output.out, while failures, holes and the summary go to output.err, which keeps
// the data stream free of messages. For the CSV log, openCsvLog comes first, then writeValuesCsv
// for a round's rows, then flushCsvLog, where a failed write is noticed. The functions keep no
// state between calls: views, tallies and plans are handed in by the caller.
std::string milliseconds(std::chrono::microseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
  return text;
}

// A target's own form wins over the command's --as setting. The result refers to a string inside
// the view's options or the target, so it must not outlive them.
const std::string& formOf(const ValueView& view, const Target& target) {
  return target.as.empty() ? view.options.as : target.as;
}

// Follows the same precedence as formOf: the order named by the target, or else the one of the
// view.
uint64_t rawOf(const ValueView& view, const Round& round, const Target& target) {
  return rawValue(round.elements, target.wire,
                  target.order.empty() ? view.order : orderNamed(target.order));
}

}  // namespace

// Meant for a target whose entry in round.failures is empty; the callers here test that first,
// since a failed target has no value to show.
std::string valueText(const ValueView& view, const Round& round, const Target& target) {
  return shownValue(rawOf(view, round, target), target.wire.bits(), formOf(view, target));
}

// The answers stand in the order of view.targets, and each carries either "value" or "error",
// never both, so a reader can tell a failure by the key alone.
json valuesJson(const ValueView& view, const Round& round) {
  json answers = json::array();
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    json answer = {{"text", target.text}};
    // The prefix doubles as the sign that the run reads several slaves; without it the rows leave
    // out node and slave.
    if (!view.prefix.empty()) {
      answer["node"] = view.node;
      answer["slave"] = view.slave;
    }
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
  // Text with none of these characters passes unchanged. Otherwise the field is wrapped in quotes
  // and each inner quote doubled: 5" pipe, left becomes "5"" pipe, left".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Reads errno, so the callers set it to 0 before the operation; a value still 0 means the stream
// failed without a system reason, and the general wording is used.
std::string writeFailure(const std::string& path) {
  return "cannot write --csv " + path + ": " +
         (errno != 0 ? std::strerror(errno) : "the write failed");
}

// The log's first line, without its line end, and whether its last byte ends a line.
struct LogEnds {
  std::string header;
  bool endsLine = true;
};

LogEnds logEnds(const std::string& path) {
  // Binary mode keeps carriage returns and line ends as they are in the file, which both tests
  // below depend on.
  std::ifstream file(path, std::ios::binary);
  char start[256] = {};
  file.read(start, sizeof start);
  // Only the bytes really read count, as a log may be shorter than the buffer. A first line longer
  // than the buffer is cut, but it is still longer than the expected header and so compares
  // unequal.
  std::string header(start, static_cast<std::size_t>(file.gcount()));
  header = header.substr(0, header.find('\n'));
  // A log saved with CR LF line ends still matches the header.
  if (header.ends_with('\r')) header.pop_back();
  // Reading a file shorter than the buffer leaves the stream in a failed state, in which the seek
  // below would do nothing.
  file.clear();
  // Steps to the last byte, which needs a file that is not empty; openCsvLog calls this only for
  // such files.
  file.seekg(-1, std::ios::end);
  const bool endsLine = file.get() == '\n';
  return {header, endsLine};
}

}  // namespace

void openCsvLog(std::ofstream& csv, const std::string& path) {
  // The error code keeps the file queries from throwing. A path that does not exist is no regular
  // file and counts as a new log. A failed size query returns a nonzero value, which is why the
  // error is tested after it.
  std::error_code error;
  // A device or a pipe is only written; a regular file already holding a log is appended to.
  const bool existing = std::filesystem::is_regular_file(path, error) &&
                        std::filesystem::file_size(path, error) != 0 && !error;
  const LogEnds ends = existing ? logEnds(path) : LogEnds{};
  // Drops the line end of kCsvHeader, because logEnds returns the first line without one.
  const std::string header(kCsvHeader, std::strlen(kCsvHeader) - 1);
  // Checked before the file is opened for writing, so a refused file is left untouched.
  if (existing && ends.header != header) {
    throw InputError("--csv " + path + ": its first line is not the log's header " + header +
                     " but \"" + shown(ends.header) +
                     "\"; rows are only added to a log of the same columns: give a new file");
  }
  errno = 0;
  csv.open(path, std::ios::binary | std::ios::app);
  if (!csv) throw InputError(writeFailure(path));
  // A row a run killed cut short keeps its own line.
  if (existing && !ends.endsLine) csv << '\n';
  // An empty regular file gets the header as well, since it does not count as existing; so does a
  // device or a pipe.
  if (!existing) csv << kCsvHeader;
  // Flushing now makes a header that cannot be written fail here, not with the first round's rows.
  flushCsvLog(csv, path);
}

void flushCsvLog(std::ofstream& csv, const std::string& path) {
  errno = 0;
  // A stream that failed in an earlier write stays failed, so this also catches errors from rows
  // written since the last flush.
  if (!csv.flush()) throw InputError(writeFailure(path));
}

void writeValuesCsv(const ValueView& view, const Round& round, const std::string& time) {
  // The view must carry a log here: view.csv may be null in general and is not tested.
  std::ostream& csv = *view.csv;
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    const bool ok = round.failures[i].empty();
    // A failed tag leaves the value column empty and puts its reason in the status column, so the
    // number of columns stays the same.
    const std::string value = ok ? valueText(view, round, target) : "";
    // The time is written without csvField, so the caller must pass text free of commas, quotes
    // and line ends.
    csv << time << ',' << csvField(view.node) << ',' << view.slave << ',' << csvField(target.name)
        << ',' << csvField(target.text) << ',' << csvField(value) << ','
        << csvField(ok ? std::string("ok") : round.failures[i]) << '\n';
  }
}

void writeValuesText(const Output& output, const ValueView& view, const Round& round,
                     const std::string& when, const std::string& stamp, bool separate) {
  if (separate && !view.targets.empty()) output.out << '\n';
  // A first pass finds the widest name and address text, so that the columns line up in the
  // second.
  std::size_t nameWidth = 0;
  std::size_t textWidth = 0;
  for (const Target& target : view.targets) {
    nameWidth = std::max(nameWidth, target.name.size());
    textWidth = std::max(textWidth, target.text.size());
  }
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    const Target& target = view.targets[i];
    // A tag that failed keeps its row, its status in place of the value.
    const std::string value =
        round.failures[i].empty() ? valueText(view, round, target) : "failed: " + round.statuses[i];
    output.out << stamp << view.prefix;
    if (view.named) {
      // Pads to the widest name plus two spaces: with names "A" and "Speed" the width is 5, and
      // "A" is followed by 5 - 1 + 2 = 6 spaces.
      output.out << target.name << std::string(nameWidth - target.name.size() + 2, ' ')
                 << target.text << std::string(textWidth - target.text.size() + 2, ' ') << value
                 << '\n';
    } else {
      output.out << target.text << ": " << value << '\n';
    }
  }
  // A slave put aside is one line, not one a tag.
  if (round.aside) {
    // The first failure speaks for the whole slave, so a round marked aside needs at least one
    // target. Returning here skips the line for each tag below.
    output.err << "edhost: " << when << "slave " << view.slave << ": " << round.failures.front()
               << ", " << counted(view.targets.size(), "tag") << " not read\n";
    return;
  }
  // Standard output shows only the short status of a failure; the full reason follows here, under
  // the target's subject.
  for (std::size_t i = 0; i < view.targets.size(); ++i) {
    if (round.failures[i].empty()) continue;
    output.err << "edhost: " << when << view.targets[i].subject << ": " << round.failures[i]
               << '\n';
  }
}

namespace {

// "3 requests, 3 answers, 0 time-outs, 0 bad CRCs, 0 malformed or foreign, 0 exceptions".
std::string countsText(const LinkCounts& c) {
  return counted(c.requests, "request") + ", " + counted(c.answers, "answer") + ", " +
         counted(c.timeouts, "time-out") + ", " + counted(c.badCrcs, "bad CRC") + ", " +
         std::to_string(c.malformed) + " malformed or foreign, " +
         counted(c.exceptions, "exception");
}

// "1.2 ms on average, 1.9 ms at worst"; "" before any answer.
std::string turnaroundText(const LinkCounts& c) {
  // Also keeps the average below from dividing by zero.
  if (c.answers == 0) return "";
  return milliseconds(c.answerTime / static_cast<int64_t>(c.answers)) + " on average, " +
         milliseconds(c.worstAnswerTime) + " at worst";
}

// "10 rounds", or "stopped by Ctrl-C after 5 of 100 rounds".
std::string roundsText(const PollTally& tally) {
  // The signal decides the wording: none gives the plain count, SIGINT reads as Ctrl-C and any
  // other as SIGTERM. When asked is 0 the poll had no set length, so no "of N" is given.
  if (tally.signal == 0) return counted(tally.rounds, "round");
  const std::string by = tally.signal == SIGINT ? "Ctrl-C" : "SIGTERM";
  if (tally.asked == 0) return "stopped by " + by + " after " + counted(tally.rounds, "round");
  return "stopped by " + by + " after " + std::to_string(tally.rounds) + " of " +
         counted(tally.asked, "round");
}

}  // namespace

void writeSummary(const Output& output, const PollTally& tally, const Link& link,
                  const std::vector<SlaveTally>& slaves) {
  // The totals come from the link's own counters, not from adding up the slaves' tallies.
  const LinkCounts& c = link.counts();
  output.err << "edhost: summary: " << roundsText(tally) << " (" << tally.whole << " whole, "
             << tally.failed << " failed"
             << (tally.overruns != 0 ? ", " + std::to_string(tally.overruns) +
                                           " longer than --interval, the next started at once"
                                     : "")
             << "), " << countsText(c) << ", " << counted(c.droppedBytes, "byte") << " dropped, "
             << counted(c.lateAnswers, "late answer") << " dropped";
  if (c.answers != 0) {
    output.err << "; the " << (slaves.size() > 1 ? "slaves'" : "slave's") << " turnaround "
               << turnaroundText(c) << " (--turnaround)";
  }
  output.err << '\n';
  // With a single slave its line would only repeat the totals.
  if (slaves.size() < 2) return;
  for (const SlaveTally& slave : slaves) {
    output.err << "edhost:   slave " << slave.slave << " ("
               << (slave.node.empty() ? "the driver's default" : slave.node)
               << "): " << counted(slave.rounds, "round") << " read, " << countsText(slave.counts);
    if (slave.counts.answers != 0) output.err << "; turnaround " << turnaroundText(slave.counts);
    if (slave.aside.count() != 0) {
      output.err << "; put aside " << milliseconds(slave.aside) << " in all";
    }
    output.err << '\n';
  }
}

void writeHoles(const Output& output, const RunPlan& plan, const std::string& who) {
  if (plan.holes.empty()) return;
  std::string holes;
  for (const Hole& hole : plan.holes) holes += (holes.empty() ? "" : ", ") + holeText(hole);
  output.err << "edhost: " << who
             << " refused unused elements a request bridged (exception 2): " << holes
             << "; read around them from then on\n";
}

void writeRetried(const Output& output, const Link& link) {
  const std::string faults = link.faults();
  if (!faults.empty()) output.err << "edhost: on " << link.device() << ": " << faults << '\n';
}

namespace {

// The nanosecond counterpart of milliseconds(), with the same format: 3100000 gives "3.1 ms".
std::string millisecondsOf(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
  return text;
}

}  // namespace

namespace {

json requestsJson(const NodePlan& node, const LineTiming& line) {
  json requests = json::array();
  for (const ReadRequest& request : node.plan.requests) {
    json names = json::array();
    // A request names its tags by their index in node.targets, so plan and targets must belong
    // together and keep their order.
    for (const std::size_t tag : request.tags) names.push_back(node.targets[tag].name);
    const RequestCost cost = requestCost(line, request.area, request.count);
    requests.push_back({{"function", wireAreaInfo(request.area).readFunction},
                        {"address", request.first},
                        {"count", request.count},
                        {"tags", names},
                        {"bytesOut", cost.bytesOut},
                        {"bytesIn", cost.bytesIn},
                        {"ms", static_cast<double>(cost.ns) / 1e6}});
  }
  return requests;
}

void writeRequests(const Output& output, const NodePlan& node, const LineTiming& line) {
  for (const ReadRequest& request : node.plan.requests) {
    output.out << protocol::functionName(wireAreaInfo(request.area).readFunction) << " address "
               << request.first << " count " << request.count << ":";
    const char* separator = " ";
    for (const std::size_t tag : request.tags) {
      output.out << separator << node.targets[tag].name;
      separator = ", ";
    }
    const RequestCost cost = requestCost(line, request.area, request.count);
    output.out << " (" << cost.bytesOut << " bytes out, " << cost.bytesIn << " in, "
               << millisecondsOf(cost.ns) << ")\n";
  }
}

// ", 3.1 ms less than --gap 0 takes"; "" under a fixed gap or when it saves nothing.
std::string savedText(const std::optional<uint64_t>& gapZeroNs, uint64_t total) {
  // The comparison also guards the unsigned subtraction below from wrapping round. With 12.4 ms
  // for gap 0 and a total of 9.3 ms the text says 3.1 ms less.
  if (!gapZeroNs || *gapZeroNs <= total) return "";
  return ", " + millisecondsOf(*gapZeroNs - total) + " less than --gap 0 takes";
}

}  // namespace

void writePlan(const Output& output, const std::vector<NodePlan>& nodes, const LineTiming& line,
               const std::string& lineText) {
  uint64_t total = 0;
  std::optional<uint64_t> gapZero;
  std::size_t requests = 0;
  std::size_t tags = 0;
  for (const NodePlan& node : nodes) {
    total += planTime(line, node.plan.requests);
    // Stays empty as long as no node brings a figure, and then neither output mentions --gap 0.
    if (node.gapZeroNs) gapZero = gapZero.value_or(0) + *node.gapZeroNs;
    requests += node.plan.requests.size();
    tags += node.targets.size();
  }
  if (output.json) {
    json answer = {{"line", lineText}, {"cycleMs", static_cast<double>(total) / 1e6}};
    if (gapZero) answer["gapZeroMs"] = static_cast<double>(*gapZero) / 1e6;
    // The shape depends on the number of nodes: one node has its requests at the top level,
    // several are listed under "nodes" with a time for each. A consumer must expect both.
    if (nodes.size() == 1) {
      answer["requests"] = requestsJson(nodes.front(), line);
    } else {
      json list = json::array();
      for (const NodePlan& node : nodes) {
        json entry = {{"node", node.node},
                      {"slave", node.slave},
                      {"requests", requestsJson(node, line)},
                      {"cycleMs", static_cast<double>(planTime(line, node.plan.requests)) / 1e6}};
        if (node.gapZeroNs) entry["gapZeroMs"] = static_cast<double>(*node.gapZeroNs) / 1e6;
        list.push_back(entry);
      }
      answer["nodes"] = list;
    }
    output.out << answer.dump(2) << '\n';
    return;
  }
  // With a single node the heading and the subtotal are left out, as the closing line already
  // gives the same figures.
  for (const NodePlan& node : nodes) {
    const uint64_t own = planTime(line, node.plan.requests);
    if (nodes.size() > 1) output.out << "slave " << node.slave << " (" << node.node << "):\n";
    writeRequests(output, node, line);
    if (nodes.size() > 1) {
      output.out << "slave " << node.slave << ": " << counted(node.plan.requests.size(), "request")
                 << " for " << counted(node.targets.size(), "tag") << ", " << millisecondsOf(own)
                 << savedText(node.gapZeroNs, own) << "\n\n";
    }
  }
  output.out << counted(requests, "request") << " for " << counted(tags, "tag");
  if (nodes.size() > 1) output.out << " of " << counted(nodes.size(), "slave");
  output.out << ": " << millisecondsOf(total) << " a cycle at " << lineText
             << savedText(gapZero, total) << '\n';
}

}  // namespace edhost
