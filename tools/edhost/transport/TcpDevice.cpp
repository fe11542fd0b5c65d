// TCP device names, read the same on every platform.
#include <charconv>
#include <string_view>

#include "tools/edhost/transport/SerialPort.h"

namespace edhost {
namespace {

// Splits a TCP device name into protocol, host and port: the prefix chooses the protocol, and a
// name with neither prefix yields nullopt. A malformed TCP name throws LinkError instead.
constexpr std::string_view kModbusTcpScheme = "tcp://";
constexpr std::string_view kRtuOverTcpScheme = "rtu-over-tcp://";

}  // namespace

std::optional<TcpDevice> tcpDevice(const std::string& device) {
  const std::string_view name = device;
  TcpDevice tcp;
  std::string_view rest;
  if (name.starts_with(kModbusTcpScheme)) {
    tcp.modbusTcp = true;
    rest = name.substr(kModbusTcpScheme.size());
  } else if (name.starts_with(kRtuOverTcpScheme)) {
    rest = name.substr(kRtuOverTcpScheme.size());
  } else {
    return std::nullopt;
  }
  // The port after the last colon, so that a bracketed IPv6 address keeps its own.
  const std::size_t colon = rest.rfind(':');
  const bool bracketed = rest.starts_with('[');
  // In "[::1]" the last colon follows another colon, not "]", so there is no port; in "[::1]:502"
  // it follows "]". A bracketed name starts with "[", so colon - 1 never falls below 0.
  const bool hasPort = colon != std::string_view::npos && (!bracketed || rest[colon - 1] == ']');
  std::string_view host = hasPort ? rest.substr(0, colon) : rest;
  if (bracketed && host.size() >= 2 && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) throw LinkError(device + ": no host (tcp://HOST[:PORT])");
  tcp.host = std::string(host);
  if (!hasPort) {
    // Only Modbus TCP has a default port to fall back on.
    if (!tcp.modbusTcp) throw LinkError(device + ": no port (rtu-over-tcp://HOST:PORT)");
    tcp.port = kModbusTcpPort;
    return tcp;
  }
  const std::string_view digits = rest.substr(colon + 1);
  unsigned value = 0;
  // from_chars stops at the first non-digit, so the end check is what rejects "502x"; "70000"
  // parses but exceeds 65535.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      value == 0 || value > 65535) {
    throw LinkError(device + ": the port is no number from 1 to 65535");
  }
  tcp.port = static_cast<uint16_t>(value);
  return tcp;
}

bool modbusTcpDevice(const std::string& device) {
  return std::string_view(device).starts_with(kModbusTcpScheme);
}

}  // namespace edhost
