// The slave's receive and send paths.
#include "tools/edhost/serve/SlaveLine.h"

#include <thread>
#include <vector>

#include "tools/edhost/protocol/Timing.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost::serve {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
namespace rtu = protocol::rtu;

// How long the rest of a frame its header says is due may take: a USB adapter
// hands bytes on in packets, some milliseconds apart.
constexpr std::chrono::milliseconds kByteTimeout{100};

}  // namespace

SlaveLine::SlaveLine(SerialPort& port, const PortSettings& settings)
    : port_(port),
      silence_(protocol::frameSilence(settings.dataBits, settings.parity, settings.stopBits,
                                      settings.baud)),
      requestEnded_(Clock::now()) {}

bool SlaveLine::take(rtu::Frame& frame, microseconds wait) {
  std::vector<uint8_t> room(rtu::kMaxFrame);
  const std::size_t got = port_.receive(room, wait);
  frame.insert(frame.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
  return got != 0;
}

rtu::Frame SlaveLine::receiveRequest(microseconds wait) {
  rtu::Frame frame;
  if (!take(frame, wait)) return frame;
  // More than two frames' worth without a silence is no request: it ends there.
  while (frame.size() < 2 * rtu::kMaxFrame) {
    if (take(frame, silence_)) continue;
    const std::size_t length = rtu::requestLength(frame);
    const bool due = length == 0 || (length != protocol::kUnknownLength && frame.size() < length);
    if (!due || !take(frame, kByteTimeout)) break;
  }
  requestEnded_ = Clock::now();
  return frame;
}

void SlaveLine::answer(const rtu::Frame& answer, microseconds delay) {
  const auto at = requestEnded_ + delay;
  // A late answer still ends early when a signal asks the run to end.
  while (Clock::now() < at && !interruptRequested()) {
    std::this_thread::sleep_until(std::min<Clock::time_point>(at, Clock::now() + kByteTimeout));
  }
  port_.sendRaw(answer);
}

}  // namespace edhost::serve
