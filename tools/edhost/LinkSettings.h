// edhost's reading of the port and node settings texts for the serial link:
// the driver accepts the codes, edhost gives them their meaning on the wire.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/EdTypes.h"
#include "tools/edhost/Plan.h"

namespace edhost {

enum class SioType { kRs232c, kRs422, kRs485 };

struct PortSettings {
  SioType sio = SioType::kRs232c;
  int baud = 19200;
  int dataBits = 8;
  char parity = 'E';  // 'N', 'E', 'O'
  int stopBits = 1;
  bool rtsCts = false;
  int timeoutSeconds = 3;
  int retries = 2;
  int txWaitMs = 3;
};

struct NodeSettings {
  int slave = 1;
  PlanLimits reads;               // RdCoil, RdDI, RdIR, RdHR by area
  uint32_t writeCoils = 800;      // WtCoil
  uint32_t writeRegisters = 100;  // WtHR
  bool bitWrites = true;          // BitWtHR
  bool highWordFirst = false;     // DWOdr
};

// The values of a settings text the driver accepted, by key; a key given twice keeps its last.
std::map<std::string, int> settingsValues(const String16& text);

PortSettings readPortSettings(const std::map<std::string, int>& values);
NodeSettings readNodeSettings(const std::map<std::string, int>& values);

// "19200 8E1"
std::string lineName(const PortSettings& port);

// Each line of an accepted settings text and what it does on the link.
struct Explained {
  std::string line;
  std::string meaning;
};
std::vector<Explained> explainPort(const String16& text);
std::vector<Explained> explainNode(const String16& text);

}  // namespace edhost
