// The serial link: frame discipline above the platform's serial port.
#include "tools/edhost/link/Link.h"

#include <algorithm>
#include <thread>

#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/protocol/Pdu.h"
#include "tools/edhost/protocol/Timing.h"
#include "tools/edhost/trace/TracingPort.h"

namespace edhost {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The longest pause edhost waits for inside one frame. More than 3.5
// characters: a USB adapter hands bytes on in packets, some milliseconds apart.
constexpr milliseconds kByteTimeout{100};
// After a failed try, the quiet the line must keep before the next request,
// so that a late answer to the failed one is dropped rather than taken; no
// longer than the time-out itself, so that a short time-out keeps a scan short.
constexpr milliseconds kSettle{100};
// After a broadcast, the time every slave is given to carry it out before the next request
// (the protocol's turnaround delay, commonly 100 to 200 ms).
constexpr milliseconds kBroadcastTurnaround{100};

namespace rtu = protocol::rtu;
namespace mbap = protocol::mbap;
using protocol::Check;
using protocol::Verdict;

microseconds characterTime(const PortSettings& port) {
  return protocol::characterTime(port.dataBits, port.parity, port.stopBits, port.baud);
}

// The silence that ends a frame: 3.5 characters, fixed above 19200 bit/s.
microseconds frameGap(const PortSettings& port) {
  return protocol::frameSilence(port.dataBits, port.parity, port.stopBits, port.baud);
}

microseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<microseconds>(Clock::now() - start);
}

std::string counted64(uint64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

microseconds silentTryTime(const PortSettings& port, std::size_t requestBytes) {
  const microseconds character = characterTime(port);
  return std::max<microseconds>(frameGap(port), milliseconds(port.txWaitMs)) +
         character * static_cast<int64_t>(requestBytes) + milliseconds(port.timeoutMs) +
         std::min<microseconds>(kSettle, milliseconds(port.timeoutMs));
}

Link::Link(const std::string& device, const PortSettings& port, int slave,
           std::shared_ptr<trace::TraceFile> trace)
    : device_(device),
      framing_(modbusTcpDevice(device) ? Framing::kMbap : Framing::kRtu),
      settings_(port),
      slave_(slave),
      port_(trace::traced(SerialPort::open(device, port), std::move(trace))),
      // Modbus TCP frames by its header alone: no characters to time, no silences between frames.
      characterTime_(framing_ == Framing::kRtu ? characterTime(port) : microseconds(0)),
      frameGap_(framing_ == Framing::kRtu ? frameGap(port) : microseconds(0)),
      silence_(std::max<microseconds>(frameGap_, milliseconds(port.txWaitMs))),
      lineQuietSince_(Clock::now()) {
  // Whatever an earlier program or a late slave left waiting is no answer of ours.
  counts_.droppedBytes += port_->discardInput();
}

void Link::keepSilence() {
  dropLate();
  const auto until = std::max(lineQuietSince_ + silence_, turnaroundUntil_);
  if (Clock::now() < until) std::this_thread::sleep_until(until);
}

LateAnswer Link::dropLate() {
  LateAnswer late;
  const auto start = Clock::now();
  const microseconds timeout = milliseconds(settings_.timeoutMs);
  // After a failed try: until the line has been quiet a while, at most a time-out more. After an
  // answer on a later try: until that try's time-out, whatever comes meanwhile.
  const bool failed = settle_;
  if (!failed && start >= lateUntil_) return late;
  const auto limit = failed ? start + timeout : lateUntil_;
  const microseconds quiet = failed ? std::min<microseconds>(kSettle, timeout)
                                    : std::chrono::duration_cast<microseconds>(limit - start);
  settle_ = false;
  lateUntil_ = {};
  const std::string_view note = failed ? "a late answer to a failed try, dropped"
                                       : "a late answer to a retried request, dropped";
  std::vector<uint8_t> room(rtu::kMaxFrame);
  uint64_t answers = 0;
  std::size_t pending = 0;  // the bytes of the answer coming in, not yet framed
  for (auto now = start; now < limit; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<microseconds>(limit - now);
    const std::size_t got = port_->receive(room, std::min(left, quiet));
    if (got == 0) {
      if (quiet <= left) break;
      continue;
    }
    const auto came = Clock::now();
    const microseconds took = characterTime_ * static_cast<int64_t>(got);
    // A byte after a frame's silence begins another answer.
    if (answers == 0 || came - lineQuietSince_ > frameGap_ + took) {
      if (++answers == 1) {
        late.after = std::max(std::chrono::duration_cast<microseconds>(came - sent_) - took,
                              microseconds(0));
      }
      ++counts_.lateAnswers;
      if (pending != 0) port_->framed(pending, note);
      pending = 0;
    }
    pending += got;
    if (answers == 1) {
      late.bytes.insert(late.bytes.end(), room.begin(),
                        room.begin() + static_cast<std::ptrdiff_t>(got));
    }
    lineQuietSince_ = came;
  }
  if (pending != 0) port_->framed(pending, note);
  return late;
}

void Link::receiveAnswer(Clock::time_point deadline, rtu::Frame& answer) {
  std::vector<uint8_t> room(rtu::kMaxFrame);
  const auto wait = [&](microseconds most) {
    const std::size_t got = port_->receive(room, most);
    answer.insert(answer.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    if (got != 0) lineQuietSince_ = Clock::now();
    return got != 0;
  };
  const microseconds first = std::chrono::duration_cast<microseconds>(deadline - Clock::now());
  if (first.count() <= 0 || !wait(first)) return;
  // The frame's own header says how long it is; bytes behind it within 3.5
  // characters are part of what came back, and so make it no answer of ours.
  const microseconds tail = frameGap_;
  while (answer.size() < 2 * rtu::kMaxFrame) {
    const std::size_t length = rtu::answerLength(answer);
    const bool whole = length != 0 && length != protocol::kUnknownLength && answer.size() >= length;
    if (!wait(whole ? tail : microseconds(kByteTimeout))) break;
  }
}

void Link::receiveMbapFrame(Clock::time_point deadline, rtu::Frame& answer) {
  std::vector<uint8_t> room(mbap::kMaxFrame);
  for (;;) {
    const std::size_t whole = mbap::wholeFrameLength(pending_);
    // A header no Modbus frame has tells no length worth waiting for: what came is the answer.
    const bool hopeless =
        pending_.size() >= mbap::kHeader && !mbap::headerFault(mbap::headerOf(pending_)).empty();
    if (whole != 0 || hopeless) {
      const std::size_t take = whole != 0 ? whole : pending_.size();
      answer.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
      return;
    }
    const auto left = std::chrono::duration_cast<microseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    std::size_t got = 0;
    try {
      got = port_->receive(room, left);
    } catch (const ConnectionLost&) {
      answer = std::move(pending_);
      pending_.clear();
      throw;
    }
    pending_.insert(pending_.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    if (got != 0) lineQuietSince_ = Clock::now();
  }
  answer = std::move(pending_);
  pending_.clear();
}

void Link::receiveMbap(const rtu::Frame& request, Clock::time_point deadline, rtu::Frame& answer) {
  for (;;) {
    answer.clear();
    receiveMbapFrame(deadline, answer);
    if (checkFrame(request, answer).verdict != Verdict::kOtherTransaction) return;
    // An answer to an earlier request, come late: never this one's.
    ++counts_.otherTransactions;
    port_->framed(answer.size(), "an answer to another transaction, dropped");
  }
}

Check Link::checkFrame(const rtu::Frame& request, const rtu::Frame& answer) const {
  if (framing_ == Framing::kRtu) return rtu::checkAnswer(request, answer);
  if (answer.empty()) return protocol::fault(Verdict::kNoAnswer, "no answer");
  const std::size_t length = mbap::frameLength(answer);
  if (answer.size() >= mbap::kHeader) {
    // A header no Modbus frame has, or one answering another request, is so however long; the
    // PDU is judged only whole.
    const mbap::Header header = mbap::headerOf(answer);
    if (answer.size() >= length || !mbap::headerFault(header).empty() ||
        header.transaction != mbap::headerOf(request).transaction) {
      return mbap::checkAnswer(request, answer);
    }
  }
  return protocol::fault(Verdict::kWrongLength,
                         "answered with " + std::to_string(answer.size()) +
                             " bytes of a frame cut short" +
                             (length == 0 ? "" : ", of " + std::to_string(length)));
}

void Link::dropPending() {
  std::size_t at = 0;
  while (const std::size_t length =
             mbap::wholeFrameLength(std::span<const uint8_t>(pending_).subspan(at))) {
    ++counts_.otherTransactions;
    at += length;
  }
  counts_.droppedBytes += pending_.size() - at;
  pending_.clear();
}

Check Link::attempt(const rtu::Frame& request, rtu::Frame& answer) {
  keepSilence();
  counts_.droppedBytes += port_->discardInput();
  dropPending();
  ++counts_.requests;
  Check check;
  try {
    port_->send(request);
    // The request is on the line until its last character has gone out.
    const auto sent = Clock::now() + characterTime_ * static_cast<int64_t>(request.size());
    lineQuietSince_ = sent;
    sent_ = sent;
    const auto deadline = sent + milliseconds(settings_.timeoutMs);
    if (framing_ == Framing::kRtu) {
      receiveAnswer(deadline, answer);
    } else {
      receiveMbap(request, deadline, answer);
    }
    check = checkFrame(request, answer);
  } catch (const ConnectionLost& lost) {
    const std::string what = lost.what();
    check = protocol::fault(
        Verdict::kConnectionLost,
        answer.empty() ? what
                       : what + " mid-answer, after " + std::to_string(answer.size()) + " bytes");
  }
  traceAnswer(answer, check);
  switch (check.verdict) {
    case Verdict::kAnswer:
    case Verdict::kException: {
      ++counts_.answers;
      const microseconds took = since(sent_) - characterTime_ * static_cast<int64_t>(answer.size());
      counts_.answerTime += std::max(took, microseconds(0));
      counts_.worstAnswerTime = std::max(counts_.worstAnswerTime, took);
      if (check.verdict == Verdict::kException) ++counts_.exceptions;
      return check;
    }
    case Verdict::kNoAnswer:
      ++counts_.timeouts;
      break;
    case Verdict::kBadCrc:
      ++counts_.badCrcs;
      break;
    case Verdict::kConnectionLost:
      ++counts_.connectionsLost;
      break;
    default:
      ++counts_.malformed;
      break;
  }
  // An answer to a failed try may still be on its way: the next request waits it out. Modbus TCP
  // tells it by its transaction instead.
  settle_ = framing_ == Framing::kRtu;
  return check;
}

void Link::traceAnswer(const rtu::Frame& answer, const Check& check) {
  const std::string note = protocol::answered(check.verdict) ? "" : "not taken: " + check.why;
  // A whole frame with bytes glued behind it shows as the two.
  const std::size_t length = rtu::answerLength(answer);
  if (framing_ == Framing::kRtu && length != 0 && length != protocol::kUnknownLength &&
      answer.size() > length && rtu::crcIntact(std::span(answer).first(length))) {
    port_->framed(length, note);
    port_->framed(answer.size() - length, "a glued tail: bytes behind the frame, no frame");
  } else {
    port_->framed(answer.size(), note);
  }
}

Check Link::probe(const rtu::Frame& request) {
  rtu::Frame answer;
  return attempt(request, answer);
}

void Link::broadcast(const rtu::Frame& request) {
  keepSilence();
  counts_.droppedBytes += port_->discardInput();
  port_->send(request);
  ++counts_.requests;
  const auto sent = Clock::now() + characterTime_ * static_cast<int64_t>(request.size());
  lineQuietSince_ = sent;
  turnaroundUntil_ = sent + kBroadcastTurnaround;
}

void Link::sendWrite(const rtu::Frame& request) {
  if (broadcasts()) return broadcast(request);
  transact(request);
}

rtu::Frame Link::transact(const rtu::Frame& request) {
  if (broadcasts()) throw LinkError("slave 0 is the broadcast address: no slave answers it");
  const int tries = 1 + settings_.retries;
  std::vector<Check> failed;
  for (int n = 0; n < tries; ++n) {
    if (n != 0 && interruptRequested()) throw Interrupted{};
    rtu::Frame answer;
    Check check = attempt(request, answer);
    // Answered on a later try: the answer taken may be an earlier try's, and this try's own may
    // still come, shaped like the next request's answer; the next request waits it out.
    if (framing_ == Framing::kRtu && !failed.empty() && protocol::answered(check.verdict)) {
      lateUntil_ = sent_ + milliseconds(settings_.timeoutMs);
    }
    if (check.verdict == Verdict::kAnswer) return answer;
    if (check.verdict == Verdict::kException) {
      throw ExceptionAnswer(nodeName() + " answered " + protocol::requestName(pduOf(request)) +
                                " with exception " + std::to_string(check.code) + ", " + check.why,
                            check.code);
    }
    failed.push_back(std::move(check));
  }
  fail(request, failed);
}

void Link::fail(const rtu::Frame& request, const std::vector<Check>& tries) const {
  const std::string where =
      " on " + device_ + (framing_ == Framing::kRtu ? " at " + lineName(settings_) : "");
  const std::string triesText = counted64(tries.size(), "try", "tries");
  const bool silent = std::all_of(tries.begin(), tries.end(), [](const Check& check) {
    return check.verdict == Verdict::kNoAnswer;
  });
  if (silent) {
    throw LinkError(nodeName() + " did not answer" + where + " within " +
                    timeoutName(settings_.timeoutMs) + ", " + triesText + " (" +
                    protocol::requestName(pduOf(request)) + ")");
  }
  // Each kind of fault once, in the order met, with the tries it took.
  std::vector<std::pair<std::string, uint64_t>> kinds;
  for (const Check& check : tries) {
    const std::string why = check.verdict == Verdict::kNoAnswer
                                ? "did not answer within " + timeoutName(settings_.timeoutMs)
                                : check.why;
    const auto found = std::find_if(kinds.begin(), kinds.end(),
                                    [&](const auto& kind) { return kind.first == why; });
    if (found == kinds.end()) {
      kinds.emplace_back(why, 1);
    } else {
      ++found->second;
    }
  }
  std::string message = nodeName() + " gave no valid answer" + where + ", " + triesText + " (" +
                        protocol::requestName(pduOf(request)) + "): ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    message += (i == 0 ? "" : "; ") + kinds[i].first;
    if (kinds.size() > 1) message += " (" + counted64(kinds[i].second, "try", "tries") + ")";
  }
  throw LinkError(message);
}

std::string Link::faults() const {
  std::vector<std::string> parts;
  if (counts_.timeouts != 0)
    parts.push_back(counted64(counts_.timeouts, "time-out", "time-outs") + ", retried");
  if (counts_.badCrcs != 0)
    parts.push_back(counted64(counts_.badCrcs, "answer with a bad CRC", "answers with a bad CRC") +
                    ", retried");
  if (counts_.malformed != 0)
    parts.push_back(counted64(counts_.malformed, "malformed or foreign answer",
                              "malformed or foreign answers") +
                    ", retried");
  if (counts_.droppedBytes != 0)
    parts.push_back(counted64(counts_.droppedBytes, "byte that answered no request, dropped",
                              "bytes that answered no request, dropped"));
  if (counts_.lateAnswers != 0)
    parts.push_back(counted64(counts_.lateAnswers, "late answer dropped", "late answers dropped"));
  if (counts_.otherTransactions != 0)
    parts.push_back(counted64(counts_.otherTransactions, "answer to another transaction dropped",
                              "answers to another transaction dropped"));
  if (counts_.connectionsLost != 0)
    parts.push_back(counted64(counts_.connectionsLost, "connection lost", "connections lost") +
                    ", connected again");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::vector<uint8_t> Link::readBits(WireArea area, uint32_t first, uint32_t count) {
  const auto pdu =
      protocol::readRequest(protocol::functionOf(protocol::Action::kRead, area),
                            static_cast<uint16_t>(first), static_cast<uint16_t>(count));
  return protocol::answerBits(pduOf(transact(frameOf(pdu))), static_cast<uint16_t>(count));
}

std::vector<uint16_t> Link::readRegisters(WireArea area, uint32_t first, uint32_t count) {
  const auto pdu =
      protocol::readRequest(protocol::functionOf(protocol::Action::kRead, area),
                            static_cast<uint16_t>(first), static_cast<uint16_t>(count));
  return protocol::answerRegisters(pduOf(transact(frameOf(pdu))), static_cast<uint16_t>(count));
}

void Link::writeCoils(uint32_t first, const std::vector<uint8_t>& values) {
  const auto address = static_cast<uint16_t>(first);
  sendWrite(frameOf(values.size() == 1 ? protocol::writeCoilRequest(address, values[0] != 0)
                                       : protocol::writeCoilsRequest(address, values)));
}

std::vector<uint8_t> Link::reportSlaveId() {
  return protocol::answerData(pduOf(transact(frameOf(protocol::reportSlaveIdRequest()))));
}

void Link::writeRegisters(uint32_t first, const std::vector<uint16_t>& values) {
  const auto address = static_cast<uint16_t>(first);
  sendWrite(frameOf(values.size() == 1 ? protocol::writeRegisterRequest(address, values[0])
                                       : protocol::writeRegistersRequest(address, values)));
}

void Link::maskWriteRegister(uint32_t address, uint16_t andMask, uint16_t orMask) {
  transact(frameOf(protocol::maskWriteRequest(static_cast<uint16_t>(address), andMask, orMask)));
}

rtu::Frame Link::frameOf(std::span<const uint8_t> pdu) {
  if (framing_ == Framing::kRtu) return rtu::frame(static_cast<uint8_t>(slave_), pdu);
  return mbap::frame(++transaction_, static_cast<uint8_t>(slave_), pdu);
}

std::span<const uint8_t> Link::pduOf(std::span<const uint8_t> frame) const {
  return framing_ == Framing::kRtu ? rtu::pduOf(frame) : mbap::pduOf(frame);
}

std::string Link::nodeName() const {
  return (framing_ == Framing::kRtu ? "slave " : "unit ") + std::to_string(slave_);
}

}  // namespace edhost
