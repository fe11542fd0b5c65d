// The array allocation functions of the conversion tests, replaced to count
// live blocks of the old node block's size.
#include "convert/live_blocks.h"

#include <cstdlib>
#include <new>

#include "driver/CMOD_SIOM.h"

namespace {

std::size_t liveBlocks = 0;
// Few blocks are alive at once; a block beyond the table is simply not counted.
void* trackedBlocks[64] = {};

void track(void* block) {
  for (void*& slot : trackedBlocks) {
    if (slot != nullptr) continue;
    slot = block;
    ++liveBlocks;
    return;
  }
}

void untrack(void* block) {
  for (void*& slot : trackedBlocks) {
    if (slot != block) continue;
    slot = nullptr;
    --liveBlocks;
    return;
  }
}

}  // namespace

namespace convert_test {
std::size_t liveOldNodeBlocks() { return liveBlocks; }
}  // namespace convert_test

void* operator new[](std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (size == CMOD_SIOM::kOldNodeBlockSize) track(block);
  return block;
}

void operator delete[](void* block) noexcept {
  if (block == nullptr) return;
  untrack(block);
  std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept { operator delete[](block); }
