// Modbus PDUs, the part of a frame every framing shares: the function code and
// its fields, without the slave address and the check of RTU (or the header
// of Modbus TCP). Built for requests and answers, measured from their first
// bytes, and read back, all from the function's row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/edhost/protocol/Functions.h"

namespace edhost::protocol {

using Pdu = std::vector<uint8_t>;

// The longest PDU: an RTU frame of 256 bytes less its address and CRC.
inline constexpr std::size_t kMaxPdu = 253;
// An answer's function code with this bit set is an exception to that function.
inline constexpr uint8_t kExceptionFlag = 0x80;

// The exception codes a slave answers with.
inline constexpr uint8_t kIllegalFunction = 1;
inline constexpr uint8_t kIllegalDataAddress = 2;
inline constexpr uint8_t kIllegalDataValue = 3;
inline constexpr uint8_t kSlaveDeviceFailure = 4;
inline constexpr uint8_t kGatewayPathUnavailable = 10;

// "illegal data address"; "a code outside the protocol's list" for any other.
std::string exceptionName(uint8_t code);

// A length not known: the PDU's function is no row of the table.
inline constexpr std::size_t kUnknownLength = SIZE_MAX;
// The length of the request or answer PDU whose first bytes are `head`, from
// its function's layout: 0 while too few bytes are in to tell.
std::size_t requestPduLength(std::span<const uint8_t> head);
std::size_t answerPduLength(std::span<const uint8_t> head);

// Two bytes, high byte first, at `at`; the caller has measured the PDU.
uint16_t field16(std::span<const uint8_t> bytes, std::size_t at);

// ---- requests -----------------------------------------------------------------
// `bits` hold one value (0 or 1) an element.

Pdu readRequest(uint8_t function, uint16_t address, uint16_t count);
Pdu writeCoilRequest(uint16_t address, bool on);
Pdu writeRegisterRequest(uint16_t address, uint16_t value);
Pdu writeCoilsRequest(uint16_t address, std::span<const uint8_t> bits);
Pdu writeRegistersRequest(uint16_t address, std::span<const uint16_t> words);
Pdu reportSlaveIdRequest();
// FC22: the register becomes (value AND andMask) OR (orMask AND NOT andMask).
Pdu maskWriteRequest(uint16_t address, uint16_t andMask, uint16_t orMask);
// FC23: `words` written from writeAddress, then readCount registers read from readAddress.
Pdu readWriteRequest(uint16_t readAddress, uint16_t readCount, uint16_t writeAddress,
                     std::span<const uint16_t> words);

// A coil's value in FC05: on 0xFF00, off 0x0000; any other is no coil value.
inline constexpr uint16_t kCoilOn = 0xFF00;

// The fields of a whole request PDU (its length is requestPduLength's), as a
// slave reads them. `row` is nullptr for a function edhost does not know.
struct RequestFields {
  const FunctionRow* row = nullptr;
  uint16_t address = 0;  // the first element read (or written, for a write)
  uint16_t count = 0;    // elements read (or written); 1 for FC05, FC06, FC22
  uint16_t value = 0;    // FC05, FC06
  uint16_t andMask = 0;  // FC22
  uint16_t orMask = 0;
  uint16_t writeAddress = 0;  // every write: its first element; FC23 apart from the read
  uint16_t writeCount = 0;
  std::span<const uint8_t> data;  // FC15, FC16, FC23: the bytes after the byte count
  uint8_t byteCount = 0;          // as the request gives it, for the check against its count
  bool whole = false;             // false: the PDU is not whole, and only `row` is read
};
RequestFields requestFields(std::span<const uint8_t> pdu);

// The data bytes that carry `count` elements of an area: a bit each (whole bytes), or two.
std::size_t dataBytes(bool bits, uint32_t count);
// Bits packed as FC01, FC02 and FC15 carry them (bit k in byte k / 8), one value an element.
std::vector<uint8_t> unpackBits(std::span<const uint8_t> data, uint16_t count);
std::vector<uint16_t> unpackRegisters(std::span<const uint8_t> data, uint16_t count);

// ---- answers --------------------------------------------------------------------

Pdu exceptionAnswer(uint8_t function, uint8_t code);
Pdu bitsAnswer(uint8_t function, std::span<const uint8_t> bits);
Pdu registersAnswer(uint8_t function, std::span<const uint16_t> words);
// A write's answer: FC05, FC06 and FC22 the request itself; FC15 and FC16 its address and count.
Pdu writeAnswer(std::span<const uint8_t> request);
// FC17: the slave ID, the run indicator (0xFF on, 0x00 off), and the device's own bytes.
Pdu reportAnswer(uint8_t slaveId, bool running, std::string_view report);

// The data of an accepted answer: `count` elements of a read (FC01 to FC04, FC23), or the
// bytes after the byte count (FC17).
std::vector<uint8_t> answerBits(std::span<const uint8_t> answer, uint16_t count);
std::vector<uint16_t> answerRegisters(std::span<const uint8_t> answer, uint16_t count);
std::vector<uint8_t> answerData(std::span<const uint8_t> answer);

// "FC03 address 0 count 1", "FC17", "FC22 address 5": a request as messages name it.
std::string requestName(std::span<const uint8_t> request);

// The bytes a read of `count` elements of `area` takes on the wire: its request and its
// answer, PDUs only (a framing adds its own).
std::size_t readRequestPduBytes();
std::size_t readAnswerPduBytes(WireArea area, uint32_t count);

}  // namespace edhost::protocol
