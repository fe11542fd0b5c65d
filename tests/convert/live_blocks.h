// Counts the old node blocks a driver holds: array allocations of exactly the
// block's size still alive, so that a leaked or released block is seen in
// every build, not only under LeakSanitizer.
#pragma once

#include <cstddef>

namespace convert_test {

std::size_t liveOldNodeBlocks();

}  // namespace convert_test
