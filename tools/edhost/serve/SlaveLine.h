// The slave's side of the serial line: a request ends at the 3.5-character
// silence that follows it, or where its own header says it ends when the next
// one follows at once; an answer goes out once that silence (and any
// turnaround asked for) has passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/transport/PortSettings.h"
#include "tools/edhost/transport/SerialPort.h"

namespace edhost::serve {

// The time the line keeps: the steady clock, or a test's own, which need not sleep.
class LineClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual TimePoint now() const = 0;
  virtual void sleepUntil(TimePoint at) = 0;

 protected:
  ~LineClock() = default;
};
LineClock& steadyClock();

class SlaveLine {
 public:
  // `silence` ends a frame: the line's 3.5 characters, or longer for an adapter that hands
  // bytes on in packets.
  SlaveLine(SerialPort& port, std::chrono::microseconds silence, LineClock& clock = steadyClock());

  // The next frame: the bytes up to a silence, or up to the length its header gives when
  // more follow without one (those stay for the next frame). Empty when nothing began
  // within `wait`. No frame is longer than an RTU frame can be.
  protocol::rtu::Frame receiveRequest(std::chrono::microseconds wait);
  // Sends `answer` exactly as given, `delay` after the request's silence ended.
  void answer(const protocol::rtu::Frame& answer, std::chrono::microseconds delay);
  std::chrono::microseconds silence() const { return silence_; }

 private:
  bool take(std::chrono::microseconds wait);
  protocol::rtu::Frame cutFrame(std::size_t length);

  SerialPort& port_;
  LineClock& clock_;
  std::chrono::microseconds silence_;
  // Bytes received and not yet part of a frame handed on.
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> room_;
  // When the silence that closed the last request ended.
  LineClock::TimePoint requestEnded_;
};

// The line's own silence: 3.5 characters, 1.75 ms above 19200 bit/s.
std::chrono::microseconds lineSilence(const PortSettings& settings);

}  // namespace edhost::serve
