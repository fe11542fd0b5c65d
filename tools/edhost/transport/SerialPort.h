// The serial link's one platform seam: a device opened with the line
// settings, whole frames out, bytes in within a deadline, the input dropped.
// Framing, checking and retrying live above it, the same on every platform.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/edhost/transport/PortSettings.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost {

// The link failed: the device, no answer, an exception. Ends the command with kExitLink.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The device went away (unplugged, EIO): told at once, never retried.
struct DeviceGone : LinkError {
  using LinkError::LinkError;
};

// A TCP device's connection was refused, reset or closed by the far end: this try fails, named
// so; the next try connects again.
struct ConnectionLost : LinkError {
  using LinkError::LinkError;
};

class SerialPort : public RestoresLine {
 public:
  // Opens the device for this program alone and applies the line settings. LinkError in the
  // device's terms: missing, busy, no permission, not a serial port, a line setting it refused
  // (named), no RS-485 mode.
  static std::unique_ptr<SerialPort> open(const std::string& device, const PortSettings& port);

  // Closing puts back the line settings the device had at open, where it allows that.
  virtual ~SerialPort() = default;
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Sends the whole frame (CRC included) and returns once it is handed to the device.
  virtual void send(std::span<const uint8_t> frame) = 0;
  // Sends the bytes exactly as given, a wrong CRC included: a simulated slave's faults.
  virtual void sendRaw(std::span<const uint8_t> bytes) = 0;
  // Waits at most `wait` for input and returns what arrived, up to room.size() bytes; 0 when
  // nothing did. DeviceGone when the device failed.
  virtual std::size_t receive(std::span<uint8_t> room, std::chrono::microseconds wait) = 0;
  // Drops whatever is waiting in the input and returns how many bytes that was, where known.
  virtual std::size_t discardInput() = 0;
  // The line settings read back from the device; LinkError when it cannot say.
  virtual AppliedLine applied() const = 0;
  // "19200 8E1, no flow control": the same as text.
  std::string appliedLine() const { return appliedLineName(applied()); }
  // A pseudo-terminal takes every line setting and passes bytes at once whatever they are:
  // what a scan over line settings finds on one tells nothing of a real line.
  static bool pseudoTerminal(const std::string& device);
  // The caller's framing: the next `bytes` bytes received, not yet framed, were one frame;
  // `note` says what they were when they were no frame (noise, a cut-short answer), "" when
  // they were. A port that records the line groups what it received by this; others ignore it.
  virtual void framed(std::size_t /*bytes*/, std::string_view /*note*/) {}
  // Puts back the line settings found at open; safe to call from a signal handler's path
  // (the POSIX form uses tcsetattr only), and again at close.
  void restoreLine() noexcept override = 0;
};

// A line reached over TCP: a Modbus gateway (tcp://HOST[:PORT], Modbus TCP) or a serial device
// server passing RTU frames on as they are (rtu-over-tcp://HOST:PORT), opened through this seam.
struct TcpDevice {
  std::string host;
  uint16_t port = 0;
  bool modbusTcp = false;  // MBAP frames; else RTU frames, CRC included
};

// The port Modbus TCP listens on unless another is given.
inline constexpr uint16_t kModbusTcpPort = 502;

// The TCP device a device name gives, nullopt for a serial device; LinkError for a TCP name
// without a host or with no port number.
std::optional<TcpDevice> tcpDevice(const std::string& device);
// True for tcp://: Modbus TCP, where no serial line setting means anything.
bool modbusTcpDevice(const std::string& device);

// Connects to the device; LinkError naming a refused or unreachable connection.
std::unique_ptr<SerialPort> openTcpPort(const TcpDevice& device, const PortSettings& port);

}  // namespace edhost
