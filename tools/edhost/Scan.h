// The scan of a line: which slaves answer, and on which line settings. Each
// probe is one try that waits the time-out once; a slave counts only for a
// whole frame with a good CRC from the probed address, anything else that
// comes back is noise on that setting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"

namespace edhost {

struct ScanOptions {
  std::string device;
  std::string portFile;  // "": the driver's default text
  bool strict = false;
  uint16_t model = 0;
  std::string slaves = "1-247";
  // Each list empty: the port text's value alone.
  std::vector<int> bauds;
  std::vector<std::string> parities;  // "none", "even", "odd"
  std::vector<int> dataBits;
  std::vector<int> stopBits;
  int timeoutMs = 100;
  int txWaitMs = kNotGiven;
  std::string probe = "fc03";  // fc01, fc02, fc03, fc04 (with --probe-address) or fc17
  uint32_t probeAddress = 0;
  std::string out;    // "": write no settings texts
  std::string trace;  // "": no trace of the line
};

// The scan's time-out unless --timeout gives another: long enough for a short
// answer at 1200 bit/s and a slave's turnaround.
inline constexpr int kScanTimeoutMs = 100;

int scanLine(Driver& driver, const Output& output, const ScanOptions& options);

}  // namespace edhost
