// Faults on purpose: a chosen share of a simulated slave's answers late, lost,
// with a bad CRC or an exception, drawn the same way for the same seed.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace edhost::serve {

enum class Fault : uint8_t { kLate, kLost, kBadCrc, kException, kNone };
inline constexpr std::size_t kFaultKinds = 4;

// "late", "lost", "crc", "exception"; "none".
const char* faultName(Fault fault);

class FaultDice {
 public:
  // Adds "KIND=PERCENT"; InputError for an unknown kind, a share that is no
  // whole number from 0 to 100, or shares that add up to more than 100.
  void add(const std::string& option);
  void seed(uint32_t seed) { random_.seed(seed); }
  // The fault of the next answer.
  Fault next();
  bool any() const { return total_ != 0; }

 private:
  std::array<unsigned, kFaultKinds> percent_{};
  unsigned total_ = 0;
  // mt19937's sequence is fixed by the standard: the same faults on every platform.
  std::mt19937 random_{1};
};

}  // namespace edhost::serve
