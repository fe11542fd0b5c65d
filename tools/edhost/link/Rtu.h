// Modbus RTU frames as edhost sends and checks them: the function codes and
// protocol limits, the CRC, the requests, and the verdict on an answer, which
// is taken only when every field of it belongs to the request it answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace edhost::rtu {

// The function codes edhost uses.
inline constexpr uint8_t kReadCoils = 1;
inline constexpr uint8_t kReadDiscreteInputs = 2;
inline constexpr uint8_t kReadHoldingRegisters = 3;
inline constexpr uint8_t kReadInputRegisters = 4;
inline constexpr uint8_t kWriteSingleCoil = 5;
inline constexpr uint8_t kWriteSingleRegister = 6;
inline constexpr uint8_t kWriteMultipleCoils = 15;
inline constexpr uint8_t kWriteMultipleRegisters = 16;
inline constexpr uint8_t kReportSlaveId = 17;
inline constexpr uint8_t kExceptionFlag = 0x80;

// The exception codes a slave answers with.
inline constexpr uint8_t kIllegalFunction = 1;
inline constexpr uint8_t kIllegalDataAddress = 2;
inline constexpr uint8_t kIllegalDataValue = 3;
inline constexpr uint8_t kSlaveDeviceFailure = 4;

// The longest RTU frame: address, PDU, CRC.
inline constexpr std::size_t kMaxFrame = 256;

using Frame = std::vector<uint8_t>;

uint16_t crc16(std::span<const uint8_t> bytes);

// Requests, CRC included. `bits` and `words` hold one value an element.
Frame readRequest(uint8_t slave, uint8_t function, uint16_t address, uint16_t count);
Frame writeCoilRequest(uint8_t slave, uint16_t address, bool on);
Frame writeRegisterRequest(uint8_t slave, uint16_t address, uint16_t value);
Frame writeCoilsRequest(uint8_t slave, uint16_t address, std::span<const uint8_t> bits);
Frame writeRegistersRequest(uint8_t slave, uint16_t address, std::span<const uint16_t> words);
Frame reportSlaveIdRequest(uint8_t slave);

// The length of the answer frame whose first bytes are `head`, as its own
// header gives it: 0 while too few bytes are in to tell; kUnknownLength for a
// function code whose answer edhost does not know.
inline constexpr std::size_t kUnknownLength = SIZE_MAX;
std::size_t answerLength(std::span<const uint8_t> head);

// What came back for a request, as one verdict.
enum class Verdict : uint8_t {
  kAnswer,         // all of it belongs to the request
  kException,      // the slave refused the request, with `code`
  kNoAnswer,       // nothing within the time-out
  kBadCrc,         // a frame whose CRC does not match
  kForeignSlave,   // a whole frame from another slave address
  kOtherFunction,  // a whole frame for another function code
  kWrongLength,    // too short, too long, two frames run together, or a count that does not fit
  kEcho,           // the request itself came back
  kWrongEcho,      // a write's answer that echoes another address, value or count
};

struct Check {
  Verdict verdict = Verdict::kAnswer;
  uint8_t code = 0;  // the exception code, or the other slave or function
  std::string why;   // plain words, for every verdict but kAnswer
};

// The verdict on `answer` (every byte that came back) for `request`.
Check checkAnswer(std::span<const uint8_t> request, std::span<const uint8_t> answer);

// The data of an accepted read answer: one value an element, `count` of them.
std::vector<uint8_t> answerBits(std::span<const uint8_t> answer, uint16_t count);
std::vector<uint16_t> answerRegisters(std::span<const uint8_t> answer, uint16_t count);
// The data bytes of an accepted FC17 answer, after its byte count.
std::vector<uint8_t> answerData(std::span<const uint8_t> answer);

// "FC03 address 0 count 1", "FC17": a request as messages name it.
std::string requestName(std::span<const uint8_t> request);

// ---- timing ----------------------------------------------------------------

// One character on the line: start bit, data, parity and stop bits at `baud`.
std::chrono::microseconds characterTime(int dataBits, char parity, int stopBits, int baud);
// The silence that ends a frame: 3.5 characters, fixed at 1.75 ms above 19200 bit/s.
std::chrono::microseconds frameSilence(int baud, std::chrono::microseconds character);

// ---- the slave's side ---------------------------------------------------------

// A field of two bytes, high byte first, at `at`.
uint16_t field16(std::span<const uint8_t> frame, std::size_t at);
// The frame's last two bytes are the CRC of the rest.
bool crcIntact(std::span<const uint8_t> frame);
// The frame with its CRC appended.
Frame sealed(Frame frame);

// The length of the request frame whose first bytes are `head`, as its own
// header gives it: 0 while too few bytes are in to tell; kUnknownLength for a
// function code no request of edhost's slave has.
std::size_t requestLength(std::span<const uint8_t> head);

// Answers, CRC included.
Frame exceptionAnswer(uint8_t slave, uint8_t function, uint8_t code);
Frame bitsAnswer(uint8_t slave, uint8_t function, std::span<const uint8_t> bits);
Frame registersAnswer(uint8_t slave, uint8_t function, std::span<const uint16_t> words);
// A write's answer: the request's address and value, or address and count.
Frame writeAnswer(std::span<const uint8_t> request);
// FC17: the slave's id, its run indicator on, and `report`.
Frame reportAnswer(uint8_t slave, std::string_view report);
// The bits of a FC15 request's data, one value (0 or 1) an element.
std::vector<uint8_t> requestBits(std::span<const uint8_t> request, uint16_t count);
// The words of a FC16 request's data.
std::vector<uint16_t> requestRegisters(std::span<const uint8_t> request, uint16_t count);

// "illegal data address"; "a code outside the protocol's list" for any other.
std::string exceptionName(uint8_t code);
// "FC03"
std::string functionName(uint8_t function);

}  // namespace edhost::rtu
