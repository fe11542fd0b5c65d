// The rounds of a poll.
#include "tools/edhost/Poll.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "tools/edhost/Text.h"

namespace edhost {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

void waitInterval(uint32_t intervalMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(intervalMs);
  while (Clock::now() < until && !interruptRequested()) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(10), until - Clock::now()));
  }
}

}  // namespace

int poll(const Output& output, Link& link, RunPlan& plan, const ValueView& view) {
  const bool polling = view.options.repeat != 1;
  PollTally tally;
  bool interrupted = false;
  bool shownAny = false;
  int exit = kExitOk;
  for (uint64_t n = 0; view.options.repeat == 0 || n < view.options.repeat; ++n) {
    if (n != 0) waitInterval(view.options.intervalMs);
    if (interruptRequested()) {
      interrupted = true;
      break;
    }
    const auto started = std::chrono::system_clock::now();
    Round round;
    try {
      round = fetch(link, plan, view.targets);
    } catch (const Interrupted&) {
      interrupted = true;
      break;
    } catch (const DeviceGone& error) {
      output.err << "edhost: " << error.what() << '\n';
      exit = kExitLink;
      break;
    }
    ++tally.rounds;
    ++(round.failed == 0 ? tally.whole : tally.failed);
    const std::string when =
        polling ? "round " + std::to_string(n + 1) + " at " + isoTime(started) + ": " : "";
    if (output.json && polling) {
      output.out << json{{"round", n + 1},
                         {"time", isoTime(started)},
                         {"values", valuesJson(view, round)}}
                        .dump()
                 << '\n';
    } else if (output.json) {
      output.out << valuesJson(view, round).dump(2) << '\n';
    } else {
      writeValuesText(output, view, round, when,
                      view.options.timestamps ? isoTime(started) + "  " : "", shownAny);
      shownAny = shownAny || round.failed < view.targets.size();
    }
    if (view.csv != nullptr) writeValuesCsv(view, round, isoTime(started));
    // Each round goes out whole, and a closed pipe or a full disk ends the poll at once.
    flushOrFail(output.out);
  }
  if (polling) writeSummary(output, tally, link);
  if (!polling && tally.whole == 1) writeRetried(output, link);
  writeHoles(output, plan);
  if (exit != kExitOk) return exit;
  if (interrupted && tally.whole == 0) return interruptExitCode();
  return tally.failed != 0 || tally.whole == 0 ? int{kExitLink} : int{kExitOk};
}

}  // namespace edhost
