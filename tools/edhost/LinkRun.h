// A link command's run: the settings files it goes by (RunSettings), the
// targets its address texts name (Targets), the poll that reads them round by
// round (Round, Poll) and prints what each round obtained (PollOutput), and
// the frame that gives each failure its exit code. Shared by the link family
// (read, write, port open) and tags read.
#pragma once

#include <functional>
#include <vector>

#include "tools/edhost/Poll.h"
#include "tools/edhost/PollOutput.h"
#include "tools/edhost/Round.h"
#include "tools/edhost/RunSettings.h"
#include "tools/edhost/Targets.h"

namespace edhost {

// Link failures, refusals and usage errors end a command with their own exit
// codes; with --json the failure is also the command's JSON document.
int guarded(const Output& output, const std::function<int()>& command);
// Reads every node's targets, in the order given, as often as --repeat asks, all on one
// port; or prints the plans under --plan.
int readNodes(Driver& driver, const Output& output, const LinkOptions& options,
              const std::vector<PollNode>& nodes, bool named);
// Reads the targets of the one node the options name.
int readValues(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<Target>& targets, bool named);

}  // namespace edhost
