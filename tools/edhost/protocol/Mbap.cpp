// MBAP frames: built, measured by their header, and judged header first.
#include "tools/edhost/protocol/Mbap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tools/edhost/protocol/Pdu.h"

namespace edhost::protocol::mbap {
namespace {

// The header's length counts the unit and the PDU: at least the unit and a function code.
constexpr uint16_t kShortestLength = 2;
constexpr uint16_t kLongestLength = 1 + kMaxPdu;

// High byte first: 0x01 0x02 reads as 258. The index is not checked, so callers make sure that at
// + 1 lies inside the bytes.
uint16_t get16(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void put16(Frame& frame, uint16_t value) {
  frame.push_back(static_cast<uint8_t>(value >> 8));
  frame.push_back(static_cast<uint8_t>(value & 0xFF));
}

std::string bytesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

// The size check comes first because the reads below it, up to byte 6, check nothing themselves.
Header headerOf(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeader) throw std::out_of_range("an MBAP header cut short");
  return {get16(bytes, 0), get16(bytes, 2), get16(bytes, 4), bytes[6]};
}

Frame frame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu) {
  Frame bytes;
  bytes.reserve(kHeader + pdu.size());
  put16(bytes, transaction);
  put16(bytes, kModbusProtocol);
  // The length leaves out the six bytes up to its own end but counts the unit: a PDU of 5 bytes
  // gives 6, in a frame of 12.
  put16(bytes, static_cast<uint16_t>(1 + pdu.size()));
  bytes.push_back(unit);
  bytes.insert(bytes.end(), pdu.begin(), pdu.end());
  return bytes;
}

// A view into the frame, not a copy: it lasts only as long as the frame's bytes, and the frame
// must hold at least kHeader bytes.
std::span<const uint8_t> pduOf(std::span<const uint8_t> frame) { return frame.subspan(kHeader); }

std::size_t frameLength(std::span<const uint8_t> head) {
  // The length field ends at byte 6; the unit follows it. A frame is at least its header,
  // whatever the length says, so that the verdict reads a whole header.
  if (head.size() < kHeader - 1) return 0;
  // A length of 6 gives 12 bytes; a length of 0 would give 6 and is raised to 7.
  return std::max(kHeader, kHeader - 1 + get16(head, 4));
}

std::string headerFault(const Header& header) {
  if (header.protocol != kModbusProtocol) {
    return "a header of protocol " + std::to_string(header.protocol) + ", not Modbus (0)";
  }
  // A length of 1 covers the unit alone and leaves no function code to read.
  if (header.length < kShortestLength) {
    return "a header whose length, " + std::to_string(header.length) + ", holds no PDU";
  }
  if (header.length > kLongestLength) {
    return "a header whose length, " + std::to_string(header.length) + ", is more than " +
           std::to_string(kLongestLength) + ", the longest a PDU allows";
  }
  return "";
}

// 0 means either "wait for more" or "no Modbus header"; a caller tells them apart with headerFault
// once kHeader bytes are in.
std::size_t wholeFrameLength(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeader || !headerFault(headerOf(bytes)).empty()) return 0;
  const std::size_t length = frameLength(bytes);
  // Bytes past the length belong to the next frame: 20 bytes whose length field is 6 give 12, and
  // 8 stay in the stream.
  return bytes.size() >= length ? length : 0;
}

namespace {

// The verdict on the bytes as a frame, before any thought of an echo.
Check judged(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  const Header asked = headerOf(request);
  const Header came = headerOf(answer);
  if (const std::string fault = headerFault(came); !fault.empty()) {
    return protocol::fault(Verdict::kBadHeader, "answered with " + fault);
  }
  // Judged before the unit and the PDU, so that an answer to another request is reported as such
  // whatever else in it differs.
  if (came.transaction != asked.transaction) {
    return protocol::fault(Verdict::kOtherTransaction,
                           "answered transaction " + std::to_string(came.transaction) +
                               " where the request was " + std::to_string(asked.transaction));
  }
  if (came.unit != asked.unit) {
    return protocol::fault(Verdict::kForeignSlave, "answered as unit " + std::to_string(came.unit),
                           came.unit);
  }
  const std::span<const uint8_t> pdu = pduOf(answer);
  const std::size_t due = answerPduLength(pdu);
  if (due == kUnknownLength) {
    return protocol::fault(Verdict::kUnknownFunction,
                           "answered with a function edhost does not know, " + functionName(pdu[0]),
                           pdu[0]);
  }
  // The header and the PDU must agree: an FC03 answer with byte count 2 is a PDU of 4 bytes, so
  // its header length must be 5.
  if (due != pdu.size()) {
    return protocol::fault(Verdict::kWrongLength,
                           "answered with a header whose length gives a PDU of " +
                               bytesText(pdu.size()) + " where the PDU's own fields give " +
                               (due == 0 ? std::string("more") : std::to_string(due)));
  }
  // Only a PDU of consistent length gets here to be compared with the request's own fields.
  return checkAnswerPdu(pduOf(request), pdu);
}

}  // namespace

Check checkAnswer(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  return unlessEcho(judged(request, answer), request, pduOf(request), answer);
}

}  // namespace edhost::protocol::mbap
