// A line reached over TCP: a Modbus gateway (tcp://HOST[:PORT], Modbus TCP)
// or a serial device server passing RTU frames on as they are
// (rtu-over-tcp://HOST:PORT). Named as a device, opened through the same seam.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/edhost/transport/PortSettings.h"

namespace edhost {

class SerialPort;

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
