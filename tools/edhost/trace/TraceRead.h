// A trace read back: the frames of a pcapng file as TraceFile writes it, for
// the commissioning report's timeline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/edhost/trace/TraceFile.h"

namespace edhost::trace {

struct TracedFrame {
  Direction direction;
  uint64_t ns;  // since the epoch
  std::string bytes;
  std::string comment;  // "" for a frame
};

// The enhanced packet blocks of a little-endian pcapng file, other blocks skipped; InputError
// for bytes that are no such file, or a block cut short.
std::vector<TracedFrame> readTrace(std::string_view file);

}  // namespace edhost::trace
