// A serial line without a device, for serve's line: pieces of bytes that arrive at
// given times, and a clock that moves only when the line waits, so that silences are
// exact and a test takes no time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "tools/edhost/serve/SlaveLine.h"
#include "tools/edhost/transport/SerialPort.h"

namespace test_support {

class ScriptedLine final : public edhost::SerialPort, public edhost::serve::LineClock {
 public:
  using Bytes = std::vector<uint8_t>;
  struct Sent {
    std::chrono::microseconds at;  // from the start of the script
    Bytes bytes;
  };

  // `bytes` arrive whole, `after` the previous piece arrived.
  void arrive(std::chrono::microseconds after, Bytes bytes) {
    last_ += after;
    pieces_.push_back({last_, std::move(bytes)});
  }
  bool drained() const { return pieces_.empty(); }
  const std::vector<Sent>& sent() const { return sent_; }
  std::chrono::microseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(now_ - TimePoint{});
  }

  // The port: a piece due within `wait` is read (as much as fits); otherwise the wait passes.
  std::size_t receive(std::span<uint8_t> room, std::chrono::microseconds wait) override {
    if (pieces_.empty() || pieces_.front().at > elapsed() + wait) {
      now_ += wait;
      return 0;
    }
    Piece& piece = pieces_.front();
    now_ = std::max(now_, TimePoint{} + piece.at);
    const std::size_t got = std::min(room.size(), piece.bytes.size());
    std::copy_n(piece.bytes.begin(), got, room.begin());
    piece.bytes.erase(piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(got));
    if (piece.bytes.empty()) pieces_.pop_front();
    return got;
  }
  void send(std::span<const uint8_t> frame) override { sendRaw(frame); }
  void sendRaw(std::span<const uint8_t> bytes) override {
    sent_.push_back({elapsed(), Bytes(bytes.begin(), bytes.end())});
  }
  std::size_t discardInput() override { return 0; }
  edhost::AppliedLine applied() const override { return {19200, 8, 'E', "1", false}; }
  void restoreLine() noexcept override {}

  // The clock.
  TimePoint now() const override { return now_; }
  void sleepUntil(TimePoint at) override { now_ = std::max(now_, at); }

 private:
  struct Piece {
    std::chrono::microseconds at;
    Bytes bytes;
  };
  std::deque<Piece> pieces_;
  std::chrono::microseconds last_{0};
  TimePoint now_{};
  std::vector<Sent> sent_;
};

}  // namespace test_support
