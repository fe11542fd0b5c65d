// A serial port that records in a trace what crosses it: each send one
// outbound frame; the bytes received grouped into frames where the caller's
// framing puts them (SerialPort::framed), each at the time its first byte came.
#pragma once

#include <memory>

#include "tools/edhost/trace/TraceFile.h"
#include "tools/edhost/transport/SerialPort.h"

namespace edhost::trace {

// Notes of the received bytes no caller framed.
inline constexpr std::string_view kNoise = "noise: bytes waiting on the line, dropped";
inline constexpr std::string_view kUnframed = "bytes no frame took";

// `port` recording into `file`, or `port` itself when `file` is null. Shared: a scan opens
// the line once a line setting, and every opening records into the one file.
std::unique_ptr<SerialPort> traced(std::unique_ptr<SerialPort> port,
                                   std::shared_ptr<TraceFile> file);

}  // namespace edhost::trace
