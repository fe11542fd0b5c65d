// The serial link to one Modbus slave: each request framed, sent after the
// line's silence, and answered only by a frame that belongs to it whole;
// retried as often as the port settings say; every failure named.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/edhost/protocol/Areas.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/protocol/Verdict.h"
#include "tools/edhost/trace/TraceFile.h"
#include "tools/edhost/transport/PortSettings.h"
#include "tools/edhost/transport/SerialPort.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost {

// The slave refused the request: an answer, never retried.
struct ExceptionAnswer : LinkError {
  ExceptionAnswer(const std::string& message, uint8_t exceptionCode)
      : LinkError(message), code(exceptionCode) {}
  uint8_t code;
};

// What the line did so far. Tries are requests sent; each gets one verdict.
struct LinkCounts {
  uint64_t requests = 0;
  uint64_t answers = 0;  // accepted, exceptions included
  uint64_t timeouts = 0;
  uint64_t badCrcs = 0;
  uint64_t malformed = 0;  // another slave, function or length, an echo, a wrong write echo
  uint64_t exceptions = 0;
  uint64_t droppedBytes = 0;  // waiting on the line before a request: no answer of ours
  uint64_t lateAnswers = 0;   // came after their try's time-out, while the link waited them out
  uint64_t otherTransactions = 0;  // Modbus TCP: answers to another request, dropped
  uint64_t connectionsLost = 0;    // TCP: tries whose connection was refused, reset or closed
  // From the end of a request on the line to the first byte of its answer.
  std::chrono::microseconds answerTime{0};
  std::chrono::microseconds worstAnswerTime{0};
};

// The longest a try that draws no answer keeps the line: the silence before it, the request, the
// time-out, and the quiet kept after it.
std::chrono::microseconds silentTryTime(const PortSettings& port, std::size_t requestBytes);

// The first answer that came after a try's time-out, dropped: its bytes, and how long after the
// end of the request on the line its first byte came.
struct LateAnswer {
  protocol::rtu::Frame bytes;
  std::chrono::microseconds after{0};
};

// How a PDU goes on the device: RTU's address and CRC with silences between frames (a serial
// line, or one behind a serial device server), or Modbus TCP's MBAP header, numbered per request.
enum class Framing { kRtu, kMbap };

class Link {
 public:
  // Opens the device; LinkError when it is missing, busy or no serial port. With a trace, every
  // frame that crosses the line goes into it.
  Link(const std::string& device, const PortSettings& port, int slave,
       std::shared_ptr<trace::TraceFile> trace = nullptr);

  // FC01 or FC02: one value (0 or 1) an element.
  std::vector<uint8_t> readBits(WireArea area, uint32_t first, uint32_t count);
  // FC03 or FC04.
  std::vector<uint16_t> readRegisters(WireArea area, uint32_t first, uint32_t count);
  // FC05 for one coil, FC15 for more; returns once the slave's echo matched (a broadcast: once
  // sent).
  void writeCoils(uint32_t first, const std::vector<uint8_t>& values);
  // FC06 for one register, FC16 for more; returns once the slave's echo matched (a broadcast:
  // once sent).
  void writeRegisters(uint32_t first, const std::vector<uint16_t>& values);
  // FC22: the register becomes (value AND andMask) OR (orMask AND NOT andMask) in one
  // request; returns once the slave's echo matched.
  void maskWriteRegister(uint32_t address, uint16_t andMask, uint16_t orMask);
  // Slave 0: every slave takes a write, none answers.
  // Modbus TCP has no broadcast: unit 0 is whatever the gateway makes of it.
  bool broadcasts() const {
    return framing_ == Framing::kRtu && slave_ == protocol::rtu::kBroadcast;
  }
  Framing framing() const { return framing_; }
  // FC17: the data bytes of the slave's report, after the byte count.
  std::vector<uint8_t> reportSlaveId();
  // One try of a request to whichever slave it names, never retried: the verdict, counted.
  protocol::Check probe(const protocol::rtu::Frame& request);
  // Waits out a late answer to the last try now, rather than before the next request: what came.
  LateAnswer dropLate();

  const LinkCounts& counts() const { return counts_; }
  // "1 answer with a bad CRC, 2 time-outs": the faults the retries covered, "" when none.
  std::string faults() const;
  // "19200 8E1, no flow control": the line settings read back from the device.
  std::string appliedLine() const { return port_->appliedLine(); }
  AppliedLine applied() const { return port_->applied(); }
  const std::string& device() const { return device_; }
  int slave() const { return slave_; }
  // One link serves every slave of its line: the requests from now on go to `slave`.
  void setSlave(int slave) { slave_ = slave; }
  // The silence kept before every request: the longer of TxWait and 3.5 characters.
  std::chrono::microseconds silence() const { return silence_; }

 private:
  protocol::rtu::Frame frameOf(std::span<const uint8_t> pdu);
  std::span<const uint8_t> pduOf(std::span<const uint8_t> frame) const;
  protocol::Check checkFrame(const protocol::rtu::Frame& request,
                             const protocol::rtu::Frame& answer) const;
  // "slave 17" on a serial line, "unit 17" on Modbus TCP.
  std::string nodeName() const;
  protocol::rtu::Frame transact(const protocol::rtu::Frame& request);
  // A write to every slave: sent once, no answer awaited; the next request waits the turnaround.
  void broadcast(const protocol::rtu::Frame& request);
  // A write: broadcast to slave 0, else transacted.
  void sendWrite(const protocol::rtu::Frame& request);
  protocol::Check attempt(const protocol::rtu::Frame& request, protocol::rtu::Frame& answer);
  void receiveAnswer(std::chrono::steady_clock::time_point deadline, protocol::rtu::Frame& answer);
  // Modbus TCP: the first whole frame of the request's transaction; the others are dropped.
  void receiveMbap(const protocol::rtu::Frame& request,
                   std::chrono::steady_clock::time_point deadline, protocol::rtu::Frame& answer);
  // One MBAP frame from the stream, or what came of it by the deadline.
  void receiveMbapFrame(std::chrono::steady_clock::time_point deadline,
                        protocol::rtu::Frame& answer);
  // Modbus TCP, before a request: the whole frames received behind the last answer (a gateway
  // that answered twice) are answers to another transaction; the other bytes answer nothing.
  void dropPending();
  void keepSilence();
  void traceAnswer(const protocol::rtu::Frame& answer, const protocol::Check& check);
  [[noreturn]] void fail(const protocol::rtu::Frame& request,
                         const std::vector<protocol::Check>& tries) const;

  std::string device_;
  Framing framing_;
  PortSettings settings_;
  int slave_;
  std::unique_ptr<SerialPort> port_;
  std::chrono::microseconds characterTime_;
  std::chrono::microseconds frameGap_;  // 3.5 characters: the end of a frame
  std::chrono::microseconds silence_;
  // When the line last carried a byte, either way.
  std::chrono::steady_clock::time_point lineQuietSince_;
  // A try failed: an answer to it may still be on its way.
  bool settle_ = false;
  // The last request's end on the line.
  std::chrono::steady_clock::time_point sent_;
  // A request answered on a later try: the answer taken may be an earlier try's, late, and the
  // try's own may follow; nothing goes out until that try's time-out has passed.
  std::chrono::steady_clock::time_point lateUntil_;
  // After a broadcast: the slaves carry it out before the next request goes.
  std::chrono::steady_clock::time_point turnaroundUntil_;
  LinkCounts counts_;
  // Modbus TCP: the last request's transaction number, and bytes received behind a frame.
  uint16_t transaction_ = 0;
  std::vector<uint8_t> pending_;
};

}  // namespace edhost
