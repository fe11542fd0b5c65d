// One round's requests, and the holes a refused request is split at.
#include "tools/edhost/Round.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace edhost {

// Carries out one round: fetch sends the plan's requests in order, stores the elements they bring
// and notes a failure against each target it touches. A request refused with exception 2 goes to
// splitAtHoles, and the parts replace it in the plan itself, so later rounds with that plan start
// from the split requests. Ordinary link errors are recorded in the round, while a lost device or
// an interrupt leaves fetch as an exception. The link's counters run on across calls, so fetch
// adds only each request's difference to the caller's counts.
std::string holeText(const Hole& hole) {
  const WireAreaInfo& area = wireAreaInfo(hole.area);
  // Hole positions count from 0 and the shown elements from 1: a hole at 102 with count 8 reads as
  // elements 103 to 110.
  const std::string first = elementText(area, hole.first + 1);
  return hole.count == 1 ? first : first + " to " + elementText(area, hole.first + hole.count);
}

namespace {

// The requests that read a refused request's tags without its holes, and the holes;
// none when it bridged no hole.
std::vector<ReadRequest> splitAtHoles(RunPlan& plan, const ReadRequest& request,
                                      const std::vector<Target>& targets) {
  std::vector<WireSpan> spans;
  for (const std::size_t tag : request.tags) spans.push_back(targets[tag].wire.span);
  PlanLimits tight = plan.limits;
  // With no gap allowed, the new plan no longer reads elements that lie between the tags.
  tight.gap = 0;
  ReadPlan split = planWithGap(spans, tight);
  // A single request means there was nothing to split, and a refusal means the tags cannot be
  // planned this way; either way the caller treats the original error as final.
  if (split.requests.size() < 2 || !split.refusals.empty()) return {};
  uint64_t end = request.first;
  for (ReadRequest& part : split.requests) {
    // Parts that touch or overlap leave no hole, and the test keeps the unsigned difference from
    // wrapping. For a request at 100 split into 100 count 2 and 110 count 1, end is 102 and the
    // hole is 102 with count 8.
    if (part.first > end) {
      plan.holes.push_back(
          {request.area, static_cast<uint32_t>(end), static_cast<uint32_t>(part.first - end)});
    }
    end = uint64_t{part.first} + part.count;
    // The new plan numbers tags by their place in spans; this turns them back into target indices.
    // With request.tags {4, 7}, tag 1 becomes 7.
    for (std::size_t& tag : part.tags) tag = request.tags[tag];
  }
  return split.requests;
}

// One request's elements into `elements`; LinkError when it fails.
void readInto(Link& link, const ReadRequest& request, Elements& elements) {
  if (wireAreaInfo(request.area).bits) {
    const std::vector<uint8_t> bits = link.readBits(request.area, request.first, request.count);
    // Bits are widened to 16 bits so that both kinds of area share one element store.
    elements.put(request.area, request.first, std::vector<uint16_t>(bits.begin(), bits.end()));
  } else {
    elements.put(request.area, request.first,
                 link.readRegisters(request.area, request.first, request.count));
  }
}

}  // namespace

void addCounts(LinkCounts& counts, const LinkCounts& before, const LinkCounts& after) {
  counts.requests += after.requests - before.requests;
  counts.answers += after.answers - before.answers;
  counts.timeouts += after.timeouts - before.timeouts;
  counts.badCrcs += after.badCrcs - before.badCrcs;
  counts.malformed += after.malformed - before.malformed;
  counts.exceptions += after.exceptions - before.exceptions;
  counts.droppedBytes += after.droppedBytes - before.droppedBytes;
  const auto took = after.answerTime - before.answerTime;
  counts.answerTime += took;
  // Without a new answer there is no turnaround to compare.
  if (after.answers != before.answers)
    counts.worstAnswerTime = std::max(counts.worstAnswerTime, took);
}

Round fetch(Link& link, RunPlan& plan, const std::vector<Target>& targets, LinkCounts& counts) {
  Round round;
  round.failures.resize(targets.size());
  round.statuses.resize(targets.size());
  // Its destructor clears the progress line however fetch is left, by return or by exception.
  const Progress progress;
  for (std::size_t i = 0; i < plan.requests.size(); ++i) {
    if (interruptRequested()) throw Interrupted{};
    progress.show("request " + std::to_string(i + 1) + " of " +
                  std::to_string(plan.requests.size()));
    // A copy, because the split below erases and inserts in plan.requests, which would invalidate
    // a reference.
    const ReadRequest request = plan.requests[i];
    const LinkCounts before = link.counts();
    std::string failure;
    std::string status;
    bool split = false;
    try {
      readInto(link, request, round.elements);
    } catch (const DeviceGone&) {
      // Passed on, as no further request could succeed; the handler below would record it as a
      // mere failed request.
      throw;
    } catch (const LinkError& error) {
      constexpr uint8_t kIllegalDataAddress = 2;
      const auto* refused = dynamic_cast<const ExceptionAnswer*>(&error);
      if (refused != nullptr && refused->code == kIllegalDataAddress) {
        const std::vector<ReadRequest> parts = splitAtHoles(plan, request, targets);
        if (!parts.empty()) {
          const auto at = plan.requests.begin() + static_cast<std::ptrdiff_t>(i);
          plan.requests.insert(plan.requests.erase(at), parts.begin(), parts.end());
          split = true;
        }
      }
      if (!split) failure = error.what();
      if (refused != nullptr) status = "exception " + std::to_string(refused->code);
    }
    const LinkCounts& after = link.counts();
    addCounts(counts, before, after);
    ++round.sent;
    // Silent means that every request sent, retries included, timed out: 3 requests with 3
    // time-outs and no answer. One damaged answer among them makes it "no valid answer" instead.
    const bool silent = after.answers == before.answers &&
                        after.timeouts - before.timeouts == after.requests - before.requests;
    if (silent) ++round.silent;
    if (status.empty()) status = silent ? "no answer" : "no valid answer";
    if (split) {
      // At index 0 the unsigned value wraps and the loop's increment brings it back to 0, so the
      // first part is sent next.
      --i;  // the first part next
      continue;
    }
    if (failure.empty()) continue;
    for (const std::size_t target : request.tags) {
      // A target keeps its first failure and is counted once in round.failed, even if several
      // requests carry it.
      if (!round.failures[target].empty()) continue;
      round.failures[target] = failure;
      round.statuses[target] = status;
      ++round.failed;
    }
  }
  return round;
}

std::vector<WireSpan> spansOf(const std::vector<Target>& targets) {
  std::vector<WireSpan> spans;
  spans.reserve(targets.size());
  for (const Target& target : targets) spans.push_back(target.wire.span);
  return spans;
}

// Progress appears only when standard error is a terminal, so redirected logs stay free of control
// sequences.
Progress::Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (shown_) std::cerr << "\r\033[K" << std::flush;
}

void Progress::show(const std::string& text) const {
  // Returns to the start of the line and clears it, so a shorter text leaves nothing of a longer
  // one behind.
  if (shown_) std::cerr << "\r\033[Kedhost: " << text << std::flush;
}

}  // namespace edhost
