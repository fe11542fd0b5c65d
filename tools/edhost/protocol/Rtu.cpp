// RTU frames: the CRC, their lengths from their headers, and the verdict on an
// answer, framed by its own header first and only then judged.
#include "tools/edhost/protocol/Rtu.h"

#include <array>

namespace edhost::protocol::rtu {
namespace {

constexpr std::size_t kCrcBytes = 2;

std::string bytesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// A PDU length measured from a frame's head, as that frame's length.
std::size_t frameLength(std::size_t pduLength) {
  if (pduLength == 0 || pduLength == kUnknownLength) return pduLength;
  return pduLength + kOverhead;
}

std::span<const uint8_t> afterAddress(std::span<const uint8_t> head) {
  return head.empty() ? head : head.subspan(1);
}

// What is wrong with bytes that are more than the frame their header gives.
Check overlong(std::span<const uint8_t> answer, std::size_t length) {
  const std::span<const uint8_t> rest = answer.subspan(length);
  const std::string came = "answered with " + bytesText(answer.size()) + " where a frame of " +
                           std::to_string(length) + " was due";
  if (crcIntact(answer.first(length))) {
    // A good frame with another behind it: which of the two answers the request cannot be told.
    if (answerLength(rest) == rest.size() && crcIntact(rest)) {
      return fault(Verdict::kWrongLength, came + " (two frames run together)");
    }
    return fault(Verdict::kWrongLength,
                 came + " (" + bytesText(rest.size()) + " more than the frame's header gives)");
  }
  if (crcIntact(answer)) {
    return fault(Verdict::kWrongLength,
                 came + " (a good CRC over all of it: " + bytesText(rest.size()) +
                     " more than the frame's header gives)");
  }
  return fault(Verdict::kBadCrc, "answered with a bad CRC");
}

// The verdict on the bytes as a frame, before any thought of an echo.
Check judged(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  if (answer.empty()) return fault(Verdict::kNoAnswer, "did not answer");
  const std::size_t length = answerLength(answer);
  if (length == kUnknownLength) {
    // No row frames it: all that came is the frame, whole only when its CRC says so.
    if (!crcIntact(answer)) return fault(Verdict::kBadCrc, "answered with a bad CRC");
    if (answer[0] != request[0]) {
      return fault(Verdict::kForeignSlave, "answered as slave " + std::to_string(answer[0]),
                   answer[0]);
    }
    return fault(Verdict::kUnknownFunction,
                 "answered with a function edhost does not know, " + functionName(answer[1]),
                 answer[1]);
  }
  if (length == 0 || answer.size() < length) {
    return fault(Verdict::kWrongLength,
                 "answered with a frame cut short (" + bytesText(answer.size()) + " came, " +
                     (length == 0 ? std::string("more") : std::to_string(length)) + " were due)");
  }
  if (answer.size() > length) return overlong(answer, length);
  if (!crcIntact(answer)) return fault(Verdict::kBadCrc, "answered with a bad CRC");
  if (answer[0] != request[0]) {
    return fault(Verdict::kForeignSlave, "answered as slave " + std::to_string(answer[0]),
                 answer[0]);
  }
  return checkAnswerPdu(pduOf(request), pduOf(answer));
}

}  // namespace

uint16_t crc16(std::span<const uint8_t> bytes) {
  // CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF.
  static constexpr std::array<uint16_t, 256> kTable = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
      unsigned crc = n;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      table[n] = static_cast<uint16_t>(crc);
    }
    return table;
  }();
  unsigned crc = 0xFFFF;
  for (const uint8_t byte : bytes) crc = (crc >> 8) ^ kTable[(crc ^ byte) & 0xFFu];
  return static_cast<uint16_t>(crc);
}

Frame frame(uint8_t slave, std::span<const uint8_t> pdu) {
  Frame bytes;
  bytes.reserve(pdu.size() + kOverhead);
  bytes.push_back(slave);
  bytes.insert(bytes.end(), pdu.begin(), pdu.end());
  const uint16_t crc = crc16(bytes);
  // The CRC goes low byte first, unlike every other field.
  bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  return bytes;
}

bool crcIntact(std::span<const uint8_t> frame) {
  if (frame.size() < kOverhead + 1) return false;
  const uint16_t crc = crc16(frame.first(frame.size() - kCrcBytes));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

std::span<const uint8_t> pduOf(std::span<const uint8_t> frame) {
  return frame.subspan(1, frame.size() - kOverhead);
}

std::size_t requestLength(std::span<const uint8_t> head) {
  return frameLength(requestPduLength(afterAddress(head)));
}

std::size_t answerLength(std::span<const uint8_t> head) {
  return frameLength(answerPduLength(afterAddress(head)));
}

Check checkAnswer(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  return unlessEcho(judged(request, answer), request, pduOf(request), answer);
}

}  // namespace edhost::protocol::rtu
