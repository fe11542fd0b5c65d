// Modbus TCP framing: the MBAP header (transaction, protocol, length, unit) in
// place of RTU's address and CRC, around the same PDUs. The header is checked
// like every other field: an answer is the request's only when its transaction
// is the request's, its protocol Modbus, its length the bytes that came and its
// unit the one asked (Modbus Messaging on TCP/IP Implementation Guide V1.0b, 3.1.3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/edhost/protocol/Verdict.h"

namespace edhost::protocol::mbap {

using Frame = std::vector<uint8_t>;

// Transaction (2), protocol (2), length (2), unit (1).
inline constexpr std::size_t kHeader = 7;
// The longest frame: the header and the longest PDU.
inline constexpr std::size_t kMaxFrame = 260;
// The protocol identifier of Modbus.
inline constexpr uint16_t kModbusProtocol = 0;

struct Header {
  uint16_t transaction = 0;
  uint16_t protocol = 0;
  uint16_t length = 0;  // the bytes after it: the unit and the PDU
  uint8_t unit = 0;
};

// The header of `bytes`; `bytes` holds at least kHeader bytes.
Header headerOf(std::span<const uint8_t> bytes);
// The frame of `pdu` for `unit`, numbered `transaction`.
Frame frame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);
// The PDU of a whole frame: after the header.
std::span<const uint8_t> pduOf(std::span<const uint8_t> frame);

// The length of the frame whose first bytes are `head`, as its header gives it: 0 while too
// few bytes are in to tell; never less than the header. The length field is taken as it
// stands; headerFault says whether a frame of that header can be Modbus at all.
std::size_t frameLength(std::span<const uint8_t> head);
// What makes a header no Modbus frame's: another protocol, or a length that holds no PDU or
// more than the longest; "" for a header that can be.
std::string headerFault(const Header& header);
// The length of the whole frame at the head of a stream of frames: 0 while it has not all come,
// or when its header is no Modbus frame's (headerFault says why).
std::size_t wholeFrameLength(std::span<const uint8_t> bytes);

// The verdict on a whole frame (frameLength's bytes) for `request`, a frame edhost built.
// kOtherTransaction: an answer to another request, which the master drops and counts.
Check checkAnswer(std::span<const uint8_t> request, std::span<const uint8_t> answer);

}  // namespace edhost::protocol::mbap
