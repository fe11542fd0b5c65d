// serve's line and answers on any byte stream: pieces with silences of any
// length between them, on a scripted port and clock. Every frame is cut from
// the stream in order (no byte lost, none read twice, none past the longest
// frame), and the answer to each never writes a read-only area.
#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "support/scripted_line.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/serve/Answer.h"

namespace {

using edhost::WireArea;
using edhost::serve::ServedSlave;
using edhost::serve::Store;
using std::chrono::microseconds;

// Slaves 1 and 17, answering from a store with an element of each area.
std::vector<ServedSlave> slaves() {
  std::vector<ServedSlave> served(2);
  served[0].address = 1;
  served[1].address = 17;
  served[1].report = "fuzz";
  served[1].names[static_cast<std::size_t>(WireArea::kHoldingRegister)][0] = {"named"};
  return served;
}

bool readOnly(WireArea area) {
  return area == WireArea::kDiscreteInput || area == WireArea::kInputRegister;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  // The line's silence: 0.25 ms steps, from the shortest of a fast line to 64 ms.
  const microseconds silence(250 * (1 + input.byte()));
  const bool strict = input.flag();
  test_support::ScriptedLine line;
  std::vector<uint8_t> stream;
  // Each piece: its silence after the one before (0.1 ms steps), its length, its bytes.
  while (!input.empty()) {
    const microseconds after(100 * input.byte());
    std::vector<uint8_t> piece(input.byte());
    input.bytes(piece.data(), piece.size());
    stream.insert(stream.end(), piece.begin(), piece.end());
    line.arrive(after, std::move(piece));
  }

  static const std::vector<ServedSlave> served = slaves();
  Store store;
  store.set(17, WireArea::kDiscreteInput, 5, 1);
  store.set(17, WireArea::kInputRegister, 9, 42);
  store.keepChanges();
  edhost::serve::SlaveLine slave(line, silence, line);
  std::size_t taken = 0;
  for (;;) {
    const edhost::protocol::rtu::Frame frame = slave.receiveRequest(microseconds(100'000));
    if (frame.empty()) {
      if (line.drained()) break;
      continue;
    }
    FUZZ_CHECK(frame.size() <= edhost::protocol::rtu::kMaxFrame);
    FUZZ_CHECK(taken + frame.size() <= stream.size());
    FUZZ_CHECK(std::equal(frame.begin(), frame.end(), stream.begin() + static_cast<long>(taken)));
    taken += frame.size();
    const edhost::serve::Taken answer = edhost::serve::takeFrame(served, store, frame, strict);
    for (const Store::Change& change : store.takeChanges()) {
      FUZZ_CHECK(!readOnly(change.area));
      FUZZ_CHECK(answer.unanswered.empty() && answer.reply.row != nullptr &&
                 edhost::protocol::writes(*answer.reply.row) && answer.reply.exception == 0);
    }
    if (answer.unanswered.empty() && answer.slave != 0) {
      FUZZ_CHECK(answer.reply.pdu.size() <= edhost::protocol::kMaxPdu);
    }
  }
  FUZZ_CHECK(taken == stream.size());
  return 0;
}
