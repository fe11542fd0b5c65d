// The faults of the simulated slaves, drawn answer by answer.
#include "tools/edhost/serve/Faults.h"

#include "modbus/Protocol.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"

namespace edhost::serve {
namespace {

// Indexed by the number of a Fault, so the order here has to follow the enum's. kNone comes after
// the four kinds and has no entry.
constexpr const char* kFaultNames[] = {"late", "lost", "crc", "exception"};

}  // namespace

// kNone is picked out first, since its number, 4, would read past the table.
const char* faultName(Fault fault) {
  return fault == Fault::kNone ? "none" : kFaultNames[static_cast<std::size_t>(fault)];
}

// Cuts the option at the first '@' and the part before it at the first '='. "crc=5@17" gives kind
// "crc", percent 5 and slave 17; without an '@' the share goes to kEverySlave.
void FaultDice::add(const std::string& option) {
  const std::size_t at = option.find('@');
  const std::string share = option.substr(0, at);
  const std::size_t equals = share.find('=');
  const std::string kind = share.substr(0, equals);
  std::size_t index = 0;
  while (index < kFaultKinds && kind != kFaultNames[index]) ++index;
  // Checked before the percent is read: with no '=' there is no text after it to read, and an
  // index of kFaultKinds would lie outside the shares.
  if (equals == std::string::npos || index == kFaultKinds) {
    throw InputError("--fault " + shown(option) +
                     ": give KIND=PERCENT or KIND=PERCENT@SLAVE, KIND one of late, lost, crc, "
                     "exception");
  }
  int64_t percent = 0;
  const std::string fault = numberFault(share.substr(equals + 1), 0, 100, percent);
  if (!fault.empty()) throw InputError("--fault " + shown(option) + ": " + fault);
  int64_t slave = kEverySlave;
  if (at != std::string::npos) {
    const std::string badSlave =
        numberFault(option.substr(at + 1), modbus_protocol::kFirstSlaveAddress,
                    modbus_protocol::kLastSlaveAddress, slave);
    if (!badSlave.empty()) {
      throw InputError("--fault " + shown(option) + ": the slave address " + badSlave);
    }
  }
  // Makes an entry for the slave even at 0 percent. "late=0@5" thus gives slave 5 shares of its
  // own that add up to 0, and next() no longer falls back to those for every slave.
  Shares& shares = shares_[static_cast<int>(slave)];
  // The kind's former share comes out before the new one goes in, so a repeated option replaces:
  // "late=10" then "late=30" leaves a total of 30, not 40.
  shares.total = shares.total - shares.percent[index] + static_cast<unsigned>(percent);
  shares.percent[index] = static_cast<unsigned>(percent);
  if (shares.total > 100) {
    throw InputError("--fault " + shown(option) + ": the shares add up to " +
                     std::to_string(shares.total) + "%, more than every answer");
  }
}

Fault FaultDice::next(int slave) {
  auto found = shares_.find(slave);
  if (found == shares_.end()) found = shares_.find(kEverySlave);
  // Returns before the generator is touched, so answers of a slave without faults do not shift the
  // draws of the others.
  if (found == shares_.end() || found->second.total == 0) return Fault::kNone;
  // 10,000 slots: a share of 1% is 100 of them exactly, and the modulo's bias is below 1e-5.
  const unsigned draw = static_cast<unsigned>(random_() % 10'000u);
  unsigned below = 0;
  for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
    // The kinds lie end to end over the slots. With late=1 and lost=2, draws 0 to 99 are late, 100
    // to 299 lost, and from 300 on there is no fault.
    below += found->second.percent[kind] * 100;
    if (draw < below) return static_cast<Fault>(kind);
  }
  return Fault::kNone;
}

}  // namespace edhost::serve
