// What a read request costs on a Modbus RTU line: its bytes each way and its
// time, from the line's settings and the slave's turnaround. Plain data, so
// that the planner, the command line and the benchmarks share one model.
#pragma once

#include <cstdint>

#include "tools/edhost/protocol/Areas.h"

namespace edhost {

// The line as the port settings set it, with the slave's think time.
struct LineSettings {
  uint32_t baud = 19200;
  uint32_t dataBits = 8;
  char parity = 'E';  // 'N', 'E', 'O'
  uint32_t stopBits = 1;
  uint32_t txWaitMs = 3;         // TxWait: the least silence before a request
  uint32_t turnaroundUs = 1000;  // from the request's last byte to the answer's first
  // Modbus TCP: no serial line; a request costs TxWait and the turnaround, its bytes nothing.
  bool perRequest = false;
};

// The line's timing in nanoseconds, derived once from its settings.
struct LineTiming {
  uint32_t baud = 19200;
  uint32_t characterBits = 11;  // start bit, data bits, parity bit, stop bits
  uint64_t characterNs = 0;     // rounded, for display; request times use the exact ratio
  uint64_t silenceNs = 0;       // before every request: the longer of TxWait and 3.5 characters
  uint64_t turnaroundNs = 0;
  bool perRequest = false;  // Modbus TCP: MBAP frames, whose bytes take no time of a line
};

LineTiming lineTiming(const LineSettings& settings);

struct RequestCost {
  uint32_t bytesOut = 0;  // the request frame
  uint32_t bytesIn = 0;   // its answer
  uint64_t ns = 0;        // silence before it, request, turnaround, answer
};

// A read of `count` elements of `area` (FC01, FC02, FC04, FC03) in RTU frames (MBAP frames when
// perRequest), its bytes from
// the function's row. The silence after the answer is the next request's.
RequestCost requestCost(const LineTiming& line, WireArea area, uint32_t count);

}  // namespace edhost
