// serve's line without a device: the frames it cuts from bytes that arrive with
// silences between them, or together, and when its answer goes out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_line.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/SlaveLine.h"

namespace {

namespace rtu = edhost::protocol::rtu;
using edhost::serve::SlaveLine;
using test_support::ScriptedLine;
using Bytes = std::vector<uint8_t>;
using std::chrono::microseconds;

// The silence of 19200 bit/s, and one of an adapter's packets.
constexpr microseconds kSilence{1750};
constexpr microseconds kPacketSilence{20'000};

const Bytes kRead = rtu::frame(17, std::vector<uint8_t>{3, 0, 0, 0, 1});
const Bytes kNext = rtu::frame(17, std::vector<uint8_t>{3, 0, 10, 0, 2});

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes part(const Bytes& bytes, std::size_t from, std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

struct Piece {
  microseconds after;
  Bytes bytes;
};

// The frames the line cuts from the pieces, until it has taken them all.
std::vector<Bytes> frames(const std::vector<Piece>& pieces, microseconds silence) {
  ScriptedLine line;
  for (const Piece& piece : pieces) line.arrive(piece.after, piece.bytes);
  SlaveLine slave(line, silence, line);
  std::vector<Bytes> cut;
  for (int waits = 0; waits < 100; ++waits) {
    Bytes frame = slave.receiveRequest(microseconds(100'000));
    if (!frame.empty()) {
      cut.push_back(std::move(frame));
    } else if (line.drained()) {
      break;
    }
  }
  return cut;
}

TEST(ServeLine, FramesEndAtTheSilenceOrWhereTheirHeaderSays) {
  const Bytes garbage(300, 0xFF);  // function 0xFF: no header measures it
  // FC16 whose byte count, 255, makes it a frame of 264 bytes: longer than any.
  const Bytes overlong = Bytes{17, 16, 0, 0, 0, 127, 255} + Bytes(293, 0);
  struct Row {
    const char* name;
    std::vector<Piece> pieces;
    microseconds silence;
    std::vector<Bytes> frames;
  };
  const std::vector<Row> rows = {
      {"a request", {{microseconds(0), kRead}}, kSilence, {kRead}},
      {"a stray byte, then a request 5 ms later",
       {{microseconds(0), {0x55}}, {microseconds(5000), kRead}},
       kSilence,
       {{0x55}, kRead}},
      {"a master's retry and its next request together",
       {{microseconds(0), kRead + kNext}},
       kSilence,
       {kRead, kNext}},
      {"a request and the half of the next",
       {{microseconds(0), kRead + part(kNext, 0, 3)}},
       kSilence,
       {kRead, part(kNext, 0, 3)}},
      {"a request in two pieces within the silence",
       {{microseconds(0), part(kRead, 0, 3)}, {microseconds(1000), part(kRead, 3, 5)}},
       kSilence,
       {kRead}},
      {"a request in two pieces a silence apart: two frames",
       {{microseconds(0), part(kRead, 0, 3)}, {microseconds(5000), part(kRead, 3, 5)}},
       kSilence,
       {part(kRead, 0, 3), part(kRead, 3, 5)}},
      {"the same within an adapter's longer silence: one",
       {{microseconds(0), part(kRead, 0, 3)}, {microseconds(5000), part(kRead, 3, 5)}},
       kPacketSilence,
       {kRead}},
      {"bytes no header measures: the longest frame, then the rest",
       {{microseconds(0), garbage}},
       kSilence,
       {part(garbage, 0, rtu::kMaxFrame), part(garbage, rtu::kMaxFrame, 300 - rtu::kMaxFrame)}},
      {"a header longer than any frame: the longest frame, then the rest",
       {{microseconds(0), overlong}},
       kSilence,
       {part(overlong, 0, rtu::kMaxFrame), part(overlong, rtu::kMaxFrame, 300 - rtu::kMaxFrame)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(frames(row.pieces, row.silence), row.frames);
  }
}

TEST(ServeLine, AnAnswerGoesOutOnceTheSilenceAndTheTurnaroundHavePassed) {
  ScriptedLine line;
  line.arrive(microseconds(3000), kRead);
  SlaveLine slave(line, kSilence, line);
  ASSERT_EQ(slave.receiveRequest(microseconds(100'000)), kRead);
  slave.answer({1, 2, 3}, microseconds(5000));
  ASSERT_EQ(line.sent().size(), 1u);
  EXPECT_EQ(line.sent()[0].at, microseconds(3000) + kSilence + microseconds(5000));
  EXPECT_EQ(line.sent()[0].bytes, (Bytes{1, 2, 3}));
}

}  // namespace
