// The pcapng blocks of a trace, written by hand: libpcap writes only pcap, which
// has no direction or comment a frame, and LightPcapNg, which writes pcapng, is GPL.
// One section header, one interface (the line), one enhanced packet block a frame.
#include "tools/edhost/trace/TraceFile.h"

#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/trace/Pcapng.h"

namespace edhost::trace {
namespace {

constexpr uint64_t kSectionLengthUnknown = std::numeric_limits<uint64_t>::max();
// if_tsresol 9: times in nanoseconds, as the system clock gives them.
constexpr char kNanoseconds = 9;
// No snap length: every record holds its frame whole.
constexpr uint32_t kNoSnapLength = 0;
// An option's length is 16 bits.
constexpr std::size_t kMaxOptionBytes = 0xFFFF;
// A block's length is 32 bits, header, options and padding included.
constexpr std::size_t kMaxFrameBytes = std::numeric_limits<uint32_t>::max() / 2;

template <typename T>
void appendLittleEndian(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<char>(static_cast<uint8_t>(value >> (8 * i))));
  }
}

template <typename T>
std::string littleEndian(T value) {
  std::string bytes;
  appendLittleEndian(bytes, value);
  return bytes;
}

// A block built whole in memory, little-endian (its byte-order magic tells
// readers so), its length filled in once its options are in.
class Block {
 public:
  explicit Block(uint32_t type) {
    put(type);
    put(uint32_t{0});
  }
  template <typename T>
  void put(T value) {
    appendLittleEndian(bytes_, value);
  }
  // Bytes padded with zeros to a multiple of 4, as every field of a block is.
  void putPadded(std::string_view data) {
    bytes_.append(data);
    bytes_.append((4 - data.size() % 4) % 4, '\0');
  }
  void option(uint16_t code, std::string_view value) {
    put(code);
    put(static_cast<uint16_t>(value.size()));
    putPadded(value);
  }
  std::string finish() && {
    option(kEndOfOptions, {});
    const auto length = static_cast<uint32_t>(bytes_.size() + sizeof(uint32_t));
    put(length);
    bytes_.replace(4, sizeof length, littleEndian(length));
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

// A comment as an option holds it: cut before the character that does not fit.
std::string_view fitted(std::string_view comment) {
  if (comment.size() <= kMaxOptionBytes) return comment;
  std::size_t end = kMaxOptionBytes;
  while (end > 0 && (static_cast<unsigned char>(comment[end]) & 0xC0u) == 0x80u) --end;
  return comment.substr(0, end);
}

std::string lastError() {
  return errno != 0 ? std::generic_category().message(errno) : "the write did not complete";
}

std::string sectionHeader() {
  Block block(kSectionHeader);
  block.put(kByteOrderMagic);
  block.put(uint16_t{1});  // version 1.0
  block.put(uint16_t{0});
  block.put(kSectionLengthUnknown);
  block.option(kUserApplication, "edhost " EDHOST_VERSION);
  return std::move(block).finish();
}

std::string interfaceDescription(std::string_view lineName) {
  Block block(kInterfaceDescription);
  block.put(kLinkTypeUser0);
  block.put(uint16_t{0});
  block.put(kNoSnapLength);
  if (!lineName.empty()) block.option(kInterfaceName, fitted(lineName));
  block.option(kTimeResolution, std::string_view(&kNanoseconds, 1));
  return std::move(block).finish();
}

uint64_t nanosecondsSinceEpoch(std::chrono::system_clock::time_point seen) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(seen.time_since_epoch());
  return since.count() < 0 ? 0 : static_cast<uint64_t>(since.count());
}

}  // namespace

TraceFile::TraceFile(const std::string& path, std::string_view lineName) : path_(path) {
  // Unbuffered, so that each record is one write of its own and none waits in memory.
  file_.rdbuf()->pubsetbuf(nullptr, 0);
  errno = 0;
  file_.open(filePath(path), std::ios::binary | std::ios::trunc);
  if (!file_) throw InputError("cannot create the trace " + path + ": " + lastError());
  write(sectionHeader() + interfaceDescription(lineName));
}

void TraceFile::frame(Direction direction, std::chrono::system_clock::time_point seen,
                      std::span<const uint8_t> bytes, std::string_view comment) {
  if (bytes.size() > kMaxFrameBytes) throw std::length_error("a frame too long for a trace");
  const uint64_t time = nanosecondsSinceEpoch(seen);
  const auto length = static_cast<uint32_t>(bytes.size());
  Block block(kEnhancedPacket);
  block.put(uint32_t{0});  // the one interface
  block.put(static_cast<uint32_t>(time >> 32));
  block.put(static_cast<uint32_t>(time & 0xFFFFFFFFu));
  block.put(length);  // captured
  block.put(length);  // on the line
  block.putPadded({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  block.option(kPacketFlags, littleEndian(direction == Direction::kIn ? kInbound : kOutbound));
  if (!comment.empty()) block.option(kComment, fitted(comment));
  write(std::move(block).finish());
}

void TraceFile::write(const std::string& record) {
  errno = 0;
  file_.write(record.data(), static_cast<std::streamsize>(record.size()));
  file_.flush();
  if (!file_) throw InputError("cannot write the trace " + path_ + ": " + lastError());
}

std::shared_ptr<TraceFile> openTrace(const std::string& path, std::string_view lineName) {
  return path.empty() ? nullptr : std::make_shared<TraceFile>(path, lineName);
}

}  // namespace edhost::trace
