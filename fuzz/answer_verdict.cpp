// The master's verdict on any bytes after any request edhost builds, framed as
// RTU and as Modbus TCP, and the round trip: what serve answers to that request
// the master accepts, with its data unchanged. The input: a row of the function
// table, the slave, flags, the transaction, the builder's fields and the values
// it writes; the rest of the input is every byte that came back, and the data
// of serve's store.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tools/edhost/protocol/Functions.h"
#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Answer.h"
#include "tools/edhost/serve/Store.h"

namespace {

using namespace edhost;
using protocol::Action;
using protocol::Check;
using protocol::FunctionRow;
using protocol::Verdict;
namespace rtu = protocol::rtu;
namespace mbap = protocol::mbap;

// The most elements a request's byte count can carry: writes up to there, past the row's limits.
constexpr uint32_t kMostBits = 255 * 8;
constexpr uint32_t kMostWords = 255 / 2;

// A request as built, and what it asks: the elements read, and those written with their values.
struct Request {
  const FunctionRow* row = nullptr;
  uint8_t slave = 1;
  bool strictMap = false;
  bool named = false;  // under strictMap: every element the request touches has a tag
  uint16_t transaction = 0;
  uint16_t address = 0;  // read
  uint32_t count = 0;
  uint16_t writeAddress = 0;
  std::vector<uint16_t> written;  // a bit as 0 or 1
  uint16_t andMask = 0;           // FC22
  uint16_t orMask = 0;
  std::vector<uint8_t> frame;  // exactly its bytes: ASan sees a read past it
  std::vector<uint8_t> tcpFrame;
};

std::vector<uint16_t> values(fuzz::FuzzInput& input, uint32_t count, bool bits) {
  std::vector<uint16_t> out(count);
  for (uint16_t& value : out) value = bits ? static_cast<uint16_t>(input.byte() & 1u) : input.u16();
  return out;
}

protocol::Pdu writeMultiple(const Request& request, bool bits) {
  if (bits) {
    const std::vector<uint8_t> bitValues(request.written.begin(), request.written.end());
    return protocol::writeCoilsRequest(request.writeAddress, bitValues);
  }
  return protocol::writeRegistersRequest(request.writeAddress, request.written);
}

// Counts mostly small (each costs the round trip its store), up to one past the row's limit
// a quarter of the time, and any at all the rest.
uint16_t countOf(const FunctionRow& row, uint16_t raw, unsigned mode) {
  switch (mode & 3) {
    case 0:
    case 1:
      return static_cast<uint16_t>(raw % 17);
    case 2:
      return static_cast<uint16_t>(raw % (row.maxCount + 2u));
    default:
      return raw;
  }
}

Request build(fuzz::FuzzInput& input) {
  Request request;
  request.row = &protocol::kFunctions[input.byte() % std::size(protocol::kFunctions)];
  request.slave = static_cast<uint8_t>(1 + input.byte() % 247);
  const uint8_t flags = input.byte();
  request.strictMap = (flags & 1) != 0;
  request.named = (flags & 4) != 0;
  request.transaction = input.u16();
  const FunctionRow& row = *request.row;
  const bool bits = holdsBits(row.area);
  const uint16_t first = input.u16();
  const uint16_t second = input.u16();
  const uint16_t third = input.u16();
  const uint16_t count = countOf(row, second, flags >> 3);
  protocol::Pdu pdu;
  switch (row.action) {
    case Action::kRead:
      request.address = first;
      request.count = count;
      pdu = protocol::readRequest(row.code, first, count);
      break;
    case Action::kWriteSingle:
      request.writeAddress = first;
      request.written = {bits ? static_cast<uint16_t>((flags >> 1) & 1) : second};
      pdu = bits ? protocol::writeCoilRequest(first, request.written[0] != 0)
                 : protocol::writeRegisterRequest(first, second);
      break;
    case Action::kWriteMultiple:
      request.writeAddress = first;
      request.written =
          values(input, std::min<uint32_t>(count, bits ? kMostBits : kMostWords), bits);
      pdu = writeMultiple(request, bits);
      break;
    case Action::kReport:
      pdu = protocol::reportSlaveIdRequest();
      break;
    case Action::kMaskWrite:
      request.writeAddress = first;
      request.andMask = second;
      request.orMask = third;
      request.written = {0};  // the register's new value, known once its old one is
      pdu = protocol::maskWriteRequest(first, second, third);
      break;
    case Action::kReadWrite:
      request.address = first;
      request.count = count;
      request.writeAddress = third;
      request.written = values(input, input.byte() % (kMostWords + 1u), false);
      pdu = protocol::readWriteRequest(first, second, third, request.written);
      break;
  }
  const rtu::Frame frame = rtu::frame(request.slave, pdu);
  request.frame.assign(frame.begin(), frame.end());
  request.tcpFrame = mbap::frame(request.transaction, request.slave, pdu);
  return request;
}

// An answer PDU taken is the request's function, whole and readable; an exception is the
// function's own.
void takenPdu(const Request& request, const Check& check, std::span<const uint8_t> pdu) {
  if (check.verdict == Verdict::kException) {
    FUZZ_CHECK(pdu.size() == 2 && pdu[0] == (request.row->code | protocol::kExceptionFlag) &&
               pdu[1] == check.code);
  }
  if (check.verdict != Verdict::kAnswer) return;
  FUZZ_CHECK(!pdu.empty() && pdu[0] == request.row->code);
  const auto count = static_cast<uint16_t>(request.count);
  switch (request.row->action) {
    case Action::kRead:
      if (holdsBits(request.row->area)) {
        FUZZ_CHECK(protocol::answerBits(pdu, count).size() == count);
      } else {
        FUZZ_CHECK(protocol::answerRegisters(pdu, count).size() == count);
      }
      return;
    case Action::kReadWrite:
      FUZZ_CHECK(protocol::answerRegisters(pdu, count).size() == count);
      return;
    case Action::kReport:
      FUZZ_CHECK(!protocol::answerData(pdu).empty());
      return;
    default: {
      // A write taken is confirmed by its echo: the request's own fields, every one.
      const std::span<const uint8_t> sent = rtu::pduOf(request.frame);
      FUZZ_CHECK(pdu.size() <= sent.size() && std::ranges::equal(pdu, sent.first(pdu.size())));
      return;
    }
  }
}

// Any bytes: a verdict without a read past either span (each a heap block of its own size).
void anyAnswer(const Request& request, std::span<const uint8_t> bytes) {
  const std::vector<uint8_t> answer(bytes.begin(), bytes.end());
  const Check check = rtu::checkAnswer(request.frame, answer);
  if (check.verdict == Verdict::kException || check.verdict == Verdict::kAnswer) {
    FUZZ_CHECK(rtu::crcIntact(answer) && answer[0] == request.slave);
    takenPdu(request, check, rtu::pduOf(answer));
  }
  // Modbus TCP judges a whole frame, as its header measures it.
  const std::size_t length = mbap::frameLength(answer);
  if (length == 0 || length > answer.size()) return;
  const std::vector<uint8_t> frame(answer.begin(),
                                   answer.begin() + static_cast<std::ptrdiff_t>(length));
  const Check tcp = mbap::checkAnswer(request.tcpFrame, frame);
  if (tcp.verdict == Verdict::kException || tcp.verdict == Verdict::kAnswer) {
    const mbap::Header header = mbap::headerOf(frame);
    FUZZ_CHECK(header.transaction == request.transaction && header.unit == request.slave &&
               header.protocol == mbap::kModbusProtocol);
    takenPdu(request, tcp, mbap::pduOf(frame));
  }
}

// The area's elements as the store must hold them, by wire address (0 for one never set):
// kept from one input to the next, only the elements set put back to 0.
class Expected {
 public:
  uint16_t operator[](uint32_t at) const { return values_[at]; }
  void set(uint32_t at, uint16_t value) {
    values_[at] = value;
    set_.push_back(at);
  }
  void clear() {
    for (const uint32_t at : set_) values_[at] = 0;
    set_.clear();
  }

 private:
  std::vector<uint16_t> values_ = std::vector<uint16_t>(kAreaElements);
  std::vector<uint32_t> set_;
};

// The elements of `first` on, as many as a request can carry, set in the store from `data`.
void fill(serve::Store& store, serve::ServedSlave& slave, const Request& request, uint32_t first,
          uint32_t count, std::span<const uint8_t> data, Expected& expected) {
  const WireArea area = request.row->area;
  const uint32_t last = std::min({first + count, first + kMostBits, kAreaElements});
  for (uint32_t at = first; at < last; ++at) {
    const std::size_t k = at - first;
    uint16_t value = 0;
    if (!data.empty()) {
      const unsigned high = data[2 * k % data.size()];
      const unsigned low = data[(2 * k + 1) % data.size()];
      const unsigned bit = (unsigned{data[k / 8 % data.size()]} >> (k % 8)) & 1u;
      value = static_cast<uint16_t>(holdsBits(area) ? bit : high << 8 | low);
    }
    store.set(request.slave, area, static_cast<uint16_t>(at), value);
    expected.set(at, value);
    if (request.named)
      slave.names[static_cast<std::size_t>(area)][static_cast<uint16_t>(at)] = {"tag"};
  }
}

// The elements the store holds in the request's area: none in another, none of another slave.
std::size_t elementsHeld(const serve::Store& store, const Request& request) {
  std::size_t held = 0;
  for (const auto& [slave, areas] : store.slaves()) {
    FUZZ_CHECK(slave == request.slave);
    for (std::size_t n = 0; n < kWireAreas; ++n) {
      if (static_cast<WireArea>(n) == request.row->area) {
        held = areas[n].size();
      } else {
        FUZZ_CHECK(areas[n].empty());
      }
    }
  }
  return held;
}

// The store holds `elements` elements, each as expected.
void holds(const serve::Store& store, const Request& request, std::size_t elements,
           const Expected& expected) {
  FUZZ_CHECK(elementsHeld(store, request) == elements);
  for (const auto& [slave, areas] : store.slaves()) {
    for (const auto& [at, value] : areas[static_cast<std::size_t>(request.row->area)]) {
      FUZZ_CHECK(value == expected[at]);
    }
  }
}

// What serve answers, framed as it goes out: the master takes it, with the store's data.
void roundTrip(const Request& request, std::span<const uint8_t> data) {
  serve::Store store;
  serve::ServedSlave slave;
  slave.address = request.slave;
  slave.report.assign(data.begin(), data.end());
  static Expected expected;
  expected.clear();
  // Both ranges hold data before the request, so that FC22 and FC23 meet values of their own.
  fill(store, slave, request, request.address, request.count, data, expected);
  fill(store, slave, request, request.writeAddress, static_cast<uint32_t>(request.written.size()),
       data, expected);
  const std::size_t filled = elementsHeld(store, request);

  const serve::Reply reply =
      serve::answerRequest(slave, store, rtu::pduOf(request.frame), request.strictMap);
  const rtu::Frame answer = rtu::frame(request.slave, reply.pdu);
  const Check check = rtu::checkAnswer(request.frame, answer);
  // The same PDU over Modbus TCP draws the same verdict.
  const Check tcp = mbap::checkAnswer(request.tcpFrame,
                                      mbap::frame(request.transaction, request.slave, reply.pdu));
  FUZZ_CHECK(tcp.verdict == check.verdict && tcp.code == check.code);
  if (reply.exception != 0) {
    FUZZ_CHECK(check.verdict == Verdict::kException && check.code == reply.exception);
    holds(store, request, filled, expected);  // a refused write changes nothing
    return;
  }
  FUZZ_CHECK(check.verdict == Verdict::kAnswer);

  const FunctionRow& row = *request.row;
  const std::span<const uint8_t> pdu = rtu::pduOf(answer);
  if (row.action == Action::kReport) {
    const std::vector<uint8_t> report = protocol::answerData(pdu);
    FUZZ_CHECK(report.size() >= 2 && report[0] == request.slave && report[1] == 0xFF);
    FUZZ_CHECK(std::ranges::equal(std::span(report).subspan(2),
                                  data.first(std::min(data.size(), report.size() - 2))));
    FUZZ_CHECK(report.size() - 2 == std::min<std::size_t>(data.size(), protocol::kMaxPdu - 4));
    return;
  }
  // Writes first (FC23 reads what it wrote), each as the protocol defines it; every element
  // written was set by the fill, so the store holds as many as before.
  for (std::size_t k = 0; k < request.written.size(); ++k) {
    uint16_t value = request.written[k];
    if (row.action == Action::kMaskWrite) {
      const uint16_t current = expected[request.writeAddress];
      value =
          static_cast<uint16_t>((current & request.andMask) | (request.orMask & ~request.andMask));
    }
    expected.set(request.writeAddress + static_cast<uint32_t>(k), value);
  }
  holds(store, request, filled, expected);
  if (row.action != Action::kRead && row.action != Action::kReadWrite) return;
  const auto count = static_cast<uint16_t>(request.count);
  std::vector<uint16_t> read;
  if (holdsBits(row.area)) {
    const std::vector<uint8_t> bits = protocol::answerBits(pdu, count);
    read.assign(bits.begin(), bits.end());
  } else {
    read = protocol::answerRegisters(pdu, count);
  }
  for (uint32_t k = 0; k < count; ++k) FUZZ_CHECK(read[k] == expected[request.address + k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const Request request = build(input);
  std::vector<uint8_t> rest;
  while (!input.empty()) rest.push_back(input.byte());
  anyAnswer(request, rest);
  roundTrip(request, rest);
  return 0;
}
