// serve's side of any request: the frame measured by its head as the slave's
// line measures it, then answered by the slave it names, or by every slave for
// a broadcast. No read past the frame, no write to a read-only area, nothing
// changed by a request refused, and an answer the master's verdict takes. The
// input: a flags byte, then the frame (its CRC added here unless the flags say
// it carries its own); the store's elements are drawn from the frame's bytes.
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Answer.h"
#include "tools/edhost/serve/Store.h"

namespace {

using namespace edhost;
using protocol::Verdict;
namespace rtu = protocol::rtu;

constexpr int kSlaves[] = {17, 18};

// Every area of every slave holds a few elements before the request: a write that reaches
// one where none may goes seen.
serve::Store initialStore(std::span<const uint8_t> bytes) {
  serve::Store store;
  for (const int slave : kSlaves) {
    for (std::size_t n = 0; n < kWireAreas; ++n) {
      const auto area = static_cast<WireArea>(n);
      for (std::size_t k = 0; k + 1 < bytes.size() && k < 8; k += 2) {
        const auto address = static_cast<uint16_t>(bytes[k] << 8 | bytes[k + 1]);
        store.set(slave, area, address, holdsBits(area) ? 1 : address);
      }
    }
  }
  return store;
}

serve::ServedSlave served(int address) {
  serve::ServedSlave slave;
  slave.address = address;
  slave.report = "edhost serve node" + std::to_string(address) + ".txt";
  // Tags on a few elements, so that --strict-map answers some requests.
  for (auto& names : slave.names) {
    for (uint16_t at = 0; at < 4; ++at) names[at] = {"tag" + std::to_string(at)};
  }
  return slave;
}

// The frame's length as its head gives it: the same from the first bytes that tell it on.
std::size_t measured(std::span<const uint8_t> frame) {
  std::size_t length = 0;
  for (std::size_t n = 0; n <= frame.size(); ++n) {
    const std::size_t now = rtu::requestLength(frame.first(n));
    if (length == 0) {
      length = now;
    } else {
      FUZZ_CHECK(now == length);
    }
  }
  return length;
}

// What a request may change: the elements of its own write, in its own area.
void onlyItsWrite(const serve::Store& before, const serve::Store& after, int slave,
                  const serve::Reply& reply) {
  const bool wrote = reply.exception == 0 && reply.row != nullptr && protocol::writes(*reply.row);
  const bool readWrite = wrote && reply.row->action == protocol::Action::kReadWrite;
  const uint32_t first = readWrite ? reply.writeAddress : reply.address;
  const uint32_t count = readWrite ? reply.writeCount : reply.count;
  for (std::size_t n = 0; n < kWireAreas; ++n) {
    const auto area = static_cast<WireArea>(n);
    const auto& old = before.slaves().at(slave)[n];
    const auto& now = after.slaves().at(slave)[n];
    if (!wrote || area != reply.row->area) {
      FUZZ_CHECK(old == now);
      continue;
    }
    FUZZ_CHECK(area != WireArea::kDiscreteInput && area != WireArea::kInputRegister);
    for (const auto& [address, value] : now) {
      if (address >= first && address < first + count) continue;
      const auto found = old.find(address);
      FUZZ_CHECK(found != old.end() && found->second == value);
    }
  }
}

// A well-formed answer: measured by its own head, the function's or its exception (1 for a
// request no row reads whole), and one the master's verdict takes for the request.
void wellFormed(std::span<const uint8_t> frame, const serve::Reply& reply) {
  const std::span<const uint8_t> request = rtu::pduOf(frame);
  FUZZ_CHECK(!reply.pdu.empty() && reply.pdu.size() <= protocol::kMaxPdu);
  FUZZ_CHECK(protocol::answerPduLength(reply.pdu) == reply.pdu.size());
  const bool whole = protocol::requestFields(request).whole;
  if (!whole) FUZZ_CHECK(reply.exception == protocol::kIllegalFunction);
  if (reply.exception != 0) {
    FUZZ_CHECK(reply.pdu == protocol::exceptionAnswer(request[0], reply.exception));
    FUZZ_CHECK(reply.exception >= protocol::kIllegalFunction &&
               reply.exception <= protocol::kIllegalDataValue);
  } else {
    FUZZ_CHECK(reply.row != nullptr && reply.pdu[0] == request[0]);
  }
  if (!whole) return;
  const Verdict verdict = rtu::checkAnswer(frame, rtu::frame(frame[0], reply.pdu)).verdict;
  FUZZ_CHECK(verdict == (reply.exception != 0 ? Verdict::kException : Verdict::kAnswer));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const bool strictMap = (flags & 1) != 0;
  const bool ownCrc = (flags & 2) != 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (!ownCrc) {
    const rtu::Frame framed =
        rtu::frame(bytes.empty() ? 0 : bytes[0], std::span(bytes).subspan(bytes.empty() ? 0 : 1));
    bytes.assign(framed.begin(), framed.end());
  }
  // serve answers only a frame whose CRC holds and whose length its head gives.
  const std::size_t length = measured(bytes);
  if (!rtu::crcIntact(bytes) || (length != protocol::kUnknownLength && length != bytes.size())) {
    return 0;
  }
  // Exactly the frame's bytes: ASan sees a read past it.
  const std::vector<uint8_t> frame(bytes);
  const bool broadcast = frame[0] == rtu::kBroadcast;
  serve::Store store = initialStore(frame);
  for (const int address : kSlaves) {
    if (!broadcast && address != frame[0]) continue;
    const serve::Store before = store;
    const serve::Reply reply =
        serve::answerRequest(served(address), store, rtu::pduOf(frame), strictMap);
    onlyItsWrite(before, store, address, reply);
    if (!broadcast) wellFormed(frame, reply);
  }
  return 0;
}
