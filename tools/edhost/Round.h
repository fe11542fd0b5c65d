// One round of a poll: every request of the run's plan sent, each answer's
// elements kept, each failure kept to the targets its request serves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/edhost/Plan.h"
#include "tools/edhost/Targets.h"
#include "tools/edhost/Values.h"
#include "tools/edhost/link/Link.h"

namespace edhost {

// What one round read: the elements, and for each target that could not be
// read, why ("" for those that were).
struct Round {
  Elements elements;
  std::vector<std::string> failures;
  // For each failure, its short status as a row of values shows it: "no answer",
  // "no valid answer", "exception 2", "put aside"; "" for a tag read.
  std::vector<std::string> statuses;
  std::size_t failed = 0;
  std::size_t sent = 0;    // requests sent
  std::size_t silent = 0;  // of them, those every try of which drew no answer
  bool aside = false;      // the slave was put aside: nothing was sent
};

// Unused elements a bridged request read that the slave refused: read around
// for the rest of the run.
struct Hole {
  WireArea area;
  uint32_t first;
  uint32_t count;
};

// "400011 to 400013".
std::string holeText(const Hole& hole);

// The plan of a run: its requests, changed where a hole splits one.
struct RunPlan {
  std::vector<ReadRequest> requests;
  PlanLimits limits;
  std::vector<Hole> holes;
};

// Every request of the plan, each failure kept to the targets it serves; a
// bridged request the slave refuses with exception 2 is split at its holes,
// so that reading an element no tag names never costs a value. A device gone
// or a signal ends the round. What the line did for these requests is added to `counts`.
Round fetch(Link& link, RunPlan& plan, const std::vector<Target>& targets, LinkCounts& counts);

// Adds what the line did from `before` to `after` to `counts`; the worst turnaround is the
// worst of one answer, so that it holds per slave.
void addCounts(LinkCounts& counts, const LinkCounts& before, const LinkCounts& after);

std::vector<WireSpan> spansOf(const std::vector<Target>& targets);

// "edhost: request 3 of 12" on standard error, one line rewritten in place,
// only when it is a terminal; cleared at the end.
class Progress {
 public:
  Progress();
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void show(const std::string& text) const;

 private:
  bool shown_;
};

}  // namespace edhost
