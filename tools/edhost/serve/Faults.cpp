// The faults of the simulated slaves, drawn answer by answer.
#include "tools/edhost/serve/Faults.h"

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"

namespace edhost::serve {
namespace {

// Turns KIND=PERCENT options into shares and draws at most one fault for an answer from them.
// add() keeps one share a kind and their sum in total_; next() lays the shares end to end over
// 10,000 slots, and a draw past the last share is no fault. The names stand in the order of the
// Fault enumerators, because an index into them is also cast to a Fault.
constexpr const char* kFaultNames[] = {"late", "lost", "crc", "exception"};

}  // namespace

const char* faultName(Fault fault) {
  return fault == Fault::kNone ? "none" : kFaultNames[static_cast<std::size_t>(fault)];
}

void FaultDice::add(const std::string& option) {
  const std::size_t equals = option.find('=');
  const std::string kind = option.substr(0, equals);
  std::size_t index = 0;
  while (index < kFaultKinds && kind != kFaultNames[index]) ++index;
  if (equals == std::string::npos || index == kFaultKinds) {
    throw InputError("--fault " + shown(option) +
                     ": give KIND=PERCENT, KIND one of late, lost, crc, exception");
  }
  int64_t share = 0;
  const std::string fault = numberFault(option.substr(equals + 1), 0, 100, share);
  if (!fault.empty()) throw InputError("--fault " + shown(option) + ": " + fault);
  // A kind given again replaces its share: late=10, then late=30, makes 10 - 10 + 30 = 30.
  total_ = total_ - percent_[index] + static_cast<unsigned>(share);
  percent_[index] = static_cast<unsigned>(share);
  if (total_ > 100) {
    throw InputError("--fault " + shown(option) + ": the shares add up to " +
                     std::to_string(total_) + "%, more than every answer");
  }
}

Fault FaultDice::next() {
  if (total_ == 0) return Fault::kNone;
  // 10,000 slots: a share of 1% is 100 of them exactly, and the modulo's bias is below 1e-5.
  const unsigned draw = static_cast<unsigned>(random_() % 10'000u);
  unsigned below = 0;
  for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
    // With late 5 and crc 10, draws 0 to 499 are late and 500 to 1499 crc; lost, at 0, takes no
    // slot.
    below += percent_[kind] * 100;
    if (draw < below) return static_cast<Fault>(kind);
  }
  return Fault::kNone;
}

}  // namespace edhost::serve
