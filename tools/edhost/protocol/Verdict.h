// The verdict on what came back for a request: an answer is taken only when
// every field of it belongs to the request. Framing first (the framing's own
// header and check), then the PDU judged field by field against the request's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace edhost::protocol {

enum class Verdict : uint8_t {
  kAnswer,            // all of it belongs to the request
  kException,         // the slave refused the request, with `code`
  kNoAnswer,          // nothing within the time-out
  kBadCrc,            // a frame whose check does not match
  kForeignSlave,      // a whole frame from another slave address
  kOtherFunction,     // a whole frame for another function code edhost knows
  kUnknownFunction,   // a whole frame for a function code edhost does not know
  kWrongLength,       // cut short, bytes behind the frame, or a byte count that does not fit
  kEcho,              // the request itself came back
  kWrongEcho,         // a write's answer that echoes another address, value, count or mask
  kBadHeader,         // Modbus TCP: a header of another protocol, or a length that holds no PDU
  kOtherTransaction,  // Modbus TCP: an answer to another transaction, dropped and never taken
  kConnectionLost,    // TCP: the connection refused, reset or closed before an answer was whole
};

struct Check {
  Verdict verdict = Verdict::kAnswer;
  uint8_t code = 0;  // the exception code, or the other slave or function
  std::string why;   // plain words that follow the slave: "answered with a bad CRC"
};

Check fault(Verdict verdict, std::string why, uint8_t code = 0);

// The verdict on a whole answer PDU (its length is answerPduLength's) for a request PDU.
Check checkAnswerPdu(std::span<const uint8_t> request, std::span<const uint8_t> answer);

// `judged`, the verdict on the bytes that came back as a frame, or an echo's when they are the
// request's own frame and no answer. A genuine answer may look like its request (a write of one
// element is answered by its echo), so only bytes that are no answer are an echo.
Check unlessEcho(Check judged, std::span<const uint8_t> requestFrame,
                 std::span<const uint8_t> requestPdu, std::span<const uint8_t> answerFrame);

// True for the verdicts that are the slave's answer, taken or refused: not to be retried.
constexpr bool answered(Verdict verdict) {
  return verdict == Verdict::kAnswer || verdict == Verdict::kException;
}

}  // namespace edhost::protocol
