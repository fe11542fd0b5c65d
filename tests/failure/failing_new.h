// The global allocation functions of the failure tests: they count the
// blocks alive and can make the n-th allocation from now fail, either as an
// allocation fails (std::bad_alloc) or with another exception.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace failing_new {

enum class Failure { kBadAlloc, kOtherException };

// Thrown in place of an allocation for Failure::kOtherException.
struct InjectedError : std::runtime_error {
  InjectedError() : std::runtime_error("injected inside the module") {}
};

// Allocation n from now (1 for the next one) fails; one failure only.
void failAllocation(std::size_t n, Failure failure = Failure::kBadAlloc);
// Disarms; true when the armed failure struck.
bool disarm();
// Blocks allocated through operator new and not yet deleted.
std::size_t liveBlocks();

}  // namespace failing_new
