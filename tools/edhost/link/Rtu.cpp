// Modbus RTU frames: built, and checked field by field against their request.
#include "tools/edhost/link/Rtu.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace edhost::rtu {
namespace {

// The shortest frame crcIntact() accepts is head plus CRC, four bytes; the length functions add
// this trailer to what the header announces.
constexpr std::size_t kCrcBytes = 2;
// Address and function code.
constexpr std::size_t kHeadBytes = 2;
// Answers of known length: an exception (address, function, code, CRC) and a write's echo.
constexpr std::size_t kExceptionFrame = 5;
// Two bytes of head, two fields of 16 bits and the CRC: 2 + 4 + 2. Read and single write requests
// have the same shape, so requestLength() uses this constant too.
constexpr std::size_t kWriteAnswerFrame = 8;

struct ExceptionEntry {
  uint8_t code;
  const char* name;
};
// The codes have gaps (7 and 9 are not listed), so exceptionName() searches for the code and must
// not use it as an index.
constexpr ExceptionEntry kExceptions[] = {
    {1, "illegal function"},
    {2, "illegal data address"},
    {3, "illegal data value"},
    {4, "slave device failure"},
    {5, "acknowledge"},
    {6, "slave device busy"},
    {8, "memory parity error"},
    {10, "gateway path unavailable"},
    {11, "gateway target device failed to respond"},
};

// Relies on the four read codes being consecutive, 1 to 4.
bool isRead(uint8_t function) { return function >= kReadCoils && function <= kReadInputRegisters; }
// Answers whose third byte counts the data bytes that follow.
bool isCounted(uint8_t function) { return isRead(function) || function == kReportSlaveId; }
bool isBitRead(uint8_t function) {
  return function == kReadCoils || function == kReadDiscreteInputs;
}
bool isSingleWrite(uint8_t function) {
  return function == kWriteSingleCoil || function == kWriteSingleRegister;
}
bool isMultipleWrite(uint8_t function) {
  return function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

// High byte first: 0x0102 goes out as 01 02. The CRC has the opposite order and is appended by
// sealed() instead.
void put16(Frame& frame, uint16_t value) {
  frame.push_back(static_cast<uint8_t>(value >> 8));
  frame.push_back(static_cast<uint8_t>(value & 0xFF));
}

uint16_t get16(std::span<const uint8_t> bytes, std::size_t at) { return field16(bytes, at); }

bool crcMatches(std::span<const uint8_t> frame) { return crcIntact(frame); }

// Bits packed as FC01, FC02 and FC15 carry them: a byte count, then bit k in byte k / 8.
void putBits(Frame& frame, std::span<const uint8_t> bits) {
  // Rounded up, so 10 bits take (10 + 7) / 8 = 2 bytes and no bits take none.
  const std::size_t bytes = (bits.size() + 7) / 8;
  // The count has to fit one byte, so callers must pass no more than 255 * 8 = 2040 bits.
  frame.push_back(static_cast<uint8_t>(bytes));
  // Zero filling matters: the loop only sets bits, so clear elements and the unused high bits of
  // the last byte keep this 0.
  frame.resize(frame.size() + bytes, 0);
  for (std::size_t k = 0; k < bits.size(); ++k) {
    // frame.size() - bytes is the first data byte. Bit 9 of 10 lands in the second one with mask
    // 0x02; any non-zero element counts as set.
    if (bits[k] != 0) frame[frame.size() - bytes + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
  }
}

void putWords(Frame& frame, std::span<const uint16_t> words) {
  // Counts bytes, not words: 3 words give 6. Above 127 words the value would no longer fit the
  // byte.
  frame.push_back(static_cast<uint8_t>(2 * words.size()));
  for (const uint16_t word : words) put16(frame, word);
}

// The data bytes a read of `count` elements answers with.
std::size_t readDataBytes(uint8_t function, uint16_t count) {
  // For a count of 10, coils give 2 bytes and registers 20.
  return isBitRead(function) ? (count + 7u) / 8u : 2u * count;
}

std::string bytesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

Check fault(Verdict verdict, std::string why, uint8_t code = 0) {
  return {verdict, code, std::move(why)};
}

// The fields of a whole frame with a good CRC, from the slave address on.
Check checkFields(std::span<const uint8_t> request, std::span<const uint8_t> frame) {
  // Reads fixed offsets without testing sizes: checkAnswer() has already matched the frame's
  // length and CRC, so the shortest frame here has five bytes.
  const uint8_t function = request[1];
  // The address comes first, so that a refusal by another slave is not taken for an exception to
  // this request.
  if (frame[0] != request[0]) {
    return fault(Verdict::kForeignSlave, "answered as slave " + std::to_string(frame[0]), frame[0]);
  }
  // A refused FC03 comes back as 0x83. An exception to some other function does not match here and
  // falls through to the next test.
  if (frame[1] == (function | kExceptionFlag)) {
    return fault(Verdict::kException, exceptionName(frame[2]), frame[2]);
  }
  if (frame[1] != function) {
    return fault(Verdict::kOtherFunction,
                 "answered with another function code, " + functionName(frame[1]), frame[1]);
  }
  if (isRead(function)) {
    // Bytes 4 and 5 of a read request are its count. The answer carries only a byte count, so 9
    // coils and 16 coils both expect 2 and cannot be told apart here.
    const std::size_t due = readDataBytes(function, get16(request, 4));
    if (frame[2] != due) {
      return fault(Verdict::kWrongLength, "answered with " + bytesText(frame[2]) +
                                              " of data where the request asked for " +
                                              std::to_string(due));
    }
    return {};
  }
  if (function == kReportSlaveId) {
    // The request does not say how long a report should be, so only an empty one can be rejected
    // by its length.
    if (frame[2] == 0) return fault(Verdict::kWrongLength, "answered with no data at all");
    return {};
  }
  // A single write echoes address and value; a multiple write its address and count.
  const std::size_t echoed = 4;
  // Compares bytes 2 to 5. The data of a multiple write is not echoed, so a match confirms the
  // address and count, not the values.
  if (!std::equal(request.begin() + kHeadBytes, request.begin() + kHeadBytes + echoed,
                  frame.begin() + kHeadBytes)) {
    const bool single = isSingleWrite(function);
    // The address is looked at first. When it agrees, the mismatch must lie in the second field,
    // since the four bytes are known to differ.
    const char* field = get16(request, 2) != get16(frame, 2) ? "address"
                        : single                             ? "value"
                                                             : "count";
    const uint16_t sent = get16(request, get16(request, 2) != get16(frame, 2) ? 2 : 4);
    const uint16_t came = get16(frame, get16(request, 2) != get16(frame, 2) ? 2 : 4);
    return fault(Verdict::kWrongEcho, "answered with an echo of " + std::string(field) + " " +
                                          std::to_string(came) + " where the request had " +
                                          std::to_string(sent));
  }
  return {};
}

}  // namespace

uint16_t crc16(std::span<const uint8_t> bytes) {
  // CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF.
  static constexpr std::array<uint16_t, 256> kTable = [] {
    // Entry n is what eight shifts make of the byte n, so the loop below handles a whole byte per
    // lookup; entry 1 comes out as 0xC0C1. Being constexpr, the table needs no initialization at
    // run time.
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
      unsigned crc = n;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      table[n] = static_cast<uint16_t>(crc);
    }
    return table;
  }();
  // Empty input returns this start value unchanged.
  unsigned crc = 0xFFFF;
  for (const uint8_t byte : bytes) crc = (crc >> 8) ^ kTable[(crc ^ byte) & 0xFFu];
  return static_cast<uint16_t>(crc);
}

// Eight bytes: slave 1, FC03, address 0, count 1 starts 01 03 00 00 00 01, and the CRC follows.
Frame readRequest(uint8_t slave, uint8_t function, uint16_t address, uint16_t count) {
  Frame frame{slave, function};
  put16(frame, address);
  put16(frame, count);
  return sealed(std::move(frame));
}

Frame writeCoilRequest(uint8_t slave, uint16_t address, bool on) {
  Frame frame{slave, kWriteSingleCoil};
  put16(frame, address);
  // The protocol knows just these two values for a single coil; a plain 1 would not mean on.
  put16(frame, on ? 0xFF00 : 0x0000);
  return sealed(std::move(frame));
}

Frame writeRegisterRequest(uint8_t slave, uint16_t address, uint16_t value) {
  Frame frame{slave, kWriteSingleRegister};
  put16(frame, address);
  put16(frame, value);
  return sealed(std::move(frame));
}

// The element count goes out in 16 bits, but the byte count written by putBits() sets the tighter
// limit on the size of `bits`.
Frame writeCoilsRequest(uint8_t slave, uint16_t address, std::span<const uint8_t> bits) {
  Frame frame{slave, kWriteMultipleCoils};
  put16(frame, address);
  put16(frame, static_cast<uint16_t>(bits.size()));
  putBits(frame, bits);
  return sealed(std::move(frame));
}

// Three words make a frame of 2 + 4 + 1 + 6 + 2 = 15 bytes.
Frame writeRegistersRequest(uint8_t slave, uint16_t address, std::span<const uint16_t> words) {
  Frame frame{slave, kWriteMultipleRegisters};
  put16(frame, address);
  put16(frame, static_cast<uint16_t>(words.size()));
  putWords(frame, words);
  return sealed(std::move(frame));
}

Frame reportSlaveIdRequest(uint8_t slave) { return sealed(Frame{slave, kReportSlaveId}); }

std::size_t answerLength(std::span<const uint8_t> head) {
  if (head.size() < kHeadBytes) return 0;
  const uint8_t function = head[1];
  // Tested before the function codes, because with the flag set none of them would match and the
  // length would be reported as unknown.
  if (function & kExceptionFlag) return kExceptionFrame;
  if (isSingleWrite(function) || isMultipleWrite(function)) return kWriteAnswerFrame;
  if (!isCounted(function)) return kUnknownLength;
  if (head.size() < kHeadBytes + 1) return 0;
  // An FC03 answer with two registers has byte count 4, so 2 + 1 + 4 + 2 = 9 bytes are due.
  return kHeadBytes + 1 + head[2] + kCrcBytes;
}

Check checkAnswer(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  // Must come first: the steps below index into the answer.
  if (answer.empty()) return fault(Verdict::kNoAnswer, "did not answer");
  // A single write's answer is its request; any other request seen again is an echo of the line.
  // An FC17 request is four bytes, an answer's first four may equal it: only the same frame is one.
  const bool echoed = request[1] == kReportSlaveId
                          ? std::equal(request.begin(), request.end(), answer.begin(), answer.end())
                          : answer.size() >= request.size() &&
                                std::equal(request.begin(), request.end(), answer.begin());
  // Without the exception for single writes, each correct FC05 or FC06 answer would be rejected as
  // an echo.
  if (!isSingleWrite(request[1]) && echoed) {
    return fault(Verdict::kEcho, "sent back an echo of the request");
  }
  // Taken from the answer's own header, not from the request, so an answer to another function is
  // still measured by its own shape before its fields are judged.
  const std::size_t length = answerLength(answer);
  // Has to be handled before the size comparison: kUnknownLength is the largest size_t, and any
  // answer would look cut short against it.
  if (length == kUnknownLength) {
    if (crcMatches(answer) && answer[0] == request[0]) {
      return fault(Verdict::kOtherFunction,
                   "answered with another function code, " + functionName(answer[1]), answer[1]);
    }
    return fault(Verdict::kBadCrc, "answered with a bad CRC");
  }
  // A length of 0 means that not even the header is complete, so the message can only say that
  // more was due.
  if (length == 0 || answer.size() < length) {
    return fault(Verdict::kWrongLength,
                 "answered with a frame cut short (" + bytesText(answer.size()) + " came, " +
                     (length == 0 ? std::string("more") : std::to_string(length)) + " were due)");
  }
  // The CRC is tried on the due length and on all the bytes, since the surplus may be a second
  // frame or the byte count itself may be damaged.
  if (answer.size() > length) {
    // A good frame with more behind it: which of the two answers this request cannot be told.
    if (crcMatches(answer.first(length)) || crcMatches(answer)) {
      return fault(Verdict::kWrongLength, "answered with " + bytesText(answer.size()) +
                                              " where a frame of " + std::to_string(length) +
                                              " was due (two frames run together)");
    }
    return fault(Verdict::kBadCrc, "answered with a bad CRC");
  }
  // The size is exact from here on, so the CRC covers the whole frame before checkFields() trusts
  // any field.
  if (!crcMatches(answer)) return fault(Verdict::kBadCrc, "answered with a bad CRC");
  return checkFields(request, answer);
}

namespace {

// The data of a frame whose byte count is at `at`, from the byte after it.
std::vector<uint8_t> bitsAt(std::span<const uint8_t> frame, std::size_t at, uint16_t count) {
  // `count` is not checked against the frame: the caller must pass one that the byte count covers,
  // or the reads run past the end.
  std::vector<uint8_t> bits(count);
  for (std::size_t k = 0; k < count; ++k)
    bits[k] = static_cast<uint8_t>((unsigned{frame[at + 1 + k / 8]} >> (k % 8)) & 1u);
  return bits;
}

std::vector<uint16_t> wordsAt(std::span<const uint8_t> frame, std::size_t at, uint16_t count) {
  std::vector<uint16_t> words(count);
  // Word 2 starts at at + 5, after the byte count and two words of two bytes.
  for (std::size_t k = 0; k < count; ++k) words[k] = get16(frame, at + 1 + 2 * k);
  return words;
}

// Where a FC15 or FC16 request's byte count sits: after address and count.
constexpr std::size_t kRequestByteCount = 6;

}  // namespace

// `count` must be the one from the request, since the answer only tells whole bytes; padding bits
// beyond it are ignored.
std::vector<uint8_t> answerBits(std::span<const uint8_t> answer, uint16_t count) {
  return bitsAt(answer, kHeadBytes, count);
}

std::vector<uint16_t> answerRegisters(std::span<const uint8_t> answer, uint16_t count) {
  return wordsAt(answer, kHeadBytes, count);
}

std::vector<uint8_t> requestBits(std::span<const uint8_t> request, uint16_t count) {
  return bitsAt(request, kRequestByteCount, count);
}

std::vector<uint16_t> requestRegisters(std::span<const uint8_t> request, uint16_t count) {
  return wordsAt(request, kRequestByteCount, count);
}

std::chrono::microseconds characterTime(int dataBits, char parity, int stopBits, int baud) {
  // The leading 1 is the start bit: 8E1 gives 1 + 8 + 1 + 1 = 11 bits.
  const int bits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
  // Rounded up, so a character is never taken as shorter than it is: 11 bits at 19200 bit/s last
  // 572.9 us and give 573. The 64-bit product cannot overflow here.
  return std::chrono::microseconds((int64_t{bits} * 1'000'000 + baud - 1) / baud);
}

std::chrono::microseconds frameSilence(int baud, std::chrono::microseconds character) {
  // The serial-line standard fixes the silence above 19200 bit/s.
  constexpr std::chrono::microseconds kFastLineSilence{1750};
  // 7 / 2 is 3.5 in whole numbers, multiplied first to keep the half: 573 us gives 2005 us. A rate
  // of exactly 19200 is still computed.
  return baud > 19200 ? kFastLineSilence : std::chrono::microseconds(character.count() * 7 / 2);
}

uint16_t field16(std::span<const uint8_t> frame, std::size_t at) {
  return static_cast<uint16_t>((frame[at] << 8) | frame[at + 1]);
}

bool crcIntact(std::span<const uint8_t> frame) {
  // Also protects the subtraction below, which would wrap around for a frame shorter than its CRC.
  if (frame.size() < kHeadBytes + kCrcBytes) return false;
  const uint16_t crc = crc16(frame.first(frame.size() - kCrcBytes));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// Takes the frame by value, so the builders can move theirs in. It must be the last step: a byte
// added later would not be covered.
Frame sealed(Frame frame) {
  const uint16_t crc = crc16(frame);
  // The CRC goes low byte first, unlike every other field.
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

std::size_t requestLength(std::span<const uint8_t> head) {
  if (head.size() < kHeadBytes) return 0;
  const uint8_t function = head[1];
  if (function == kReportSlaveId) return kHeadBytes + kCrcBytes;
  if (isRead(function) || isSingleWrite(function)) return kWriteAnswerFrame;
  if (!isMultipleWrite(function)) return kUnknownLength;
  // The byte count of a multiple write is its seventh byte, so more input is needed before the
  // length is known.
  if (head.size() < kRequestByteCount + 1) return 0;
  return kRequestByteCount + 1 + head[kRequestByteCount] + kCrcBytes;
}

Frame exceptionAnswer(uint8_t slave, uint8_t function, uint8_t code) {
  return sealed(Frame{slave, static_cast<uint8_t>(function | kExceptionFlag), code});
}

Frame bitsAnswer(uint8_t slave, uint8_t function, std::span<const uint8_t> bits) {
  Frame frame{slave, function};
  putBits(frame, bits);
  return sealed(std::move(frame));
}

Frame registersAnswer(uint8_t slave, uint8_t function, std::span<const uint16_t> words) {
  Frame frame{slave, function};
  putWords(frame, words);
  return sealed(std::move(frame));
}

Frame writeAnswer(std::span<const uint8_t> request) {
  // Copies the first six bytes and seals them anew. For a single write that rebuilds the request;
  // for FC15 and FC16 it leaves out the byte count and data. The request must hold at least six
  // bytes.
  return sealed(Frame(request.begin(), request.begin() + kWriteAnswerFrame - kCrcBytes));
}

Frame reportAnswer(uint8_t slave, std::string_view report) {
  // The byte count, then the slave id (its address) and the run indicator (0xFF: running).
  Frame frame{slave, kReportSlaveId, static_cast<uint8_t>(2 + report.size()), slave, 0xFF};
  // The byte count set above covers the id and indicator too, so `report` may have at most 253
  // characters before it wraps; 5 characters give a count of 7.
  frame.insert(frame.end(), report.begin(), report.end());
  return sealed(std::move(frame));
}

std::vector<uint8_t> answerData(std::span<const uint8_t> answer) {
  // Relies on byte 2 for the end, so the answer must have passed checkAnswer() first.
  return {answer.begin() + kHeadBytes + 1, answer.begin() + kHeadBytes + 1 + answer[2]};
}

std::string requestName(std::span<const uint8_t> request) {
  const uint8_t function = request[1];
  if (function == kReportSlaveId) return functionName(function);
  // In a single write, bytes 4 and 5 are the value, not a count, so the count is given as 1.
  const std::string count = isSingleWrite(function) ? "1" : std::to_string(get16(request, 4));
  return functionName(function) + " address " + std::to_string(get16(request, 2)) + " count " +
         count;
}

std::string exceptionName(uint8_t code) {
  for (const ExceptionEntry& entry : kExceptions) {
    if (entry.code == code) return entry.name;
  }
  return "a code outside the protocol's list";
}

std::string functionName(uint8_t function) {
  // The longest text, "FC255", takes six bytes with its terminator.
  char text[8];
  std::snprintf(text, sizeof text, "FC%02u", unsigned{function});
  return text;
}

}  // namespace edhost::rtu
