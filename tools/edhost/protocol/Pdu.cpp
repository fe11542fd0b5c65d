// PDUs built, measured and read from their function's row.
#include "tools/edhost/protocol/Pdu.h"

#include <stdexcept>

namespace edhost::protocol {
namespace {

struct ExceptionEntry {
  uint8_t code;
  const char* name;
};
// Codes 7 and 9 have no entry, so exceptionName answers them with its fallback text. The lookup
// compares codes one by one and never indexes by them, so gaps and order do not matter.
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

// High byte first, the order field16 reads back: 0x1234 goes in as 0x12, 0x34.
void put16(Pdu& pdu, uint16_t value) {
  pdu.push_back(static_cast<uint8_t>(value >> 8));
  pdu.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Appends the byte count, then the bits packed from the lowest bit up. Ten bits give a count of 2,
// and bit 9 lands in the second byte as 0x02. Any nonzero element counts as 1.
void putBits(Pdu& pdu, std::span<const uint8_t> bits) {
  const std::size_t bytes = dataBytes(true, static_cast<uint32_t>(bits.size()));
  pdu.push_back(static_cast<uint8_t>(bytes));
  // Taken after the count byte is in, so the packing below starts behind it. The zero fill of the
  // resize is needed because the loop just sets bits; it also leaves the unused high bits of the
  // last byte at 0.
  const std::size_t start = pdu.size();
  pdu.resize(start + bytes, 0);
  for (std::size_t k = 0; k < bits.size(); ++k) {
    if (bits[k] != 0) pdu[start + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
  }
}

void putWords(Pdu& pdu, std::span<const uint16_t> words) {
  // The count is a single byte, so it can state at most 127 words (254 bytes).
  pdu.push_back(static_cast<uint8_t>(2 * words.size()));
  for (const uint16_t word : words) put16(pdu, word);
}

std::size_t lengthOf(const Layout& layout, std::span<const uint8_t> head) {
  // 0 means that the fixed part is not all there yet. In a counted layout the last fixed byte is
  // the byte count: a head of 2 bytes whose second reads 4 gives a length of 6.
  if (head.size() < layout.head) return 0;
  return layout.counted ? std::size_t{layout.head} + head[layout.head - 1u] : layout.head;
}

// The data after the byte count at `at` of an answer or request: checked against the bytes there.
std::span<const uint8_t> countedData(std::span<const uint8_t> pdu, std::size_t at) {
  // The first test keeps both pdu[at] and the subtraction in range. With the count at 1 and a
  // count of 4, at least 6 bytes are needed; bytes beyond the counted ones are allowed and left
  // out of the result.
  if (pdu.size() <= at || pdu.size() - at - 1 < pdu[at]) {
    throw std::out_of_range("a PDU shorter than its byte count");
  }
  // A view into the caller's bytes, not a copy: it is valid as long as they are. The data field of
  // requestFields is such a view too.
  return pdu.subspan(at + 1, pdu[at]);
}

}  // namespace

std::string exceptionName(uint8_t code) {
  for (const ExceptionEntry& entry : kExceptions) {
    if (entry.code == code) return entry.name;
  }
  return "a code outside the protocol's list";
}

std::size_t requestPduLength(std::span<const uint8_t> head) {
  if (head.empty()) return 0;
  const FunctionRow* row = functionRow(head[0]);
  // kUnknownLength is the largest size_t, so a caller has to test for it before comparing sizes,
  // or every PDU of an unknown function looks cut short.
  return row == nullptr ? kUnknownLength : lengthOf(row->request, head);
}

std::size_t answerPduLength(std::span<const uint8_t> head) {
  if (head.empty()) return 0;
  // Function and exception code, whatever the function.
  if (head[0] & kExceptionFlag) return 2;
  const FunctionRow* row = functionRow(head[0]);
  return row == nullptr ? kUnknownLength : lengthOf(row->answer, head);
}

uint16_t field16(std::span<const uint8_t> bytes, std::size_t at) {
  // The size is tested first because size() - 2 would wrap round for 0 or 1 bytes. The last valid
  // `at` is size() - 2.
  if (bytes.size() < 2 || at > bytes.size() - 2) throw std::out_of_range("a field past the PDU");
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Function code and two 16-bit fields, five bytes in all: function 3, address 0, count 1 gives 03
// 00 00 00 01. The write builders reuse this shape, with a value, a mask or a count as the second
// field.
Pdu readRequest(uint8_t function, uint16_t address, uint16_t count) {
  Pdu pdu{function};
  put16(pdu, address);
  put16(pdu, count);
  return pdu;
}

Pdu writeCoilRequest(uint16_t address, bool on) {
  return readRequest(kWriteSingleCoil, address, on ? kCoilOn : uint16_t{0});
}

Pdu writeRegisterRequest(uint16_t address, uint16_t value) {
  return readRequest(kWriteSingleRegister, address, value);
}

Pdu writeCoilsRequest(uint16_t address, std::span<const uint8_t> bits) {
  // The count field holds elements, while the byte that putBits adds holds packed bytes: ten coils
  // make 5 + 1 + 2 = 8 bytes.
  Pdu pdu = readRequest(kWriteMultipleCoils, address, static_cast<uint16_t>(bits.size()));
  putBits(pdu, bits);
  return pdu;
}

Pdu writeRegistersRequest(uint16_t address, std::span<const uint16_t> words) {
  Pdu pdu = readRequest(kWriteMultipleRegisters, address, static_cast<uint16_t>(words.size()));
  putWords(pdu, words);
  return pdu;
}

Pdu reportSlaveIdRequest() { return {kReportSlaveId}; }

Pdu maskWriteRequest(uint16_t address, uint16_t andMask, uint16_t orMask) {
  // The AND mask takes the place of the count, at offset 3, and the OR mask follows at 5, where
  // requestFields looks for them.
  Pdu pdu = readRequest(kMaskWriteRegister, address, andMask);
  put16(pdu, orMask);
  return pdu;
}

Pdu readWriteRequest(uint16_t readAddress, uint16_t readCount, uint16_t writeAddress,
                     std::span<const uint16_t> words) {
  // The order on the wire is read address, read count, write address, write count, byte count,
  // data, at offsets 1, 3, 5, 7, 9 and 10. The write count is in registers and the byte count is
  // twice that.
  Pdu pdu = readRequest(kReadWriteRegisters, readAddress, readCount);
  put16(pdu, writeAddress);
  put16(pdu, static_cast<uint16_t>(words.size()));
  putWords(pdu, words);
  return pdu;
}

RequestFields requestFields(std::span<const uint8_t> pdu) {
  RequestFields fields;
  if (pdu.empty()) return fields;
  fields.row = functionRow(pdu[0]);
  // The length has to match exactly, so a PDU with bytes to spare is refused like one cut short.
  // The fixed offsets read below rely on this. `row` stays set for a known function, which lets a
  // caller tell a bad length from an unknown function.
  if (fields.row == nullptr || requestPduLength(pdu) != pdu.size()) return fields;
  fields.whole = true;
  switch (fields.row->action) {
    case Action::kReport:
      return fields;
    case Action::kRead:
      // The write fields stay 0 for a plain read.
      fields.address = field16(pdu, 1);
      fields.count = field16(pdu, 3);
      return fields;
    case Action::kWriteSingle:
      // Both address pairs are filled for a write, so code that handles writes can use
      // writeAddress and writeCount whatever the function.
      fields.address = fields.writeAddress = field16(pdu, 1);
      fields.count = fields.writeCount = 1;
      fields.value = field16(pdu, 3);
      return fields;
    case Action::kMaskWrite:
      fields.address = fields.writeAddress = field16(pdu, 1);
      fields.count = fields.writeCount = 1;
      fields.andMask = field16(pdu, 3);
      fields.orMask = field16(pdu, 5);
      return fields;
    case Action::kWriteMultiple:
      fields.address = fields.writeAddress = field16(pdu, 1);
      fields.count = fields.writeCount = field16(pdu, 3);
      // Kept as sent and not compared with the count here; that is left to the caller, which
      // answers a mismatch with an exception.
      fields.byteCount = pdu[5];
      fields.data = countedData(pdu, 5);
      return fields;
    case Action::kReadWrite:
      fields.address = field16(pdu, 1);
      fields.count = field16(pdu, 3);
      fields.writeAddress = field16(pdu, 5);
      fields.writeCount = field16(pdu, 7);
      fields.byteCount = pdu[9];
      fields.data = countedData(pdu, 9);
      return fields;
  }
  return fields;
}

std::size_t dataBytes(bool bits, uint32_t count) {
  // Bits round up to whole bytes: 8 bits take 1 byte, 9 take 2, and 0 take none. The count is
  // widened before the arithmetic, so it cannot overflow 32 bits.
  return bits ? (std::size_t{count} + 7) / 8 : std::size_t{count} * 2;
}

std::vector<uint8_t> unpackBits(std::span<const uint8_t> data, uint16_t count) {
  // Longer data is accepted, and whatever lies past `count` bits, padding included, is ignored.
  if (data.size() < dataBytes(true, count)) throw std::out_of_range("fewer bits than counted");
  std::vector<uint8_t> bits(count);
  for (std::size_t k = 0; k < count; ++k) {
    bits[k] = static_cast<uint8_t>((unsigned{data[k / 8]} >> (k % 8)) & 1u);
  }
  return bits;
}

std::vector<uint16_t> unpackRegisters(std::span<const uint8_t> data, uint16_t count) {
  if (data.size() < dataBytes(false, count)) {
    throw std::out_of_range("fewer registers than counted");
  }
  std::vector<uint16_t> words(count);
  for (std::size_t k = 0; k < count; ++k) words[k] = field16(data, 2 * k);
  return words;
}

Pdu exceptionAnswer(uint8_t function, uint8_t code) {
  // Function 3 refused with code 2 becomes 83 02.
  return {static_cast<uint8_t>(function | kExceptionFlag), code};
}

Pdu bitsAnswer(uint8_t function, std::span<const uint8_t> bits) {
  Pdu pdu{function};
  putBits(pdu, bits);
  return pdu;
}

Pdu registersAnswer(uint8_t function, std::span<const uint16_t> words) {
  Pdu pdu{function};
  putWords(pdu, words);
  return pdu;
}

Pdu writeAnswer(std::span<const uint8_t> request) {
  const FunctionRow* row = functionRow(request.empty() ? 0 : request[0]);
  // A read/write request is turned away although it writes, because its answer carries the
  // registers read and comes from registersAnswer.
  if (row == nullptr || !writes(*row) || row->action == Action::kReadWrite) {
    throw std::invalid_argument("no write's request");
  }
  // The answer's fixed length decides how much of the request is copied: all of a single or mask
  // write, but just function, address and count of a multiple write.
  const std::size_t length = row->answer.head;
  if (request.size() < length) throw std::out_of_range("a write's request cut short");
  return Pdu(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(length));
}

Pdu reportAnswer(uint8_t slaveId, bool running, std::string_view report) {
  // The byte count, then the slave ID and the run indicator, then the device's own bytes.
  const std::size_t room = kMaxPdu - 4;
  // A longer report is cut to 249 bytes without an error. That keeps the PDU within kMaxPdu and
  // the byte count at 251 or less, so it fits its byte.
  const std::string_view kept = report.substr(0, room);
  Pdu pdu;
  pdu.reserve(4 + kept.size());
  pdu.push_back(kReportSlaveId);
  pdu.push_back(static_cast<uint8_t>(2 + kept.size()));
  pdu.push_back(slaveId);
  pdu.push_back(running ? 0xFF : 0x00);
  for (const char c : kept) pdu.push_back(static_cast<uint8_t>(c));
  return pdu;
}

// `count` has to come from the request, since the answer gives whole bytes: one data byte may
// carry 1 to 8 bits.
std::vector<uint8_t> answerBits(std::span<const uint8_t> answer, uint16_t count) {
  return unpackBits(countedData(answer, 1), count);
}

std::vector<uint16_t> answerRegisters(std::span<const uint8_t> answer, uint16_t count) {
  return unpackRegisters(countedData(answer, 1), count);
}

// Returns a copy, so the result outlives the answer. For FC17 it begins with the slave ID and the
// run indicator.
std::vector<uint8_t> answerData(std::span<const uint8_t> answer) {
  const std::span<const uint8_t> data = countedData(answer, 1);
  return {data.begin(), data.end()};
}

std::string requestName(std::span<const uint8_t> request) {
  const RequestFields fields = requestFields(request);
  const std::string name = functionName(request.empty() ? 0 : request[0]);
  // Without a whole PDU the address and count are just defaults, so they are kept out of the name.
  if (!fields.whole) return name;
  const std::string at = " address " + std::to_string(fields.address);
  switch (fields.row->action) {
    case Action::kReport:
      return name;
    case Action::kMaskWrite:
      return name + at;
    case Action::kReadWrite:
      return name + " read" + at + " count " + std::to_string(fields.count) + ", write address " +
             std::to_string(fields.writeAddress) + " count " + std::to_string(fields.writeCount);
    default:
      return name + at + " count " + std::to_string(fields.count);
  }
}

std::size_t readRequestPduBytes() { return functions_internal::kAddressCount.head; }

std::size_t readAnswerPduBytes(WireArea area, uint32_t count) {
  return functions_internal::kCountedData.head + dataBytes(holdsBits(area), count);
}

}  // namespace edhost::protocol
