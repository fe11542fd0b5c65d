// edhost's reading of the port and node settings texts for the serial link:
// the driver accepts the codes, edhost gives them their meaning on the wire.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/EdTypes.h"
#include "tools/edhost/Plan.h"
#include "tools/edhost/transport/PortSettings.h"

namespace edhost {

struct NodeSettings {
  int slave = 0;
  PlanLimits reads;             // RdCoil, RdDI, RdIR, RdHR by area
  uint32_t writeCoils = 0;      // WtCoil
  uint32_t writeRegisters = 0;  // WtHR
  bool bitWrites = false;       // BitWtHR
  bool highWordFirst = false;   // DWOdr
};

// The values of a settings text the driver accepted, by key, over those of the
// driver's default text (a key the text lacks keeps its default); a key given
// twice keeps its last.
std::map<std::string, int> settingsValues(const String16& defaults, const String16& text);

PortSettings readPortSettings(const std::map<std::string, int>& values);
NodeSettings readNodeSettings(const std::map<std::string, int>& values);

// The port keys' codes for a port's line: Speed, Length, Parity and Stop, the
// reverse of readPortSettings. Speed holds hundreds of bit/s: a speed that is no
// whole hundred has no code (the key table says which the text accepts).
std::map<std::string, int> lineKeyValues(const PortSettings& port);

// "19200 bit/s (--baud), 8 data bits (port.txt), ...": each setting in force and its origin.
std::string lineOrigins(const PortSettings& port);

// Each line of an accepted settings text and what it does on the link.
struct Explained {
  std::string line;
  std::string meaning;
};
std::vector<Explained> explainPort(const String16& text);
std::vector<Explained> explainNode(const String16& text);

}  // namespace edhost
