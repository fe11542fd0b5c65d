// A link command's run: the settings files it goes by, the targets its
// address texts name, the poll that reads them round by round and prints what
// each round obtained, and the frame that gives each failure its exit code.
// Shared by the link family (read, write, port open) and tags read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/edhost/Items.h"
#include "tools/edhost/LinkSettings.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/Values.h"
#include "tools/edhost/Wire.h"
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
  int slave = kNotGiven;  // the node's SlvAddr; 0 (write only): a broadcast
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
  std::string csv;          // "": no CSV log
  std::string trace;        // "": no trace of the line
  uint32_t gap = 0;
  bool gapAuto = false;       // --gap auto: each hole bridged or not by what it costs on the line
  uint32_t turnaroundMs = 1;  // the slave's think time the plan's costs assume
  bool plan = false;
  bool verify = false;
  bool maskWrite = false;  // one bit of a holding register by FC22, not read-modify-write
  TagListOptions list;
};

struct Target {
  std::string name;     // the tag's name, or the address text
  std::string text;     // the address text
  std::string subject;  // how messages name it: "TEXT", or "FILE:LINE: NAME (TEXT)"
  WireItem wire;
  std::string as;     // the tag's own form; "": the command's
  std::string order;  // the tag's own order (kOrderNames); "": the command's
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
// Opens the device, catching Ctrl-C and SIGTERM from then on.
std::unique_ptr<Link> openLink(const LinkOptions& options, const PortSettings& port,
                               const NodeSettings& node);

// InputError for a unit a bit address cannot take: --bit names single bits.
void checkBitUnit(bool bit, const std::string& unit);
// The target an address text names in a unit ("": the area's own); Refusal when the
// driver refuses the text or the span runs past the area's end.
Target targetOf(Driver& driver, const AddressOptions& options, const std::string& text,
                const std::string& unitWord);

// "edhost: request 3 of 12" on standard error, one line rewritten in place,
// only when it is a terminal; cleared at the end.
class Progress {
 public:
  Progress();
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void show(const std::string& text) const;

 private:
  bool shown_;
};

// Link failures, refusals and usage errors end a command with their own exit
// codes; with --json the failure is also the command's JSON document.
int guarded(const Output& output, const std::function<int()>& command);
// Reads the targets as often as --repeat asks, or prints the plan under --plan.
int readValues(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<Target>& targets, bool named);
// The faults the retries of a one-shot command covered.
void writeRetried(const Output& output, const Link& link);

}  // namespace edhost
