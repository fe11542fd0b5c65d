// Faults on purpose: a chosen share of a simulated slave's answers late, lost,
// with a bad CRC or an exception, drawn the same way for the same seed; for
// every slave, or for one of them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace edhost::serve {

enum class Fault : uint8_t { kLate, kLost, kBadCrc, kException, kNone };
inline constexpr std::size_t kFaultKinds = 4;

// "late", "lost", "crc", "exception"; "none".
const char* faultName(Fault fault);

class FaultDice {
 public:
  // Adds "KIND=PERCENT" for every slave, or "KIND=PERCENT@SLAVE" for one; a slave's own
  // shares stand in place of those for every slave. InputError for an unknown kind, a share
  // that is no whole number from 0 to 100, a slave address out of range, or shares of one
  // slave that add up to more than 100.
  void add(const std::string& option);
  void seed(uint32_t seed) { random_.seed(seed); }
  // The fault of the next answer of `slave`.
  Fault next(int slave);

 private:
  struct Shares {
    std::array<unsigned, kFaultKinds> percent{};
    unsigned total = 0;
  };
  static constexpr int kEverySlave = 0;
  std::map<int, Shares> shares_;  // by slave address, kEverySlave for the rest
  // mt19937's sequence is fixed by the standard: the same faults on every platform.
  std::mt19937 random_{1};
};

}  // namespace edhost::serve
