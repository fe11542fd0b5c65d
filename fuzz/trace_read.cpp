// The trace reader on any bytes: a refusal is an InputError, never a crash;
// a frame taken lies within the bytes given.
#include <string_view>

#include "fuzz_input.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/trace/TraceRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  try {
    for (const edhost::trace::TracedFrame& frame : edhost::trace::readTrace(file)) {
      FUZZ_CHECK(frame.bytes.size() + frame.comment.size() <= size);
    }
  } catch (const edhost::InputError&) {
  }
  return 0;
}
