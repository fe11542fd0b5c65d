// The line's cost of a read request: its frames' bytes from the protocol's
// rows, its time from the RTU timing rules.
#include "tools/edhost/LineCost.h"

#include <algorithm>

#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/protocol/Timing.h"

namespace edhost {

// Settings become nanoseconds here once, so that requestCost() only adds and scales. At the
// default 19200 baud and 11-bit characters, 3.5 characters last about 2.0 ms and the 3 ms TxWait
// wins; at 9600 baud they last about 4.0 ms and take its place.
LineTiming lineTiming(const LineSettings& settings) {
  LineTiming line;
  // A baud of 0 is raised to 1, so the timing functions get a speed of at least 1.
  line.baud = std::max<uint32_t>(1, settings.baud);
  line.characterBits = protocol::characterBits(static_cast<int>(settings.dataBits), settings.parity,
                                               static_cast<int>(settings.stopBits));
  line.characterNs = protocol::lineNs(line.characterBits, line.baud);
  line.silenceNs = std::max<uint64_t>(uint64_t{settings.txWaitMs} * 1'000'000,
                                      protocol::frameSilenceNs(line.characterBits, line.baud));
  line.turnaroundNs = uint64_t{settings.turnaroundUs} * 1'000;
  line.perRequest = settings.perRequest;
  // Without a serial line the 3.5-character floor has no meaning, so TxWait alone replaces the
  // silence set above.
  if (line.perRequest) line.silenceNs = uint64_t{settings.txWaitMs} * 1'000'000;
  return line;
}

RequestCost requestCost(const LineTiming& line, WireArea area, uint32_t count) {
  RequestCost cost;
  if (line.perRequest) {
    cost.bytesOut =
        static_cast<uint32_t>(protocol::mbap::kHeader + protocol::readRequestPduBytes());
    cost.bytesIn =
        static_cast<uint32_t>(protocol::mbap::kHeader + protocol::readAnswerPduBytes(area, count));
    cost.ns = line.silenceNs + line.turnaroundNs;
    return cost;
  }
  cost.bytesOut = static_cast<uint32_t>(protocol::rtu::kOverhead + protocol::readRequestPduBytes());
  cost.bytesIn =
      static_cast<uint32_t>(protocol::rtu::kOverhead + protocol::readAnswerPduBytes(area, count));
  // Both frames' bits go through one conversion, so rounding happens once and not per character.
  // Reading 10 holding registers takes 8 + 25 bytes, 363 bits, about 18.9 ms at 19200 baud.
  cost.ns =
      line.silenceNs + line.turnaroundNs +
      protocol::lineNs(uint64_t{cost.bytesOut + cost.bytesIn} * line.characterBits, line.baud);
  return cost;
}

}  // namespace edhost
