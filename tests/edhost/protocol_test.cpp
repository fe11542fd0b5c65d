// The protocol core without a line: frames as bytes. The CRC against known
// frames, each function's lengths from its first bytes, and the verdict on
// every way a slave can answer wrongly (the faults of the project's hostile
// slave among them), with a genuine answer never refused for its looks.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/frame_bytes.h"
#include "tools/edhost/protocol/Functions.h"
#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/protocol/Timing.h"
#include "tools/edhost/protocol/Verdict.h"

namespace {

namespace protocol = edhost::protocol;
namespace rtu = edhost::protocol::rtu;
using protocol::Verdict;
using Bytes = std::vector<uint8_t>;

using test_support::framed;
using test_support::hex;

// Takes the first operand by value, so the frames named in a test stay as they were. Bytes is only
// an alias of a std::vector, so this operator is found by ordinary lookup from inside this
// namespace, not through its argument's type.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Flipping all bits of the last byte, the CRC's high byte, changes it whatever it was, so the CRC
// cannot match by luck. The frame must not be empty.
Bytes withBadCrc(Bytes frame) {
  frame.back() ^= 0xFF;
  return frame;
}

// The count must not exceed the frame's size, or the unsigned subtraction wraps round to a huge
// length. Cutting 2 from a 7-byte answer leaves 5, its CRC gone and its data whole.
Bytes cut(Bytes frame, std::size_t bytes) {
  frame.resize(frame.size() - bytes);
  return frame;
}

TEST(Protocol, CrcOfKnownFrames) {
  // Frames as the protocol and common tools give them, CRC low byte first.
  EXPECT_EQ(framed("01 03 00 00 00 01"), hex("01 03 00 00 00 01 84 0A"));
  EXPECT_EQ(framed("11 03 00 6B 00 03"), hex("11 03 00 6B 00 03 76 87"));
  EXPECT_TRUE(rtu::crcIntact(hex("01 03 00 00 00 01 84 0A")));
  // The same CRC with its bytes swapped must fail, which pins the byte order and not only the sum.
  EXPECT_FALSE(rtu::crcIntact(hex("01 03 00 00 00 01 0A 84")));
  // Two bytes have the length of a CRC but leave no content for it to cover.
  EXPECT_FALSE(rtu::crcIntact(hex("84 0A")));
}

TEST(Protocol, EveryRowFramesItsOwnRequestsAndAnswers) {
  // The length counts the whole frame, with slave address and CRC. FC15 for 9 coils is 1 slave + 1
  // function + 2 address + 2 count + 1 byte count + 2 data + 2 CRC = 11. FC23 carries two address
  // and count pairs and three registers: 1+1+4+4+1+6+2 = 19.
  struct Case {
    const char* name;
    Bytes frame;
    bool request;
    std::size_t length;
  };
  const std::vector<uint16_t> words = {1, 2, 3};
  // Nine bits are one more than a byte holds, so the packing has to round up to two data bytes.
  const std::vector<uint8_t> bits = {1, 0, 1, 1, 0, 0, 0, 0, 1};
  const std::vector<Case> cases = {
      {"FC03 request", rtu::frame(17, protocol::readRequest(3, 0, 3)), true, 8},
      {"FC05 request", rtu::frame(17, protocol::writeCoilRequest(4, true)), true, 8},
      {"FC15 request of 9 coils", rtu::frame(17, protocol::writeCoilsRequest(0, bits)), true, 11},
      {"FC16 request of 3 registers", rtu::frame(17, protocol::writeRegistersRequest(0, words)),
       true, 15},
      {"FC17 request", rtu::frame(17, protocol::reportSlaveIdRequest()), true, 4},
      {"FC22 request", rtu::frame(17, protocol::maskWriteRequest(4, 0xFFF7, 0x0008)), true, 10},
      {"FC23 request", rtu::frame(17, protocol::readWriteRequest(0, 2, 10, words)), true, 19},
      {"FC01 answer of 9 coils", rtu::frame(17, protocol::bitsAnswer(1, bits)), false, 7},
      {"FC03 answer of 3 registers", rtu::frame(17, protocol::registersAnswer(3, words)), false,
       11},
      {"FC16 answer", framed("11 10 00 00 00 03"), false, 8},
      {"FC17 answer", rtu::frame(17, protocol::reportAnswer(17, true, "abc")), false, 10},
      {"FC22 answer", framed("11 16 00 04 FF F7 00 08"), false, 10},
      {"an exception", framed("11 83 02"), false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both functions must keep the same signature for this choice to compile.
    const auto length = c.request ? rtu::requestLength : rtu::answerLength;
    EXPECT_EQ(c.frame.size(), c.length);
    EXPECT_EQ(length(c.frame), c.length);
    // Too few bytes to tell never gives a length shorter than the frame.
    for (std::size_t n = 0; n < c.frame.size(); ++n) {
      // Zero means that more bytes are needed. An FC03 answer is measured by its third byte, where
      // 6 gives 3+6+2 = 11, so its first two bytes can only give 0. A wrong early length would
      // have a reader end the frame in the wrong place.
      const std::size_t head = length(std::span(c.frame).first(n));
      EXPECT_TRUE(head == 0 || head == c.length) << n << " bytes: " << head;
    }
  }
  // Functions 0 and 65 have no length rule, so the result is kUnknownLength although bytes are
  // there to read.
  EXPECT_EQ(rtu::requestLength(hex("11 00 00 05")), protocol::kUnknownLength);
  EXPECT_EQ(rtu::answerLength(hex("11 41 00")), protocol::kUnknownLength);
}

TEST(Protocol, TheTableAgreesWithTheModulesDeviceTable) {
  for (const edhost::WireArea area :
       {edhost::WireArea::kCoil, edhost::WireArea::kDiscreteInput, edhost::WireArea::kInputRegister,
        edhost::WireArea::kHoldingRegister}) {
    // Goes from area to read function and back through the row, so a code filed under the wrong
    // area shows up.
    const uint8_t read = protocol::functionOf(protocol::Action::kRead, area);
    // Asserted rather than expected, because the next line dereferences the row.
    ASSERT_NE(protocol::functionRow(read), nullptr);
    EXPECT_EQ(protocol::functionRow(read)->area, area);
  }
  // The limits keep a PDU within 253 bytes: 2000 bits or 125 registers are 250 data bytes, 1968
  // bits or 123 registers are 246. FC23 has a longer request header of 10 bytes, so its 121
  // registers, 242 bytes, come to 252.
  EXPECT_EQ(protocol::functionRow(1)->maxCount, 2000);
  EXPECT_EQ(protocol::functionRow(3)->maxCount, 125);
  EXPECT_EQ(protocol::functionRow(15)->maxCount, 1968);
  EXPECT_EQ(protocol::functionRow(16)->maxCount, 123);
  EXPECT_EQ(protocol::functionRow(23)->maxWriteCount, 121);
  EXPECT_EQ(protocol::functionRow(0), nullptr);
  EXPECT_EQ(protocol::functionTitle(22), "FC22 (mask write register)");
}

// An empty answer stands for silence. The TCP test uses the same type with its own loop, as its
// frames need another checker.
struct VerdictCase {
  const char* name;
  Bytes request;
  Bytes answer;
  Verdict verdict;
  std::string why;  // "" for an answer
};

void checkVerdicts(const std::vector<VerdictCase>& cases) {
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    const protocol::Check check = rtu::checkAnswer(c.request, c.answer);
    EXPECT_EQ(check.verdict, c.verdict);
    // The text is compared word for word, so rewording a message in the checker means changing
    // these tables too.
    EXPECT_EQ(check.why, c.why);
  }
}

// clang-format off

TEST(Protocol, TheHostileSlavesFaultsAsAnswers) {
  // FC03 address 0 count 1 of slave 17; the right answer holds 0x0000.
  const Bytes read = rtu::frame(17, protocol::readRequest(3, 0, 1));
  const Bytes right = framed("11 03 02 00 00");
  // A complete frame with a good CRC of its own, so that gluing it behind the right answer gives
  // 7+7 = 14 bytes and not mere noise.
  const Bytes other = framed("11 03 02 66 66");
  const Bytes write = rtu::frame(17, protocol::writeRegisterRequest(100, 7));
  const Bytes writes = rtu::frame(17, protocol::writeRegistersRequest(300, std::vector<uint16_t>{1, 2}));
  const Bytes coils = rtu::frame(17, protocol::writeCoilsRequest(96, std::vector<uint8_t>(16, 1)));
  const Bytes report = rtu::frame(17, protocol::reportSlaveIdRequest());
  // The rows also fix which fault wins when several apply. Noise in front makes the first byte a
  // wrong slave, yet the verdict is the bad CRC, since an address in a damaged frame means
  // nothing. The short frame has no valid CRC either, but is reported by its length. The foreign
  // and function rows carry good CRCs, so only the field in question is wrong. In echo_value, 01
  // 07 is 263 where 00 07 was sent.
  checkVerdicts({
      {"none", read, right, Verdict::kAnswer, ""},
      {"silent", read, {}, Verdict::kNoAnswer, "did not answer"},
      {"glued", read, right + other, Verdict::kWrongLength,
       "answered with 14 bytes where a frame of 7 was due (two frames run together)"},
      {"one byte behind the frame", read, right + hex("00"), Verdict::kWrongLength,
       "answered with 8 bytes where a frame of 7 was due (1 byte more than the frame's header gives)"},
      {"noise run into the answer", read, hex("A5 A5 A5") + right, Verdict::kBadCrc, "answered with a bad CRC"},
      {"badcrc", read, withBadCrc(right), Verdict::kBadCrc, "answered with a bad CRC"},
      {"foreign", read, framed("05 03 02 00 00"), Verdict::kForeignSlave, "answered as slave 5"},
      {"function", read, framed("11 04 02 00 00"), Verdict::kOtherFunction,
       "answered with another function code, FC04"},
      {"a function edhost does not know", read, framed("11 41 02 00 00"), Verdict::kUnknownFunction,
       "answered with a function edhost does not know, FC65"},
      {"count", read, framed("11 03 04 00 00 00 00"), Verdict::kWrongLength,
       "answered with 4 bytes of data where the request asked for 2"},
      {"short", read, cut(right, 2), Verdict::kWrongLength, "answered with a frame cut short (5 bytes came, 7 were due)"},
      {"one byte", read, hex("11"), Verdict::kWrongLength, "answered with a frame cut short (1 byte came, more were due)"},
      {"echo", read, read, Verdict::kEcho, "sent back an echo of the request"},
      {"echo of a write of several", writes, writes, Verdict::kEcho, "sent back an echo of the request"},
      {"echo of FC17", report, report, Verdict::kEcho, "sent back an echo of the request"},
      {"a single write's echo is its answer", write, write, Verdict::kAnswer, ""},
      {"echo_address", write, framed("11 06 00 65 00 07"), Verdict::kWrongEcho,
       "answered with an echo of address 101 where the request had 100"},
      {"echo_value", write, framed("11 06 00 64 01 07"), Verdict::kWrongEcho,
       "answered with an echo of value 263 where the request had 7"},
      {"echo_address of FC16", writes, framed("11 10 01 2D 00 02"), Verdict::kWrongEcho,
       "answered with an echo of address 301 where the request had 300"},
      {"echo_value of FC15", coils, framed("11 0F 00 60 01 10"), Verdict::kWrongEcho,
       "answered with an echo of count 272 where the request had 16"},
      {"exception", read, framed("11 83 02"), Verdict::kException, "illegal data address"},
      {"an exception code outside the list", read, framed("11 83 00"), Verdict::kException,
       "a code outside the protocol's list"},
      {"FC17 with no data", report, framed("11 11 00"), Verdict::kWrongLength, "answered with no data at all"},
      {"FC17, a longer report is the answer", report, framed("11 11 04 11 FF 00 00"), Verdict::kAnswer, ""},
  });
}

TEST(Protocol, AGenuineAnswerIsNeverRefusedForLookingLikeItsRequest) {
  // Holding registers 1536 to 1538 of slave 17 holding 0, 775, 54016: the answer's first eight
  // bytes are the request's own.
  const Bytes request = rtu::frame(17, protocol::readRequest(3, 0x0600, 3));
  // The register values were worked out from this CRC. The address's high byte 06 doubles as the
  // answer's byte count, then 00 00 is register 0, 03 07 is 775, and D3 begins 54016 (0xD300).
  // Another request would need other values.
  ASSERT_EQ(request, hex("11 03 06 00 00 03 07 D3"));
  const Bytes answer = rtu::frame(17, protocol::registersAnswer(3, std::vector<uint16_t>{0, 775, 54016}));
  // The three-iterator form reads as many bytes from the answer as the request has, which holds
  // here because the answer has 3+6+2 = 11 and the request 8.
  ASSERT_TRUE(std::equal(request.begin(), request.end(), answer.begin()));
  checkVerdicts({{"registers", request, answer, Verdict::kAnswer, ""}});
  EXPECT_EQ(protocol::answerRegisters(rtu::pduOf(answer), 3), (std::vector<uint16_t>{0, 775, 54016}));
  // 40 coils at 0x0500 whose data carries on like the request, its CRC included.
  const Bytes coils = rtu::frame(17, protocol::readRequest(1, 0x0500, 40));
  // The address's high byte 05 is also the byte count of 40 coils, 40 / 8 = 5. The five data bytes
  // then repeat the request's low address byte, its count 00 28 and its two CRC bytes.
  const Bytes data = {0x00, 0x00, 0x28, coils[6], coils[7]};
  std::vector<uint8_t> bits;
  // Coils travel lowest bit first, so 0x28 becomes 0,0,0,1,0,1,0,0. Unpacked in another order, the
  // answer would no longer begin like the request.
  for (const uint8_t byte : data)
    for (int k = 0; k < 8; ++k) bits.push_back(static_cast<uint8_t>((byte >> k) & 1));
  const Bytes coilAnswer = rtu::frame(17, protocol::bitsAnswer(1, bits));
  ASSERT_TRUE(std::equal(coils.begin(), coils.end(), coilAnswer.begin()));
  checkVerdicts({{"coils", coils, coilAnswer, Verdict::kAnswer, ""}});
}

TEST(Protocol, FC22AndFC23Answers) {
  const Bytes mask = rtu::frame(17, protocol::maskWriteRequest(4, 0xFFF7, 0x0008));
  // Reads two registers and writes one, so that an answer sized by the wrong count, 2 bytes
  // instead of 4, can be told apart.
  const Bytes both = rtu::frame(17, protocol::readWriteRequest(0, 2, 10, std::vector<uint16_t>{9}));
  // The right answer to FC22 is the request itself, so the echo check must let it pass, as it does
  // for single writes. A refusal sets the top bit of the function: 0x16 becomes 0x96.
  checkVerdicts({
      {"FC22 echoed", mask, mask, Verdict::kAnswer, ""},
      {"FC22 echoing another OR mask", mask, framed("11 16 00 04 FF F7 00 09"), Verdict::kWrongEcho,
       "answered with an echo of OR mask 9 where the request had 8"},
      {"FC22 refused as unknown", mask, framed("11 96 01"), Verdict::kException, "illegal function"},
      {"FC23 answered", both, framed("11 17 04 00 01 00 02"), Verdict::kAnswer, ""},
      {"FC23 answering the write's count", both, framed("11 17 02 00 01"), Verdict::kWrongLength,
       "answered with 2 bytes of data where the request asked for 4"},
  });
  EXPECT_EQ(protocol::requestName(rtu::pduOf(mask)), "FC22 address 4");
  EXPECT_EQ(protocol::requestName(rtu::pduOf(both)), "FC23 read address 0 count 2, write address 10 count 1");
}

// clang-format on

TEST(Protocol, ModbusTcpFramesCheckTheirHeaderLikeEveryField) {
  const Bytes request = protocol::mbap::frame(0x1234, 17, protocol::readRequest(3, 0, 1));
  // The header's length counts the unit and the PDU: 1+5 = 6. With the six bytes before the unit
  // that makes 12, and no CRC follows.
  ASSERT_EQ(request, hex("12 34 00 00 00 06 11 03 00 00 00 01"));
  // Five bytes end in the middle of the length field, so the length is not known yet.
  EXPECT_EQ(protocol::mbap::frameLength(std::span(request).first(5)), 0u);
  EXPECT_EQ(protocol::mbap::frameLength(request), request.size());
  const auto answer = [](const std::string& text) { return hex(text); };
  const Bytes write = protocol::mbap::frame(0x1234, 17, protocol::writeRegisterRequest(100, 7));
  // clang-format off
  const std::vector<VerdictCase> cases = {
      {"the answer", request, answer("12 34 00 00 00 05 11 03 02 00 2A"), Verdict::kAnswer, ""},
      {"the request echoed", request, request, Verdict::kEcho, "sent back an echo of the request"},
      {"a single write's echo is its answer", write, write, Verdict::kAnswer, ""},
      {"another transaction", request, answer("12 33 00 00 00 05 11 03 02 00 2A"), Verdict::kOtherTransaction,
       "answered transaction 4659 where the request was 4660"},
      {"another protocol", request, answer("12 34 00 01 00 05 11 03 02 00 2A"), Verdict::kBadHeader,
       "answered with a header of protocol 1, not Modbus (0)"},
      {"a length that holds no PDU", request, answer("12 34 00 00 00 01 11"), Verdict::kBadHeader,
       "answered with a header whose length, 1, holds no PDU"},
      {"a length of 0, short of the unit", request, answer("12 34 00 00 00 00 11"), Verdict::kBadHeader,
       "answered with a header whose length, 0, holds no PDU"},
      {"a length that disagrees with the PDU", request, answer("12 34 00 00 00 06 11 03 02 00 2A 00"),
       Verdict::kWrongLength, "answered with a header whose length gives a PDU of 5 bytes where the PDU's own fields give 4"},
      {"another unit", request, answer("12 34 00 00 00 05 05 03 02 00 2A"), Verdict::kForeignSlave, "answered as unit 5"},
      {"an exception", request, answer("12 34 00 00 00 03 11 83 02"), Verdict::kException, "illegal data address"},
  };
  // clang-format on
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each answer must be one whole frame by its header, or the verdict would be about framing
    // instead. A length of 6 gives 6+6 = 12 bytes, as in the row whose PDU needs only 4 of the 5
    // bytes it is given. A length of 0 still gives 7, the same as a length of 1, so the unit byte
    // is always part of the frame.
    ASSERT_EQ(protocol::mbap::frameLength(c.answer), c.answer.size());
    const protocol::Check check = protocol::mbap::checkAnswer(c.request, c.answer);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.why, c.why);
  }
}

TEST(Protocol, RequestFieldsOfWholeRequestsOnly) {
  const Bytes pdu = protocol::writeRegistersRequest(7, std::vector<uint16_t>{0x1234, 0x5678});
  const protocol::RequestFields fields = protocol::requestFields(pdu);
  // The values below are only worth checking in a whole request, so the test stops here otherwise.
  ASSERT_TRUE(fields.whole);
  EXPECT_EQ(fields.address, 7);
  EXPECT_EQ(fields.count, 2);
  // Registers are sent high byte first, so 12 34 56 78 unpacks to 0x1234 and 0x5678.
  EXPECT_EQ(protocol::unpackRegisters(fields.data, 2), (std::vector<uint16_t>{0x1234, 0x5678}));
  // Cut short, or a function no row holds: not whole, nothing read past the bytes.
  for (std::size_t n = 0; n < pdu.size(); ++n) {
    // The PDU has 1+2+2+1+4 = 10 bytes, so this tries 0 to 9, the empty one included.
    EXPECT_FALSE(protocol::requestFields(std::span(pdu).first(n)).whole) << n;
  }
  EXPECT_FALSE(protocol::requestFields(hex("00 00 05 00 01")).whole);
  // With no row for function 0, callers get a null row and must look at it before use.
  EXPECT_EQ(protocol::requestFields(hex("00 00 05 00 01")).row, nullptr);
}

TEST(Protocol, TheLineKeepsThreeAndAHalfCharacters) {
  // 11 bits a character at 8E1: 572.9 us at 19200 bit/s; above 19200 the silence is 1.75 ms.
  EXPECT_EQ(protocol::characterBits(8, 'E', 1), 11u);
  // One start bit, 7 data bits, no parity and 2 stop bits make 10.
  EXPECT_EQ(protocol::characterBits(7, 'N', 2), 10u);
  // 3.5 characters of 11 bits are 38.5 bits, which at 19200 bit/s last 2,005,208.3 ns. The result
  // is rounded up, so the silence never comes out shorter than the rule asks.
  EXPECT_EQ(protocol::frameSilenceNs(11, 19200), 2'005'209u);
  EXPECT_EQ(protocol::frameSilenceNs(11, 9600), 4'010'417u);
  // By the formula this would be about 1.0 ms; the fixed value takes over.
  EXPECT_EQ(protocol::frameSilenceNs(11, 38400), 1'750'000u);
  // Rounded up once more when turned into microseconds: 2005.2 becomes 2006.
  EXPECT_EQ(protocol::frameSilence(8, 'E', 1, 19200).count(), 2006);
  EXPECT_EQ(protocol::characterTime(8, 'E', 1, 19200).count(), 573);
}

}  // namespace
