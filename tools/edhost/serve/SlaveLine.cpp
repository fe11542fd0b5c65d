// The slave's receive and send paths.
#include "tools/edhost/serve/SlaveLine.h"

#include <algorithm>
#include <thread>

#include "tools/edhost/protocol/Timing.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost::serve {
namespace {

using std::chrono::microseconds;
namespace rtu = protocol::rtu;

// How long a held answer sleeps between looks for a signal that ends the run.
constexpr std::chrono::milliseconds kSignalLook{100};

class SteadyClock final : public LineClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleepUntil(TimePoint at) override { std::this_thread::sleep_until(at); }
};

}  // namespace

LineClock& steadyClock() {
  static SteadyClock clock;
  return clock;
}

microseconds lineSilence(const PortSettings& settings) {
  return protocol::frameSilence(settings.dataBits, settings.parity, settings.stopBits,
                                settings.baud);
}

SlaveLine::SlaveLine(SerialPort& port, microseconds silence, LineClock& clock)
    : port_(port),
      clock_(clock),
      silence_(silence),
      room_(rtu::kMaxFrame),
      requestEnded_(clock.now()) {}

bool SlaveLine::take(microseconds wait) {
  const std::size_t got = port_.receive(room_, wait);
  pending_.insert(pending_.end(), room_.begin(), room_.begin() + static_cast<std::ptrdiff_t>(got));
  return got != 0;
}

// The first `length` pending bytes as a frame of their own size, so that a read past its
// end is a read past the allocation.
rtu::Frame SlaveLine::cutFrame(std::size_t length) {
  const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(length);
  rtu::Frame frame(pending_.begin(), end);
  pending_.erase(pending_.begin(), end);
  requestEnded_ = clock_.now();
  return frame;
}

rtu::Frame SlaveLine::receiveRequest(microseconds wait) {
  if (pending_.empty() && !take(wait)) return {};
  for (;;) {
    const std::size_t length = rtu::requestLength(pending_);
    const bool known = length != 0 && length != protocol::kUnknownLength;
    // Requests that came together, a master's retry and its next request behind a held
    // answer: each ends where its header says.
    if (known && length <= rtu::kMaxFrame && pending_.size() > length) return cutFrame(length);
    // Bytes no header measures, or a header longer than any frame, end at the longest frame.
    if (pending_.size() >= rtu::kMaxFrame) return cutFrame(rtu::kMaxFrame);
    // Whole or not, the frame ends at the silence; bytes within it are its own, or the next
    // frame's when it is whole.
    if (!take(silence_)) return cutFrame(pending_.size());
  }
}

void SlaveLine::answer(const rtu::Frame& answer, microseconds delay) {
  const auto at = requestEnded_ + delay;
  // A late answer still ends early when a signal asks the run to end.
  while (clock_.now() < at && !interruptRequested()) {
    clock_.sleepUntil(std::min<LineClock::TimePoint>(at, clock_.now() + kSignalLook));
  }
  port_.sendRaw(answer);
}

}  // namespace edhost::serve
