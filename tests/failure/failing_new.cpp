// Replaces every throwing and non-throwing form of the global operator new
// and delete. The tests run on one thread, so plain counters do.
#include "failure/failing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Each replaced new asks one countdown for permission before it takes memory from malloc, and each
// replaced delete ends in one release, so a single live count covers the plain, array, sized and
// nothrow forms. A test arms the countdown, runs its call and disarms. The failure that strikes
// leaves the countdown at zero, which is also the disarmed state, so later allocations pass.
std::size_t countdown = 0;  // 0: disarmed
failing_new::Failure armedFailure = failing_new::Failure::kBadAlloc;
bool struck = false;
std::size_t live = 0;

// False when this allocation is the one that must fail.
bool mayAllocate() {
  // Armed with 2, the first call lowers the count to 1 and passes, the second reaches 0 and fails.
  // After that the left test answers first, so the unsigned count is not lowered below zero.
  if (countdown == 0 || --countdown != 0) return true;
  struck = true;
  return false;
}

void* allocate(std::size_t size) {
  if (!mayAllocate()) {
    if (armedFailure == failing_new::Failure::kOtherException) throw failing_new::InjectedError();
    throw std::bad_alloc();
  }
  // malloc(0) may answer null, which would pass for exhausted memory; new must give a real block
  // even for size 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++live;
  return block;
}

void* allocateNoThrow(std::size_t size) noexcept {
  // Both kinds of failure become null here, since a noexcept form cannot throw.
  if (!mayAllocate()) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++live;
  return block;
}

void release(void* block) noexcept {
  // Deleting null is legal and was never counted; without this return the live count would drift.
  if (block == nullptr) return;
  --live;
  std::free(block);
}

}  // namespace

namespace failing_new {

void failAllocation(std::size_t n, Failure failure) {
  countdown = n;
  armedFailure = failure;
  struck = false;
}

bool disarm() {
  countdown = 0;
  return struck;
}

std::size_t liveBlocks() { return live; }

}  // namespace failing_new

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateNoThrow(size);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
