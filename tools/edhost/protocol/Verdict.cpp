// An answer PDU judged field by field against its request.
#include "tools/edhost/protocol/Verdict.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tools/edhost/protocol/Pdu.h"

namespace edhost::protocol {
namespace {

std::string bytesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// A field an answer echoes from its request, by its place in the PDU.
struct EchoField {
  // Counted from the function code at 0, and the same in request and answer.
  std::size_t at;
  const char* name;
};
constexpr EchoField kSingleEcho[] = {{1, "address"}, {3, "value"}};
constexpr EchoField kMultipleEcho[] = {{1, "address"}, {3, "count"}};
constexpr EchoField kMaskEcho[] = {{1, "address"}, {3, "AND mask"}, {5, "OR mask"}};

// The spans point at the constant tables above, so they stay valid after the return. Actions with
// no echoed fields get an empty span, which checkEcho passes.
std::span<const EchoField> echoedFields(Action action) {
  switch (action) {
    case Action::kWriteSingle:
      return kSingleEcho;
    case Action::kWriteMultiple:
      return kMultipleEcho;
    case Action::kMaskWrite:
      return kMaskEcho;
    default:
      return {};
  }
}

Check checkEcho(std::span<const EchoField> fields, std::span<const uint8_t> request,
                std::span<const uint8_t> answer) {
  for (const EchoField& field : fields) {
    const uint16_t sent = field16(request, field.at);
    const uint16_t came = field16(answer, field.at);
    // The first field that differs decides, in table order, so a wrong address is reported ahead
    // of a wrong value.
    if (sent != came) {
      return fault(Verdict::kWrongEcho, "answered with an echo of " + std::string(field.name) +
                                            " " + std::to_string(came) + " where the request had " +
                                            std::to_string(sent));
    }
  }
  return {};
}

// A write whose answer is its own request (FC05, FC06, FC22).
bool answeredByEcho(std::span<const uint8_t> requestPdu) {
  const FunctionRow* row = functionRow(requestPdu[0]);
  return row != nullptr &&
         (row->action == Action::kWriteSingle || row->action == Action::kMaskWrite);
}

// `came` is the byte count the answer states.
Check checkByteCount(std::size_t came, std::size_t due) {
  if (came == due) return {};
  return fault(Verdict::kWrongLength, "answered with " + bytesText(came) +
                                          " of data where the request asked for " +
                                          std::to_string(due));
}

}  // namespace

Check fault(Verdict verdict, std::string why, uint8_t code) {
  return {verdict, code, std::move(why)};
}

// Both PDUs must be non-empty, and an exception answer must have its second byte.
Check checkAnswerPdu(std::span<const uint8_t> request, std::span<const uint8_t> answer) {
  const uint8_t function = request[0];
  // Tested before the plain comparison, because 0x83 in answer to function 3 would otherwise pass
  // for another function.
  if (answer[0] == (function | kExceptionFlag)) {
    return fault(Verdict::kException, exceptionName(answer[1]), answer[1]);
  }
  if (answer[0] != function) {
    return fault(Verdict::kOtherFunction,
                 "answered with another function code, " + functionName(answer[0]), answer[0]);
  }
  const RequestFields asked = requestFields(request);
  // A request that cannot be read is the caller's error, so it throws and is not turned into a
  // verdict on the slave.
  if (!asked.whole) throw std::invalid_argument("no request edhost builds");
  switch (asked.row->action) {
    case Action::kRead:
      // Ten coils are due 2 bytes, ten registers 20.
      return checkByteCount(answer[1], dataBytes(holdsBits(asked.row->area), asked.count));
    case Action::kReadWrite:
      // Just the registers read are due; the answer does not confirm the written ones.
      return checkByteCount(answer[1], dataBytes(false, asked.count));
    case Action::kReport:
      // FC17's request sets no length: any report of the protocol's form is the answer.
      if (answer[1] == 0) return fault(Verdict::kWrongLength, "answered with no data at all");
      return {};
    default:
      return checkEcho(echoedFields(asked.row->action), request, answer);
  }
}

Check unlessEcho(Check judged, std::span<const uint8_t> requestFrame,
                 std::span<const uint8_t> requestPdu, std::span<const uint8_t> answerFrame) {
  // An echoed read first fails as a frame: the high byte of its address is taken for the byte
  // count, so address 0 gives a 5-byte frame where 8 bytes came. The comparison with the request
  // turns that wrong length into kEcho. Writes answered by their own request keep their verdict,
  // since equal bytes prove nothing there.
  if (!answered(judged.verdict) && judged.verdict != Verdict::kNoAnswer &&
      !answeredByEcho(requestPdu) && std::ranges::equal(requestFrame, answerFrame)) {
    return fault(Verdict::kEcho, "sent back an echo of the request");
  }
  return judged;
}

}  // namespace edhost::protocol
