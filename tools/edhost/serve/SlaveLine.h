// The slave's side of the serial line: a request framed by its length and the
// 3.5-character silence that ends it, and an answer sent once that silence
// (and any turnaround asked for) has passed.
#pragma once

#include <chrono>

#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/transport/PortSettings.h"
#include "tools/edhost/transport/SerialPort.h"

namespace edhost::serve {

class SlaveLine {
 public:
  SlaveLine(SerialPort& port, const PortSettings& settings);

  // The next request, or nothing when none began within `wait`.
  protocol::rtu::Frame receiveRequest(std::chrono::microseconds wait);
  // Sends `answer` exactly as given, `delay` after the request's silence ended.
  void answer(const protocol::rtu::Frame& answer, std::chrono::microseconds delay);
  // When the silence that closed the last request ended.
  std::chrono::steady_clock::time_point requestEnded() const { return requestEnded_; }
  std::chrono::microseconds silence() const { return silence_; }

 private:
  bool take(protocol::rtu::Frame& frame, std::chrono::microseconds wait);

  SerialPort& port_;
  std::chrono::microseconds silence_;
  std::chrono::steady_clock::time_point requestEnded_;
};

}  // namespace edhost::serve
