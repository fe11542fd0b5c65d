// The recording port: the bytes received wait, with the time each came, until
// the caller says where its frame ended.
#include "tools/edhost/trace/TracingPort.h"

#include <algorithm>
#include <vector>

namespace edhost::trace {
namespace {

using Clock = std::chrono::system_clock;

// Draining before a discard: a wait long enough for the device to hand over what it already
// holds, short beside the silence before a request; and a bound, for a line that never stops.
constexpr std::chrono::microseconds kDrainWait{100};
constexpr std::size_t kMostDrained = 4096;

class TracingPort final : public SerialPort {
 public:
  TracingPort(std::unique_ptr<SerialPort> port, std::shared_ptr<TraceFile> file)
      : port_(std::move(port)), file_(std::move(file)) {}

  ~TracingPort() override {
    try {
      record(received_.size(), kUnframed);
    } catch (...) {
      // A trace that cannot take its last record leaves the run's outcome as it was.
    }
  }

  void send(std::span<const uint8_t> frame) override {
    record(received_.size(), kUnframed);
    const Clock::time_point at = Clock::now();
    port_->send(frame);
    file_->frame(Direction::kOut, at, frame);
  }

  void sendRaw(std::span<const uint8_t> bytes) override {
    record(received_.size(), kUnframed);
    const Clock::time_point at = Clock::now();
    port_->sendRaw(bytes);
    file_->frame(Direction::kOut, at, bytes);
  }

  std::size_t receive(std::span<uint8_t> room, std::chrono::microseconds wait) override {
    const std::size_t got = port_->receive(room, wait);
    received_.insert(received_.end(), room.begin(),
                     room.begin() + static_cast<std::ptrdiff_t>(got));
    seen_.insert(seen_.end(), got, Clock::now());
    return got;
  }

  // What waits is read out first, so that the trace shows the bytes dropped.
  std::size_t discardInput() override {
    record(received_.size(), kUnframed);
    std::vector<uint8_t> room(256);
    std::size_t drained = 0;
    for (std::size_t got = 0; drained < kMostDrained && (got = receive(room, kDrainWait)) != 0;) {
      drained += got;
    }
    record(received_.size(), kNoise);
    return drained + port_->discardInput();
  }

  void framed(std::size_t bytes, std::string_view note) override {
    record(std::min(bytes, received_.size()), note);
  }

  AppliedLine applied() const override { return port_->applied(); }
  void restoreLine() noexcept override { port_->restoreLine(); }

 private:
  // The first `bytes` bytes received and not yet recorded, as one inbound frame.
  void record(std::size_t bytes, std::string_view note) {
    if (bytes == 0) return;
    file_->frame(Direction::kIn, seen_.front(), std::span(received_).first(bytes), note);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(bytes));
    seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(bytes));
  }

  std::unique_ptr<SerialPort> port_;
  std::shared_ptr<TraceFile> file_;
  std::vector<uint8_t> received_;
  std::vector<Clock::time_point> seen_;  // when each byte of received_ came
};

}  // namespace

std::unique_ptr<SerialPort> traced(std::unique_ptr<SerialPort> port,
                                   std::shared_ptr<TraceFile> file) {
  if (file == nullptr) return port;
  return std::make_unique<TracingPort>(std::move(port), std::move(file));
}

}  // namespace edhost::trace
