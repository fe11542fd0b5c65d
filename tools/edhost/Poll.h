// The poll: a round at a time, as often as --repeat asks, every node of the
// line read in each round in the order given, each round's values printed as
// it ends, and the summary after the last. A slave none of whose requests
// drew an answer in a round is put aside: probed once every --revive, and
// read again once it answers.
#pragma once

#include <string>
#include <vector>

#include "tools/edhost/PollOutput.h"
#include "tools/edhost/Round.h"
#include "tools/edhost/link/Link.h"

namespace edhost {

// One node of a run: its settings file, its settings and the targets read from it.
struct PollNode {
  std::string file;  // the node file's name as messages show it; "": the driver's default
  NodeSettings settings;
  std::vector<Target> targets;
};

// A node's part of the run: its plan, changed where a hole splits one request.
struct NodeRun {
  const PollNode& node;
  RunPlan plan;
  ValueOrder order;
  uint64_t planNs = 0;  // the plan's time on the line, for --live
};

// One round a time, as often as asked: a failed round is reported and the
// poll goes on; a device gone, a signal or an output that cannot be written
// ends it.
int poll(const Output& output, Link& link, std::vector<NodeRun>& runs, const LinkOptions& options,
         bool named, std::ofstream* csv);

}  // namespace edhost
