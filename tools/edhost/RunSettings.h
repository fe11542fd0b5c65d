// The settings a link command's run goes by: its options, the port and node
// settings from their files or the driver's defaults, the line options over
// them, and the link opened with them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tools/edhost/Items.h"
#include "tools/edhost/LinkSettings.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/Values.h"
#include "tools/edhost/link/Link.h"

namespace edhost {

// Input the driver or the node settings refuse. Ends the command with kExitRefused.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A line setting the command line did not give.
inline constexpr int kNotGiven = -1;

// The line settings given as options, each in place of its port key.
struct LineOptions {
  int baud = kNotGiven;
  std::string parity;  // "none", "even", "odd"; "": not given
  int dataBits = kNotGiven;
  int stopBits = kNotGiven;
  int timeoutMs = kNotGiven;
  int retries = kNotGiven;
  int txWaitMs = kNotGiven;
};

struct LinkOptions {
  std::string device;
  std::string portFile;  // "": the driver's default text
  std::string nodeFile;
  int slave = kNotGiven;  // the node's SlvAddr; 0 (write only): a broadcast; tcp://: a unit 0-255
  bool strict = false;
  LineOptions line;
  AddressOptions address;
  std::string as = "unsigned";
  std::string wordOrder;  // "low", "high"; "": the node's DWOdr
  bool byteSwap = false;
  std::string order;    // ABCD, CDAB, BADC, DCBA; "": wordOrder and byteSwap
  uint32_t repeat = 1;  // 0: until Ctrl-C
  uint32_t intervalMs = 1000;
  bool timestamps = false;  // each value line begins with its round's time
  bool live = false;        // one table on the terminal, redrawn in place each round
  std::string csv;          // "": no CSV log
  std::string trace;        // "": no trace of the line
  uint32_t gap = 0;
  bool gapAuto = true;        // each hole bridged or not by what it costs on the line; --gap N
  uint32_t reviveMs = 5000;   // between the probes of a slave put aside
  uint32_t count = 1;         // read: consecutive elements from each address
  uint32_t turnaroundMs = 1;  // the slave's think time the plan's costs assume
  bool plan = false;
  bool verify = false;
  bool maskWrite = false;  // one bit of a holding register by FC22, not read-modify-write
  TagListOptions list;
};

// The order a command's values go by: --order, else --word-order and --byte-swap over DWOdr.
ValueOrder commandOrder(const LinkOptions& options, const NodeSettings& node);

// The longest interval a poll takes: a day.
inline constexpr uint32_t kLongestIntervalMs = 86'400'000;

SettingsOptions settingsOptions(SettingsKind kind, uint16_t model, bool strict);
// A settings text the driver accepts, from its file or the driver's default; Refusal otherwise.
String16 acceptedText(Driver& driver, const SettingsOptions& options, const std::string& path);
// The settings a link command goes by; a file's warnings said once, or refused under --strict.
// The line options replace their keys; a value the port text cannot hold is said once.
PortSettings portOf(Driver& driver, const Output& output, const LinkOptions& options);
NodeSettings nodeOf(Driver& driver, const Output& output, const LinkOptions& options);
// Slave 0 on a serial line, a broadcast no slave answers; on tcp:// 0 is a unit like any other.
bool broadcastSlave(const LinkOptions& options, int slave);
// Opens the device, catching Ctrl-C and SIGTERM from then on.
std::unique_ptr<Link> openLink(const LinkOptions& options, const PortSettings& port,
                               const NodeSettings& node);

}  // namespace edhost
