// Modbus RTU framing: the slave address, the PDU and the CRC; frames measured
// from their first bytes by their function's row, and the RTU verdict on an
// answer: framed by its own header first, then checked whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Verdict.h"

namespace edhost::protocol::rtu {

using Frame = std::vector<uint8_t>;

// The longest RTU frame (Modbus over Serial Line V1.02, 2.5.1).
inline constexpr std::size_t kMaxFrame = 256;
// The address byte before the PDU and the two CRC bytes after it.
inline constexpr std::size_t kOverhead = 3;
// The broadcast address: every slave takes the request, none answers.
inline constexpr uint8_t kBroadcast = 0;

uint16_t crc16(std::span<const uint8_t> bytes);
// The frame of `pdu` for `slave`, its CRC appended (low byte first).
Frame frame(uint8_t slave, std::span<const uint8_t> pdu);
// The frame's last two bytes are the CRC of the rest.
bool crcIntact(std::span<const uint8_t> frame);
// The PDU of a frame: between its address and its CRC. The frame has at least kOverhead bytes.
std::span<const uint8_t> pduOf(std::span<const uint8_t> frame);

// The length of the request or answer frame whose first bytes are `head`: 0
// while too few bytes are in to tell; kUnknownLength for a function no row holds.
std::size_t requestLength(std::span<const uint8_t> head);
std::size_t answerLength(std::span<const uint8_t> head);

// The verdict on `answer` (every byte that came back) for `request`, a frame
// edhost built. Never reads past either.
Check checkAnswer(std::span<const uint8_t> request, std::span<const uint8_t> answer);

}  // namespace edhost::protocol::rtu
