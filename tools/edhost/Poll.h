// The poll: a round at a time, as often as --repeat asks, each round's values
// printed as it ends, and the summary after the last.
#pragma once

#include "tools/edhost/PollOutput.h"
#include "tools/edhost/Round.h"
#include "tools/edhost/link/Link.h"

namespace edhost {

// One round a time, as often as asked: a failed round is reported and the
// poll goes on; a device gone, a signal or an output that cannot be written
// ends it.
int poll(const Output& output, Link& link, RunPlan& plan, const ValueView& view);

}  // namespace edhost
