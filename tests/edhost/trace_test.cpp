// The trace of the line without a line: the pcapng file read back block by
// block (lengths, types, options, the frames' bytes, times and directions),
// and the recording port's grouping of what a port received into frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/edhost/Report.h"
#include "tools/edhost/trace/TraceFile.h"
#include "tools/edhost/trace/TraceRead.h"
#include "tools/edhost/trace/TracingPort.h"

namespace {

namespace fs = std::filesystem;
namespace trace = edhost::trace;
using trace::Direction;
using Bytes = std::vector<uint8_t>;
using Time = std::chrono::system_clock::time_point;

const fs::path kDir = fs::path(EDHOST_TEST_DIR) / "trace";

std::string fileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

uint32_t u32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
  return value;
}

uint16_t u16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                               static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

struct Block {
  uint32_t type = 0;
  std::string body;                         // between the two lengths
  std::map<uint16_t, std::string> options;  // by code, opt_endofopt not kept
};

// Every block of a pcapng file, checked as a reader walks it: each length a multiple of 4
// and the same at both ends, the options padded and closed by opt_endofopt at the block's end.
std::vector<Block> blocks(const std::string& file, std::size_t& frameBytes) {
  std::vector<Block> found;
  std::size_t at = 0;
  while (at < file.size()) {
    Block block;
    block.type = u32(file, at);
    const uint32_t length = u32(file, at + 4);
    EXPECT_EQ(length % 4, 0u);
    EXPECT_GE(length, 12u);
    EXPECT_LE(at + length, file.size());
    EXPECT_EQ(u32(file, at + length - 4), length)
        << "the trailing length of block " << found.size();
    block.body = file.substr(at + 8, length - 12);
    // Where the options begin: after each block type's fixed fields and any packet data.
    std::size_t options = 0;
    if (block.type == 0x0A0D0D0A) options = 16;
    if (block.type == 1) options = 8;
    if (block.type == 6) {
      frameBytes = u32(block.body, 12);
      options = 20 + (frameBytes + 3) / 4 * 4;
    }
    bool closed = false;
    while (options < block.body.size()) {
      const uint16_t code = u16(block.body, options);
      const uint16_t size = u16(block.body, options + 2);
      if (code == 0) {
        EXPECT_EQ(size, 0);
        closed = true;
        EXPECT_EQ(options + 4, block.body.size()) << "bytes behind opt_endofopt";
        break;
      }
      EXPECT_EQ(block.options.count(code), 0u) << "option " << code << " twice";
      block.options[code] = block.body.substr(options + 4, size);
      options += 4 + (size + 3u) / 4 * 4;
    }
    EXPECT_TRUE(closed) << "block " << found.size() << " has no opt_endofopt";
    found.push_back(block);
    at += length;
  }
  return found;
}

struct Record {
  Direction direction;
  Bytes bytes;
  std::string comment;
  uint64_t nanoseconds = 0;
  bool operator==(const Record& other) const {
    return direction == other.direction && bytes == other.bytes && comment == other.comment;
  }
};

std::ostream& operator<<(std::ostream& out, const Record& record) {
  out << (record.direction == Direction::kIn ? "in" : "out");
  for (uint8_t byte : record.bytes) out << ' ' << static_cast<int>(byte);
  return out << " \"" << record.comment << '"';
}

// The frames of a trace file after its section header and its one interface, checked.
std::vector<Record> records(const fs::path& path) {
  const std::string file = fileBytes(path);
  std::size_t frameBytes = 0;
  const std::vector<Block> all = blocks(file, frameBytes);
  EXPECT_GE(all.size(), 2u);
  if (all.size() < 2) return {};
  const Block& section = all[0];
  EXPECT_EQ(section.type, 0x0A0D0D0Au);
  EXPECT_EQ(u32(section.body, 0), 0x1A2B3C4Du);
  EXPECT_EQ(u32(section.body, 4), 1u);  // version 1.0
  EXPECT_TRUE(section.options.at(4).starts_with("edhost "));
  const Block& line = all[1];
  EXPECT_EQ(line.type, 1u);
  EXPECT_EQ(u16(line.body, 0), 147);
  EXPECT_EQ(line.options.at(9), std::string(1, '\x09'));  // nanoseconds
  std::vector<Record> found;
  for (std::size_t i = 2; i < all.size(); ++i) {
    const Block& block = all[i];
    EXPECT_EQ(block.type, 6u);
    EXPECT_EQ(u32(block.body, 0), 0u);  // the one interface
    const uint32_t captured = u32(block.body, 12);
    EXPECT_EQ(u32(block.body, 16), captured);
    const std::string data = block.body.substr(20, captured);
    const uint32_t flags = u32(block.options.at(2), 0);
    EXPECT_TRUE(flags == 1 || flags == 2) << flags;
    const auto comment = block.options.find(1);
    found.push_back({flags == 1 ? Direction::kIn : Direction::kOut, Bytes(data.begin(), data.end()),
                     comment == block.options.end() ? "" : comment->second,
                     uint64_t{u32(block.body, 4)} << 32 | u32(block.body, 8)});
  }
  return found;
}

class Trace : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(kDir); }
  fs::path path_ =
      kDir /
      (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pcapng");
};

TEST_F(Trace, EachFrameARecordOfItsBytesDirectionTimeAndComment) {
  const Time at = Time(std::chrono::seconds(1'767'225'600)) + std::chrono::nanoseconds(123'456'789);
  // Lengths 0 to 8: every padding of the data and of a comment.
  const std::vector<Record> written = {
      {Direction::kOut, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}, "", 0},
      {Direction::kIn, {0x11, 0x03, 0x06, 0xAE, 0x41, 0x56}, "not taken: answered cut short", 0},
      {Direction::kIn, {0xFF}, "noise", 0},
      {Direction::kIn, {}, "a", 0},
      {Direction::kOut, {1, 2, 3, 4, 5, 6, 7}, "ab\xC3\xA9", 0},
  };
  {
    trace::TraceFile file(path_.string(), "/dev/ttyUSB0");
    for (std::size_t i = 0; i < written.size(); ++i) {
      file.frame(written[i].direction, at + std::chrono::microseconds(i), written[i].bytes,
                 written[i].comment);
      // Flushed at once: what is on disk reads whole before the file is closed.
      EXPECT_EQ(records(path_).size(), i + 1);
    }
  }
  const std::vector<Record> read = records(path_);
  EXPECT_EQ(read, written);
  ASSERT_EQ(read.size(), written.size());
  EXPECT_EQ(read[0].nanoseconds, 1'767'225'600'123'456'789u);
  EXPECT_EQ(read[4].nanoseconds - read[0].nanoseconds, 4000u);
}

TEST_F(Trace, ReadBackEachFrameAsWrittenAndACutFileRefused) {
  const Time at = Time(std::chrono::seconds(1'767'225'600));
  const std::vector<Record> written = {
      {Direction::kOut, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}, "", 0},
      {Direction::kIn, {0x11, 0x83, 0x02, 0xC1, 0x34}, "", 0},
      {Direction::kIn, {0xFF, 0xFE, 0xFD}, "noise", 0},
  };
  {
    trace::TraceFile file(path_.string(), "/dev/ttyUSB0");
    for (std::size_t i = 0; i < written.size(); ++i) {
      file.frame(written[i].direction, at + std::chrono::microseconds(i), written[i].bytes,
                 written[i].comment);
    }
  }
  const std::string bytes = fileBytes(path_);
  const std::vector<trace::TracedFrame> read = trace::readTrace(bytes);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].direction, written[i].direction) << i;
    EXPECT_EQ(Bytes(read[i].bytes.begin(), read[i].bytes.end()), written[i].bytes) << i;
    EXPECT_EQ(read[i].comment, written[i].comment) << i;
    EXPECT_EQ(read[i].ns - read[0].ns, i * 1000) << i;
  }
  // A file cut inside a block, or a block of a wrong length, is no trace.
  EXPECT_THROW(trace::readTrace(bytes.substr(0, bytes.size() - 2)), edhost::InputError);
  std::string odd = bytes;
  odd[4] = static_cast<char>(odd[4] + 1);  // the section header's length, no multiple of 4
  EXPECT_THROW(trace::readTrace(odd), edhost::InputError);
  EXPECT_THROW(trace::readTrace("not a trace"), edhost::InputError);
}

TEST_F(Trace, ACommentTooLongForAnOptionIsCutBeforeACharacter) {
  // 65534 bytes and a two-byte character: one byte more than an option holds.
  const std::string comment = std::string(65534, 'a') + "\xC3\xA9";
  {
    trace::TraceFile file(path_.string());
    file.frame(Direction::kIn, Time{}, Bytes{1}, comment);
  }
  const std::vector<Record> read = records(path_);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].comment, std::string(65534, 'a'));
}

TEST_F(Trace, AFileThatCannotBeMadeIsNamedWithTheReason) {
  const std::string path = (kDir / "no such folder" / "t.pcapng").string();
  try {
    trace::TraceFile file(path);
    FAIL() << "made " << path;
  } catch (const edhost::InputError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
  }
  EXPECT_EQ(trace::openTrace("", "/dev/ttyS0"), nullptr);
}

// A port whose input is a script of chunks, one a receive; what it sent kept.
class ScriptedPort : public edhost::SerialPort {
 public:
  explicit ScriptedPort(std::deque<Bytes> input, std::size_t unread = 0)
      : input_(std::move(input)), unread_(unread) {}
  void send(std::span<const uint8_t> frame) override {
    sent.emplace_back(frame.begin(), frame.end());
  }
  void sendRaw(std::span<const uint8_t> bytes) override { send(bytes); }
  std::size_t receive(std::span<uint8_t> room, std::chrono::microseconds) override {
    if (input_.empty() || input_.front().empty()) {
      if (!input_.empty()) input_.pop_front();  // an empty chunk: one receive that gets nothing
      return 0;
    }
    const Bytes chunk = input_.front();
    input_.pop_front();
    std::copy(chunk.begin(), chunk.end(), room.begin());
    return chunk.size();
  }
  std::size_t discardInput() override { return unread_; }
  edhost::AppliedLine applied() const override { return {19200, 8, 'E', "1", false}; }
  void restoreLine() noexcept override {}

  std::vector<Bytes> sent;

 private:
  std::deque<Bytes> input_;
  std::size_t unread_;
};

TEST_F(Trace, TheRecordingPortGroupsWhatCameAsTheCallerFramedIt) {
  const Bytes request = {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87};
  // Noise waiting before the request, an answer in two chunks with a byte behind it, a gap.
  auto* scripted = new ScriptedPort({{0xAA, 0xBB}, {0xCC}, {}, {1, 2, 3}, {4, 5}, {}}, 3);
  {
    std::unique_ptr<edhost::SerialPort> port =
        trace::traced(std::unique_ptr<edhost::SerialPort>(scripted),
                      trace::openTrace(path_.string(), "/dev/ttyUSB0"));
    // The drained bytes and those the device dropped unread, counted as the port counts them.
    EXPECT_EQ(port->discardInput(), 3u + 3u);
    port->send(request);
    std::vector<uint8_t> room(256);
    EXPECT_EQ(port->receive(room, std::chrono::microseconds(1000)), 3u);
    EXPECT_EQ(port->receive(room, std::chrono::microseconds(1000)), 2u);
    port->framed(4, "");
    // More framed than came: only what came is recorded.
    port->framed(0, "never");
    port->sendRaw(request);
    EXPECT_EQ(port->appliedLine(), "19200 8E1, no flow control");
    EXPECT_EQ(scripted->sent, (std::vector<Bytes>{request, request}));
  }
  const std::vector<Record> expected = {
      {Direction::kIn, {0xAA, 0xBB, 0xCC}, std::string(trace::kNoise), 0},
      {Direction::kOut, request, "", 0},
      {Direction::kIn, {1, 2, 3, 4}, "", 0},
      {Direction::kIn, {5}, std::string(trace::kUnframed), 0},
      {Direction::kOut, request, "", 0},
  };
  const std::vector<Record> read = records(path_);
  EXPECT_EQ(read, expected);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 1; i < read.size(); ++i)
    EXPECT_LE(read[i - 1].nanoseconds, read[i].nanoseconds);
}

TEST_F(Trace, WithoutAFileThePortIsItself) {
  auto* scripted = new ScriptedPort({});
  const std::unique_ptr<edhost::SerialPort> port =
      trace::traced(std::unique_ptr<edhost::SerialPort>(scripted), nullptr);
  EXPECT_EQ(port.get(), scripted);
}

}  // namespace
