// pcapng read back as TraceFile writes it: little-endian blocks, each an
// enhanced packet block with its direction in its flags and maybe a comment.
#include "tools/edhost/trace/TraceRead.h"

#include "tools/edhost/Report.h"
#include "tools/edhost/trace/Pcapng.h"

namespace edhost::trace {
namespace {

// Block type, length, and the length again at its end.
constexpr std::size_t kBlockFrame = 12;
// Interface, time (two words), captured and original lengths.
constexpr std::size_t kPacketFields = 20;

// Least significant byte first: 01 02 00 00 reads as 0x0201, 513. There is no bounds check here,
// so callers make sure four bytes remain at `at`.
uint32_t word(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The cast to uint8_t comes first because char may be signed: a sign-extended 0x80 would set
    // the bits of the higher bytes too.
    value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  }
  return value;
}

uint16_t half(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
std::size_t padded(std::size_t size) { return (size + 3) / 4 * 4; }

[[noreturn]] void malformed(const std::string& why) {
  throw InputError("the trace is no pcapng file as edhost writes one: " + why);
}

// The frame of an enhanced packet block's body.
TracedFrame packet(std::string_view body) {
  if (body.size() < kPacketFields) malformed("a packet block too short");
  // The time's high word comes before its low one, though each word is little-endian. The frame
  // counts as outbound until a flags option says otherwise.
  TracedFrame frame{Direction::kOut, uint64_t{word(body, 4)} << 32 | word(body, 8), {}, {}};
  const std::size_t captured = word(body, 12);
  // The size check above keeps this subtraction from wrapping.
  if (captured > body.size() - kPacketFields) malformed("a packet longer than its block");
  frame.bytes = std::string(body.substr(kPacketFields, captured));
  for (std::size_t at = kPacketFields + padded(captured); at + 4 <= body.size();) {
    const uint16_t code = half(body, at);
    const std::size_t length = half(body, at + 2);
    if (code == kEndOfOptions) break;
    if (length > body.size() - at - 4) malformed("an option longer than its block");
    const std::string_view value = body.substr(at + 4, length);
    if (code == kComment) frame.comment = std::string(value);
    if (code == kPacketFlags && length == 4 && (word(value, 0) & 3u) == kInbound) {
      frame.direction = Direction::kIn;
    }
    // The length leaves out the padding, so a 5-byte comment moves on by 4 + 8 = 12 bytes.
    at += 4 + padded(length);
  }
  return frame;
}

}  // namespace

std::vector<TracedFrame> readTrace(std::string_view file) {
  // The size is tested first, so an empty or tiny file is refused before word() reads past its
  // end.
  if (file.size() < kBlockFrame + 4 || word(file, 0) != kSectionHeader ||
      word(file, 8) != kByteOrderMagic) {
    malformed("no little-endian section header");
  }
  std::vector<TracedFrame> frames;
  for (std::size_t at = 0; at < file.size();) {
    if (file.size() - at < kBlockFrame) malformed("a block cut short");
    const std::size_t length = word(file, at + 4);
    // The lower bound also keeps the loop moving: a length of 0 would leave `at` where it is for
    // ever.
    if (length < kBlockFrame || length % 4 != 0 || length > file.size() - at) {
      malformed("a block of a wrong length");
    }
    if (word(file, at) == kEnhancedPacket) {
      // The body lies between the two leading words and the closing length: a 48-byte block has 36
      // bytes of it.
      frames.push_back(packet(file.substr(at + 8, length - kBlockFrame)));
    }
    at += length;
  }
  return frames;
}

}  // namespace edhost::trace
