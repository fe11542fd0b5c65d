// The rounds of a poll, and the slaves put aside in them.
#include "tools/edhost/Poll.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "tools/edhost/LiveTable.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/protocol/Pdu.h"

namespace edhost {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

void waitUntil(Clock::time_point until) {
  while (Clock::now() < until && !interruptRequested()) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(10), until - Clock::now()));
  }
}

// A node as the poll keeps it: what it did, and whether it is put aside.
struct NodeState {
  NodeRun& run;
  SlaveTally tally;
  bool aside = false;
  uint64_t asideAfter = 0;  // the round it was put aside after
  Clock::time_point asideSince;
  Clock::time_point nextProbe;
  std::string change;  // the change of state this round, said after its values
};

// One try of the node's first request, never retried: true when the slave answered it,
// an exception included.
bool probe(Link& link, NodeState& state) {
  const ReadRequest& request = state.run.plan.requests.front();
  const protocol::Pdu pdu = protocol::readRequest(wireAreaInfo(request.area).readFunction,
                                                  static_cast<uint16_t>(request.first),
                                                  static_cast<uint16_t>(request.count));
  const LinkCounts before = link.counts();
  const protocol::Verdict verdict =
      link.probe(protocol::rtu::frame(static_cast<uint8_t>(state.tally.slave), pdu)).verdict;
  addCounts(state.tally.counts, before, link.counts());
  return verdict == protocol::Verdict::kAnswer || verdict == protocol::Verdict::kException;
}

// Every target failed with one reason, nothing sent.
Round asideRound(const NodeState& state) {
  Round round;
  round.aside = true;
  round.failures.assign(
      state.run.node.targets.size(),
      "put aside since round " + std::to_string(state.asideAfter) + " (no answer)");
  round.statuses.assign(round.failures.size(), "put aside");
  round.failed = round.failures.size();
  return round;
}

// The node's round: read, or skipped while it is put aside, with a probe once every
// --revive; each change of state on standard error.
Round nodeRound(Link& link, NodeState& state, const LinkOptions& options, uint64_t n,
                bool several) {
  link.setSlave(state.tally.slave);
  const auto now = Clock::now();
  if (state.aside) {
    if (now < state.nextProbe) return asideRound(state);
    if (!probe(link, state)) {
      state.nextProbe = Clock::now() + std::chrono::milliseconds(options.reviveMs);
      return asideRound(state);
    }
    state.aside = false;
    state.tally.aside +=
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state.asideSince);
    state.change = "slave " + std::to_string(state.tally.slave) + " answers again at round " +
                   std::to_string(n) + " (" + isoTime(std::chrono::system_clock::now()) + ")";
  }
  Round round = fetch(link, state.run.plan, state.run.node.targets, state.tally.counts);
  ++state.tally.rounds;
  // Alone on the line a slave holds up no other, and a single round has no next: there the
  // next round is its probe.
  if (several && options.repeat != 1 && round.sent != 0 && round.silent == round.sent) {
    state.aside = true;
    state.asideAfter = n;
    state.asideSince = Clock::now();
    state.nextProbe = state.asideSince + std::chrono::milliseconds(options.reviveMs);
    state.change = "slave " + std::to_string(state.tally.slave) + " put aside after round " +
                   std::to_string(n) + ": no answer (" + isoTime(std::chrono::system_clock::now()) +
                   "); probed every " + std::to_string(options.reviveMs) + " ms";
  }
  return round;
}

ValueView viewOf(const NodeState& state, const LinkOptions& options, bool named, std::ofstream* csv,
                 bool several) {
  return ValueView{state.run.node.targets,
                   state.run.order,
                   options,
                   named,
                   csv,
                   state.tally.node,
                   state.tally.slave,
                   several ? "slave " + std::to_string(state.tally.slave) + "  " : ""};
}

// The round in the live table; the last change of a slave's state at its foot.
void showLive(LiveScreen& live, uint64_t n, const std::vector<NodeState>& states,
              const std::vector<ValueView>& views, const std::vector<Round>& rounds,
              const std::vector<std::chrono::nanoseconds>& took) {
  std::vector<LiveNode> nodes;
  std::string note;
  for (std::size_t i = 0; i < states.size(); ++i) {
    nodes.push_back({views[i], rounds[i], states[i].tally, states[i].run.planNs, took[i]});
    if (!states[i].change.empty()) note = states[i].change;
  }
  live.show(n, nodes, note);
}

}  // namespace

int poll(const Output& output, Link& link, std::vector<NodeRun>& runs, const LinkOptions& options,
         bool named, std::ofstream* csv) {
  const bool polling = options.repeat != 1;
  const bool several = runs.size() > 1;
  std::vector<NodeState> states;
  for (NodeRun& run : runs) {
    NodeState& state = states.emplace_back(NodeState{run, {}, false, 0, {}, {}, {}});
    state.tally.node = run.node.file;
    state.tally.slave = run.node.settings.slave;
  }
  PollTally tally;
  tally.asked = options.repeat;
  bool interrupted = false;
  Clock::time_point roundStart;
  bool shownAny = false;
  int exit = kExitOk;
  std::optional<LiveScreen> live;
  if (options.live) live.emplace(output.out);
  for (uint64_t n = 0; options.repeat == 0 || n < options.repeat; ++n) {
    // --interval is the period from one round's start to the next: a round longer than it
    // starts the next at once, and counts.
    if (n != 0) {
      const auto due = roundStart + std::chrono::milliseconds(options.intervalMs);
      if (options.intervalMs != 0 && Clock::now() >= due) ++tally.overruns;
      waitUntil(due);
    }
    if (interruptRequested()) {
      interrupted = true;
      break;
    }
    roundStart = Clock::now();
    const auto started = std::chrono::system_clock::now();
    std::vector<Round> rounds;
    std::vector<std::chrono::nanoseconds> took;
    try {
      for (NodeState& state : states) {
        const auto begun = Clock::now();
        rounds.push_back(nodeRound(link, state, options, n + 1, several));
        took.push_back(Clock::now() - begun);
      }
    } catch (const Interrupted&) {
      interrupted = true;
      break;
    } catch (const DeviceGone& error) {
      output.err << "edhost: " << error.what() << '\n';
      exit = kExitLink;
      break;
    }
    ++tally.rounds;
    bool failed = false;
    for (const Round& round : rounds) failed = failed || round.failed != 0;
    ++(failed ? tally.failed : tally.whole);
    const std::string when =
        polling ? "round " + std::to_string(n + 1) + " at " + isoTime(started) + ": " : "";
    json values = json::array();
    std::vector<ValueView> views;
    views.reserve(states.size());
    // A blank line between rounds that show values, none between the nodes of one.
    bool separate = shownAny;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const ValueView& view = views.emplace_back(viewOf(states[i], options, named, csv, several));
      if (live) {
        // The table shows the values and the failures.
      } else if (output.json) {
        for (json& value : valuesJson(view, rounds[i])) values.push_back(std::move(value));
      } else {
        writeValuesText(output, view, rounds[i], when,
                        options.timestamps ? isoTime(started) + "  " : "", separate);
        const bool shown = !view.targets.empty();
        shownAny = shownAny || shown;
        separate = separate && !shown;
      }
      if (csv != nullptr) writeValuesCsv(view, rounds[i], isoTime(started));
    }
    if (output.json && polling) {
      output.out << json{{"round", n + 1}, {"time", isoTime(started)}, {"values", values}}.dump()
                 << '\n';
    } else if (output.json) {
      output.out << values.dump(2) << '\n';
    }
    if (live) showLive(*live, n + 1, states, views, rounds, took);
    for (NodeState& state : states) {
      if (!state.change.empty() && !live) output.err << "edhost: " << state.change << '\n';
      state.change.clear();
    }
    // Each round goes out whole, and a closed pipe or a full disk ends the poll at once.
    if (csv != nullptr) flushCsvLog(*csv, options.csv);
    flushOrFail(output.out);
  }
  if (live) live->redraw();
  live.reset();  // the terminal as it was, before the summary
  std::vector<SlaveTally> slaves;
  for (NodeState& state : states) {
    if (state.aside) {
      state.tally.aside +=
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state.asideSince);
    }
    slaves.push_back(state.tally);
  }
  if (interrupted) tally.signal = interruptSignal();
  if (polling) writeSummary(output, tally, link, slaves);
  if (!polling && tally.whole == 1) writeRetried(output, link);
  for (const NodeRun& run : runs) {
    writeHoles(output, run.plan,
               several ? "slave " + std::to_string(run.node.settings.slave) : "the slave");
  }
  if (exit != kExitOk) return exit;
  // A poll until a signal ends by one; any other is cut short.
  if (interrupted && (options.repeat != 0 || tally.rounds == 0)) return interruptExitCode();
  return tally.failed != 0 || tally.whole == 0 ? int{kExitLink} : int{kExitOk};
}

}  // namespace edhost
