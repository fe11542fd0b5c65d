// A link command's frame: its exit codes, and the read of its targets.
#include "tools/edhost/LinkRun.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "tools/edhost/Console.h"
#include "tools/edhost/LineCost.h"
#include "tools/edhost/Poll.h"
#include "tools/edhost/Text.h"

namespace edhost {

using nlohmann::json;

// Link failures, refusals and usage errors end a command with their own exit
// codes; with --json the failure is also the command's JSON document.
int guarded(const Output& output, const std::function<int()>& command) {
  // The message goes to the error stream in either mode; the JSON document is added on the output
  // stream. Returning the exit code lets each handler below report and return in one statement.
  const auto failure = [&](const char* what, int exit) {
    output.err << "edhost: " << what << '\n';
    if (output.json) output.out << json{{"error", what}, {"exit", exit}}.dump(2) << '\n';
    return exit;
  };
  // Exceptions of types not listed here pass through to the caller. Interrupted carries no
  // message, so it yields only an exit code, without an error line or a JSON document.
  try {
    return command();
  } catch (const LinkError& error) {
    return failure(error.what(), kExitLink);
  } catch (const Refusal& error) {
    return failure(error.what(), kExitRefused);
  } catch (const InputError& error) {
    return failure(error.what(), kExitUsage);
  } catch (const Interrupted&) {
    return interruptExitCode();
  }
}

namespace {

// The line as the plan's costs see it: the port settings and the slave's turnaround.
LineTiming timingOf(const PortSettings& port, uint32_t turnaroundMs, bool modbusTcp) {
  // Converts the port's signed fields to the unsigned ones of the cost model, and the turnaround
  // from milliseconds to microseconds: 1 becomes 1000.
  LineSettings line;
  line.baud = static_cast<uint32_t>(port.baud);
  line.dataBits = static_cast<uint32_t>(port.dataBits);
  line.parity = port.parity;
  line.stopBits = static_cast<uint32_t>(port.stopBits);
  line.txWaitMs = static_cast<uint32_t>(port.txWaitMs);
  line.turnaroundUs = turnaroundMs * 1000;
  line.perRequest = modbusTcp;
  return lineTiming(line);
}

// What the plan's costs went by, as --plan says it.
std::string costBasis(const PortSettings& port, bool modbusTcp, uint32_t turnaroundMs) {
  if (!modbusTcp) return lineName(port);
  return "Modbus TCP, each request costing its turnaround of " + std::to_string(turnaroundMs) +
         " ms and TxWait " + std::to_string(port.txWaitMs) + " ms";
}

// Each target whose span no request can read whole, named with the reason; Refusal then.
void refuseUnreadable(const Output& output, const ReadPlan& plan,
                      const std::vector<Target>& targets) {
  // All refusals are printed before the one exception is thrown, so a user sees every unreadable
  // tag in a single run. A refusal's span number indexes targets, which therefore must be the list
  // the plan's spans were made from, in the same order.
  if (plan.refusals.empty()) return;
  for (const PlanRefusal& refusal : plan.refusals) {
    output.err << "edhost: " << targets[refusal.span].subject << ": " << refusalReason(refusal)
               << '\n';
  }
  throw Refusal(counted(plan.refusals.size(), "tag") +
                " cannot be read whole by one request; a value read in two could be torn");
}

// --live where the table cannot be drawn, or with an output it would garble: InputError.
void refuseLive(const Output& output, const LinkOptions& options) {
  // Runs before the CSV log and the device are opened, so a refused --live leaves both untouched.
  if (output.json)
    throw InputError("--live draws a table for a person, --json is for scripts: not both");
  const std::string fault = redrawFault();
  if (!fault.empty())
    throw InputError("--live: " + fault + "; the rounds print as lines without it");
  if (!options.csv.empty() && isStandardOutput(options.csv))
    throw InputError("--live: --csv " + options.csv + " is the terminal the table is drawn on");
}

}  // namespace

// Works in stages: check the forms, read the port settings, plan every node, then either print the
// plans or open the link and poll. A fault in an early stage ends the command before the device is
// touched. The node list must not be empty, since the link is opened with the first node's
// settings.
int readNodes(Driver& driver, const Output& output, const LinkOptions& options,
              const std::vector<PollNode>& nodes, bool named) {
  // A target's own form goes before the command's. The error is thrown again with the target's
  // subject in front, because checkForm() knows only the form and the width.
  for (const PollNode& node : nodes) {
    for (const Target& target : node.targets) {
      try {
        checkForm(target.as.empty() ? options.as : target.as, target.wire.bits());
      } catch (const InputError& error) {
        throw InputError(target.subject + ": " + error.what());
      }
    }
  }
  const PortSettings port = portOf(driver, output, options);
  const bool modbusTcp = modbusTcpDevice(options.device);
  const LineTiming line = timingOf(port, options.turnaroundMs, modbusTcp);
  std::vector<ReadPlan> plans;
  // plans[i] belongs to nodes[i]; the loops below rely on this shared index.
  for (const PollNode& node : nodes) {
    const std::vector<WireSpan> spans = spansOf(node.targets);
    const PlanLimits& limits = node.settings.reads;
    plans.push_back(options.gapAuto ? planLeastTime(spans, limits, line)
                                    : planWithGap(spans, limits));
    refuseUnreadable(output, plans.back(), node.targets);
  }
  // Returns before any log or device is opened, so --plan also works with no slave connected.
  if (options.plan) {
    std::vector<NodePlan> shown;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Under --gap auto the plan is also costed with a gap of 0, giving writePlan() a time to
      // compare with. The limits are copied first, so the node's own gap stays as it was.
      std::optional<uint64_t> gapZero;
      if (options.gapAuto) {
        PlanLimits tight = nodes[i].settings.reads;
        tight.gap = 0;
        gapZero = planTime(line, planWithGap(spansOf(nodes[i].targets), tight).requests);
      }
      shown.push_back(
          {nodes[i].file, nodes[i].settings.slave, plans[i], nodes[i].targets, gapZero});
    }
    writePlan(output, shown, line, costBasis(port, modbusTcp, options.turnaroundMs));
    return kExitOk;
  }
  if (options.live) refuseLive(output, options);
  std::ofstream csv;
  if (!options.csv.empty()) openCsvLog(csv, options.csv);
  // One link serves all nodes, whatever their number.
  const std::unique_ptr<Link> link = openLink(options, port, nodes.front().settings);
  std::vector<NodeRun> runs;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Each run joins a node to its planned requests, its own value order, and the time the plan
    // predicts for one round.
    runs.push_back({nodes[i],
                    {plans[i].requests, nodes[i].settings.reads, {}},
                    commandOrder(options, nodes[i].settings),
                    planTime(line, plans[i].requests)});
  }
  // A null log pointer tells poll() that no CSV was asked for. The log, the link and the runs are
  // locals here and live until poll() returns.
  return poll(output, *link, runs, options, named, options.csv.empty() ? nullptr : &csv);
}

// The one-node case of readNodes(). The node settings are read while the argument is built, so a
// fault in them is reported before one in the port settings or in a target's form.
int readValues(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<Target>& targets, bool named) {
  const std::string file = options.nodeFile.empty() ? "" : inputName(options.nodeFile);
  return readNodes(driver, output, options, {{file, nodeOf(driver, output, options), targets}},
                   named);
}

}  // namespace edhost
