// serve's Modbus TCP side on any stream a client sends, in any pieces: the frames
// taken are whole and of Modbus headers, nothing is lost or made up between them,
// what waits is never a whole frame, and the bytes held stay under one frame. The
// input: a byte of piece sizes' seed, then the stream.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/serve/Listener.h"

namespace {

using namespace edhost;
namespace mbap = protocol::mbap;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  // Pieces of 1 to 64 bytes, as recv might hand them on.
  const std::size_t piece = 1 + data[0] % 64;
  std::vector<uint8_t> held;
  std::vector<uint8_t> seen;  // every frame taken, in turn, and then what is held
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::span<const uint8_t> part = stream.subspan(at, std::min(piece, stream.size() - at));
    held.insert(held.end(), part.begin(), part.end());
    const serve::StreamFrames taken = serve::takeFrames(held);
    for (const std::vector<uint8_t>& frame : taken.frames) {
      FUZZ_CHECK(frame.size() > mbap::kHeader && frame.size() <= mbap::kMaxFrame);
      FUZZ_CHECK(mbap::headerFault(mbap::headerOf(frame)).empty());
      FUZZ_CHECK(mbap::frameLength(frame) == frame.size());
      seen.insert(seen.end(), frame.begin(), frame.end());
    }
    if (!taken.fault.empty()) {
      // The stream ends at the bad header, which waits at the head of what is held.
      FUZZ_CHECK(held.size() >= mbap::kHeader);
      FUZZ_CHECK(mbap::headerFault(mbap::headerOf(held)) == taken.fault);
      seen.insert(seen.end(), held.begin(), held.end());
      FUZZ_CHECK(std::equal(seen.begin(), seen.end(), stream.begin()));
      return 0;
    }
    // What waits is no whole frame, and never more than one frame's worth.
    FUZZ_CHECK(held.size() < mbap::kHeader || held.size() < mbap::frameLength(held));
    FUZZ_CHECK(held.size() < mbap::kMaxFrame);
  }
  seen.insert(seen.end(), held.begin(), held.end());
  FUZZ_CHECK(seen.size() == stream.size() && std::equal(seen.begin(), seen.end(), stream.begin()));
  return 0;
}
