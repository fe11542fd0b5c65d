// The line settings a transport opens a device with, and the link's timing
// around them: plain data, read from the port settings text by the services
// above and used by every layer down to the platform's serial port.
#pragma once

#include <string>
#include <vector>

namespace edhost {

enum class SioType { kRs232c, kRs422, kRs485 };

// Where each line setting in force came from: "the port file", "the driver's
// default", or the option that gave it ("--baud").
struct LineOrigins {
  std::string baud;
  std::string dataBits;
  std::string parity;
  std::string stopBits;
  std::string timeout;
  std::string retries;
  std::string txWait;
};

// The values come from a settings text the driver accepted, over its default
// text: edhost types none of the defaults again. Options of the command line
// may replace the line's, in units the text cannot always hold.
struct PortSettings {
  SioType sio = SioType::kRs232c;
  int baud = 0;
  int dataBits = 0;
  char parity = 'N';  // 'N', 'E', 'O'
  int stopBits = 0;
  bool rtsCts = false;
  int timeoutMs = 0;
  int retries = 0;
  int txWaitMs = 0;
  LineOrigins from;
};

// The line settings a device reads back, which need not be those asked.
struct AppliedLine {
  int baud = 0;
  int dataBits = 0;      // 0: neither 7 nor 8
  char parity = 'N';     // 'N', 'E', 'O'
  std::string stopBits;  // "1", "1.5", "2"
  bool rtsCts = false;
};

// "19200 8E1"
std::string lineName(const PortSettings& port);
// "19200 8E1, no flow control"
std::string appliedLineName(const AppliedLine& line);
// Each setting the device reads back otherwise than asked: "parity none (asked even)".
std::vector<std::string> lineDifferences(const PortSettings& asked, const AppliedLine& applied);
// "1 s", "250 ms"
std::string timeoutName(int timeoutMs);

}  // namespace edhost
