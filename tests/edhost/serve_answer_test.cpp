// serve's answers without a line: every request it can be sent, as the frame's
// bytes, and its answer as bytes, or why it is not answered; a write read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/frame_bytes.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Answer.h"
#include "tools/edhost/serve/RequestLog.h"

namespace {

namespace rtu = edhost::protocol::rtu;
using edhost::WireArea;
using edhost::serve::ServedSlave;
using edhost::serve::Store;
using edhost::serve::takeFrame;
using edhost::serve::Taken;
using Bytes = std::vector<uint8_t>;

using test_support::framed;
using test_support::hex;

// Slaves 17 (0x11) and 18; 17's holding register 0 is named "pump".
struct Served {
  // The slaves' vector already has its two elements when this body runs, as member initializers
  // come first. Only holding register 0 has a name, so in strict mode the other elements are
  // refused although the store holds values for some. Coils 0 and 2 are on, which reads as binary
  // 101, or 05. Slave 18 gets no values, so whatever it reads back after a broadcast came from
  // that broadcast.
  Served() {
    slaves[0].address = 17;
    slaves[0].report = "x";
    slaves[0].names[static_cast<std::size_t>(WireArea::kHoldingRegister)][0] = {"pump"};
    slaves[1].address = 18;
    slaves[1].report = "y";
    store.set(17, WireArea::kHoldingRegister, 0, 0x1234);
    store.set(17, WireArea::kHoldingRegister, 1, 0x0012);
    store.set(17, WireArea::kCoil, 0, 1);
    store.set(17, WireArea::kCoil, 2, 1);
    store.set(17, WireArea::kInputRegister, 9, 42);
  }
  // The frame includes its CRC. Writes go into this object's store, so a second call sees what the
  // first one changed.
  Taken take(const Bytes& frame, bool strict = false) {
    return takeFrame(slaves, store, frame, strict);
  }
  std::vector<ServedSlave> slaves = std::vector<ServedSlave>(2);
  Store store;
};

// The answer frame of what was taken; none for a broadcast or a frame no slave took.
Bytes answerOf(const Taken& taken) {
  // A broadcast is carried out but gets no reply on the line, so it gives no bytes here even
  // though nothing is wrong with it.
  if (!taken.unanswered.empty() || taken.slave == rtu::kBroadcast) return {};
  return rtu::frame(static_cast<uint8_t>(taken.slave), taken.reply.pdu);
}

// The read in "then" checks refused writes as well as accepted ones: after an exception it must
// show the old value, so a write done in part would be noticed.
struct Row {
  const char* name;
  std::string request;    // hex, CRC appended
  std::string answer;     // hex, CRC appended; "" for none
  std::string then = "";  // a read after it, and its answer: what the store holds now
  std::string thenAnswer = "";
  bool strict = false;
};

// clang-format off
const std::vector<Row> kRows = {
    {"FC01 3 coils", "11 01 00 00 00 03", "11 01 01 05"},
    {"FC02 a discrete input", "11 02 00 05 00 01", "11 02 01 00"},
    {"FC03 2 registers", "11 03 00 00 00 02", "11 03 04 12 34 00 12"},
    {"FC04 an input register", "11 04 00 09 00 01", "11 04 02 00 2A"},
    {"FC03 count 0", "11 03 00 00 00 00", "11 83 03"},
    {"FC03 count 126, one beyond the protocol's", "11 03 00 00 00 7E", "11 83 03"},
    {"FC01 count 2001", "11 01 00 00 07 D1", "11 81 03"},
    {"FC04 past the area's end", "11 04 FF FF 00 02", "11 84 02"},
    {"FC03 of an unnamed element, strict", "11 03 00 00 00 02", "11 83 02", "", "", true},
    {"FC03 of a named element, strict", "11 03 00 00 00 01", "11 03 02 12 34", "", "", true},
    {"FC05 on", "11 05 00 01 FF 00", "11 05 00 01 FF 00", "11 01 00 00 00 03", "11 01 01 07"},
    {"FC05 off", "11 05 00 00 00 00", "11 05 00 00 00 00", "11 01 00 00 00 03", "11 01 01 04"},
    {"FC05 a value no coil takes", "11 05 00 01 12 34", "11 85 03", "11 01 00 00 00 03",
     "11 01 01 05"},
    {"FC06", "11 06 00 01 AB CD", "11 06 00 01 AB CD", "11 03 00 01 00 01", "11 03 02 AB CD"},
    {"FC15 10 coils", "11 0F 00 00 00 0A 02 FF 01", "11 0F 00 00 00 0A", "11 01 00 00 00 0A",
     "11 01 02 FF 01"},
    {"FC15 a byte count short of its count", "11 0F 00 00 00 0A 01 FF", "11 8F 03"},
    {"FC15 count 0", "11 0F 00 00 00 00 00", "11 8F 03"},
    {"FC16 2 registers", "11 10 00 00 00 02 04 00 0A 01 02", "11 10 00 00 00 02",
     "11 03 00 00 00 02", "11 03 04 00 0A 01 02"},
    {"FC16 a byte count beyond its count", "11 10 00 00 00 01 04 00 0A 01 02", "11 90 03",
     "11 03 00 00 00 01", "11 03 02 12 34"},
    {"FC16 past the area's end", "11 10 FF FF 00 02 04 00 0A 01 02", "11 90 02"},
    {"FC16 over an unnamed element, strict", "11 10 00 00 00 02 04 00 0A 01 02", "11 90 02",
     "11 03 00 00 00 01", "11 03 02 12 34", true},
    {"FC17", "11 11", "11 11 03 11 FF 78"},
    // The protocol's own example: 0x12 AND 0xF2 OR 0x25 gives 0x17.
    {"FC22", "11 16 00 01 00 F2 00 25", "11 16 00 01 00 F2 00 25", "11 03 00 01 00 01",
     "11 03 02 00 17"},
    {"FC22 on an unnamed register, strict", "11 16 00 01 00 F2 00 25", "11 96 02",
     "11 03 00 01 00 01", "11 03 02 00 12", true},
    // FC23 writes before it reads.
    {"FC23", "11 17 00 00 00 02 00 01 00 01 02 00 FF", "11 17 04 12 34 00 FF"},
    {"FC23 write count 0", "11 17 00 00 00 02 00 01 00 00 00", "11 97 03"},
    {"FC23 read count 0", "11 17 00 00 00 00 00 01 00 01 02 00 FF", "11 97 03",
     "11 03 00 01 00 01", "11 03 02 00 12"},
    {"FC23 a byte count short of its write count", "11 17 00 00 00 01 00 01 00 02 02 00 FF",
     "11 97 03"},
    {"FC23 a write past the area's end", "11 17 00 00 00 01 FF FF 00 02 04 00 01 00 02",
     "11 97 02"},
    {"FC07, a function edhost does not know", "11 07", "11 87 01"},
    {"FC00 alone", "11 00", "11 80 01"},
    // FC00 is no write of the discrete inputs, whose write function is none.
    {"FC00 shaped as a write of a discrete input", "11 00 00 05 00 01 01 01", "11 80 01",
     "11 02 00 05 00 01", "11 02 01 00"},
    {"a broadcast FC06: taken by both slaves", "00 06 00 07 12 34", "", "12 03 00 07 00 01",
     "12 03 02 12 34"},
    {"a broadcast FC00: taken by none", "00 00 00 05 00 01 01 01", "", "12 02 00 05 00 01",
     "12 02 01 00"},
};
// clang-format on

TEST(ServeAnswer, EveryRequestAndItsAnswer) {
  // Some answers take a step to follow. In FC22 the OR mask counts only where the AND mask has a
  // 0: 0x12 AND 0xF2 is 0x12, 0x25 AND 0x0D is 0x05, together 0x17. FC23 puts 0x00FF in register 1
  // and then reads registers 0 and 1, giving 12 34 00 FF; reading first would give 00 12 at the
  // end.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A fresh store for each row, so that no write carries over and the rows can be reordered.
    Served served;
    const Taken taken = served.take(framed(row.request), row.strict);
    // Holds for exceptions and broadcasts too: both are requests that a slave dealt with, unlike
    // the frames in FramesNoSlaveTakes.
    EXPECT_EQ(taken.unanswered, "");
    EXPECT_EQ(answerOf(taken), row.answer.empty() ? Bytes{} : framed(row.answer));
    if (row.then.empty()) continue;
    // Read without strict even when the row is strict, since a refused write to an unnamed
    // register could not be checked otherwise.
    EXPECT_EQ(answerOf(served.take(framed(row.then))), framed(row.thenAnswer));
  }
}

TEST(ServeAnswer, ABroadcastWriteOfBothSlaves) {
  Served served;
  // Address 0 reaches both slaves. The write replaces 0x1234 in slave 17 and sets a register that
  // slave 18 had no value for.
  served.take(framed("00 10 00 00 00 01 02 00 07"));
  EXPECT_EQ(answerOf(served.take(framed("11 03 00 00 00 01"))), framed("11 03 02 00 07"));
  EXPECT_EQ(answerOf(served.take(framed("12 03 00 00 00 01"))), framed("12 03 02 00 07"));
}

TEST(ServeAnswer, FramesNoSlaveTakes) {
  struct Unanswered {
    const char* name;
    Bytes frame;
    std::string why;
  };
  Bytes spoilt = framed("11 03 00 00 00 01");
  // Only the CRC is spoilt; the length stays the right 8 bytes, so the reason given cannot be a
  // length.
  spoilt.back() ^= 0xFF;
  // The rows made with framed carry a good CRC, so they are turned away for their length or their
  // slave. FC03 needs 8 bytes: framed("11 03") has 4, and the one with an extra byte has 7+2 = 9.
  const std::vector<Unanswered> rows = {
      {"a stray byte", {0x55}, "a frame cut short"},
      {"three bytes", hex("11 03 00"), "a frame cut short"},
      {"a bad CRC", spoilt, "a bad CRC"},
      {"too few bytes for FC03 to tell its length", framed("11 03"), "a frame cut short"},
      {"a request for a slave not served", framed("05 03 00 00 00 01"),
       "a request for slave 5, which is not served here"},
      {"FC03 with a byte more", framed("11 03 00 00 00 01 00"),
       "a frame of 9 bytes where its header gives 8"},
  };
  for (const Unanswered& row : rows) {
    SCOPED_TRACE(row.name);
    Served served;
    EXPECT_EQ(served.take(row.frame).unanswered, row.why);
  }
}

// Every request of the table, a byte short (its CRC redone), is no request: a function
// edhost knows is measured by its header, and the store is left as it was.
TEST(ServeAnswer, AShortFrameOfEachFunctionIsNotAnswered) {
  for (const Row& row : kRows) {
    Bytes request = hex(row.request);
    // A function without a row has no known length, so a byte less cannot be noticed. This check
    // must stay ahead of the pop_back below: FC17 has only two bytes, and its function byte is the
    // one removed.
    if (edhost::protocol::functionRow(request[1]) == nullptr) continue;
    SCOPED_TRACE(row.name);
    request.pop_back();
    Served served;
    const Store before = served.store;
    // The CRC is computed anew over the shortened bytes, so the frame fails on its length alone.
    // The slave address is passed separately, hence the subspan from 1; for FC17 nothing is left
    // behind it.
    EXPECT_NE(served.take(rtu::frame(request[0], std::span(request).subspan(1))).unanswered, "");
    // Matters most for the write rows: a frame must be measured in full before any of it reaches
    // the store.
    EXPECT_EQ(served.store.slaves(), before.slaves());
  }
}

// The log's line of a request, text and JSON: what FC22 masked, what FC23 read and wrote.
TEST(ServeAnswer, TheLogSaysWhatWasMaskedReadAndWritten) {
  struct LogRow {
    const char* name;
    std::string request;
    std::string text;  // after the time
    // Only the keys listed here are compared, so a row names what it is about and other keys in
    // the log line do not matter.
    nlohmann::json fields;
  };
  const std::vector<LogRow> rows = {
      {"FC03",
       "11 03 00 00 00 02",
       "slave 17 FC03 address 0 count 2 (pump): 2 holding registers",
       {{"address", 0}, {"count", 2}}},
      {"FC22",
       "11 16 00 01 00 F2 00 25",
       "slave 17 FC22 address 1 AND mask 0x00F2 OR mask 0x0025: wrote 1 holding register",
       {{"address", 1}, {"andMask", 0xF2}, {"orMask", 0x25}}},
      {"FC23",
       "11 17 00 00 00 02 00 01 00 01 02 00 FF",
       "slave 17 FC23 read address 0 count 2, write address 1 count 1 (pump): wrote 1 holding "
       "register, read 2 holding registers",
       {{"address", 0}, {"count", 2}, {"writeAddress", 1}, {"writeCount", 1}}},
      {"FC23 refused",
       "11 17 00 00 00 00 00 01 00 01 02 00 FF",
       "slave 17 FC23 read address 0 count 0, write address 1 count 1: exception 3, illegal data "
       "value",
       {{"writeAddress", 1}, {"writeCount", 1}, {"exception", 3}}},
  };
  // The name "pump" appears where register 0 is touched. The refused FC23 reads no registers and
  // writes register 1, which has no name, so its line shows none.
  for (const LogRow& row : rows) {
    SCOPED_TRACE(row.name);
    Served served;
    const Taken taken = served.take(framed(row.request));
    std::ostringstream text;
    edhost::serve::RequestLog(text, false)
        .served(std::chrono::system_clock::now(), taken.slave, taken.reply,
                edhost::serve::Fault::kNone);
    const std::string line = text.str();
    // The time at the front changes with each run, so the line is compared from "slave" on. If
    // that word were missing, npos + 1 wraps to 0 and the whole line is compared, which fails and
    // shows the text.
    EXPECT_EQ(line.substr(line.find(" slave ") + 1), row.text + "\n");
    std::ostringstream json;
    edhost::serve::RequestLog(json, true)
        .served(std::chrono::system_clock::now(), taken.slave, taken.reply,
                edhost::serve::Fault::kNone);
    // Parsing the whole output also proves that one request makes exactly one JSON value, as
    // anything after it would make parse throw.
    const nlohmann::json entry = nlohmann::json::parse(json.str());
    for (const auto& [key, value] : row.fields.items()) EXPECT_EQ(entry[key], value) << key;
  }
}

}  // namespace
