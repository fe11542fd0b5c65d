// The names of a line setting, as every message gives them.
#include "tools/edhost/transport/PortSettings.h"

namespace edhost {

std::string lineName(const PortSettings& port) {
  return std::to_string(port.baud) + " " + std::to_string(port.dataBits) + port.parity +
         std::to_string(port.stopBits);
}

std::string timeoutName(int timeoutMs) {
  if (timeoutMs % 1000 == 0) return std::to_string(timeoutMs / 1000) + " s";
  return std::to_string(timeoutMs) + " ms";
}

}  // namespace edhost
