// The names of a line setting, as every message gives them.
#include "tools/edhost/transport/PortSettings.h"

namespace edhost {

// The parity is a char added to a string, so it stays a letter and is not summed as a number.
std::string lineName(const PortSettings& port) {
  return std::to_string(port.baud) + " " + std::to_string(port.dataBits) + port.parity +
         std::to_string(port.stopBits);
}

std::string appliedLineName(const AppliedLine& line) {
  return std::to_string(line.baud) + " " + std::to_string(line.dataBits) + line.parity +
         line.stopBits + (line.rtsCts ? ", RTS/CTS flow control" : ", no flow control");
}

namespace {

// Any letter other than 'E' and 'O' reads as "none".
std::string parityName(char parity) {
  return parity == 'E' ? "even" : parity == 'O' ? "odd" : "none";
}

std::string flowName(bool rtsCts) { return rtsCts ? "RTS/CTS" : "none"; }

}  // namespace

// Both sides are compared as text, in a fixed order; the list is empty when all five agree. 9600
// read back for 19200 gives "speed 9600 (asked 19200)".
std::vector<std::string> lineDifferences(const PortSettings& asked, const AppliedLine& applied) {
  std::vector<std::string> differences;
  const auto differ = [&](const std::string& name, const std::string& got,
                          const std::string& wanted) {
    if (got != wanted) differences.push_back(name + " " + got + " (asked " + wanted + ")");
  };
  differ("speed", std::to_string(applied.baud), std::to_string(asked.baud));
  differ("data bits", std::to_string(applied.dataBits), std::to_string(asked.dataBits));
  differ("parity", parityName(applied.parity), parityName(asked.parity));
  // The applied value is text already, so "1.5" differs from an asked 1 or 2.
  differ("stop bits", applied.stopBits, std::to_string(asked.stopBits));
  differ("flow control", flowName(applied.rtsCts), flowName(asked.rtsCts));
  return differences;
}

std::string timeoutName(int timeoutMs) {
  // Only whole seconds are shortened: 2000 gives "2 s", 1500 stays "1500 ms", and 0 gives "0 s".
  if (timeoutMs % 1000 == 0) return std::to_string(timeoutMs / 1000) + " s";
  return std::to_string(timeoutMs) + " ms";
}

}  // namespace edhost
