// A simulated slave's answers, from the function's row: the quantity its row
// allows, the area it names, and its action on the store.
#include "tools/edhost/serve/Answer.h"

#include <algorithm>

#include "tools/edhost/protocol/Rtu.h"

namespace edhost::serve {
namespace {

using protocol::Action;
using protocol::FunctionRow;
using protocol::RequestFields;

// reply.function has to be set before this call, as the exception PDU is built from it. The other
// fields keep what was filled in so far.
void refuse(Reply& reply, uint8_t code) {
  reply.exception = code;
  reply.answer = protocol::exceptionName(code);
  reply.pdu = protocol::exceptionAnswer(reply.function, code);
}

// A quantity of 0 is refused as well as one above the limit.
bool countWithin(uint32_t count, uint32_t most) { return count != 0 && count <= most; }

// Exception 3: a quantity outside the row's range, a byte count that does not carry it, or a
// value a coil cannot take.
bool quantityFits(const FunctionRow& row, const RequestFields& fields) {
  const bool bits = holdsBits(row.area);
  switch (row.action) {
    case Action::kRead:
      return countWithin(fields.count, row.maxCount);
    case Action::kWriteSingle:
      // A coil takes 0 or 0xFF00 and nothing else; a register takes any value.
      return !bits || fields.value == 0 || fields.value == protocol::kCoilOn;
    case Action::kWriteMultiple:
      // Ten coils must come with a byte count of 2, ten registers with 20. The match also
      // guarantees that the unpacking in written() finds enough data and does not throw.
      return countWithin(fields.count, row.maxCount) &&
             fields.byteCount == protocol::dataBytes(bits, fields.count);
    case Action::kReadWrite:
      return countWithin(fields.count, row.maxCount) &&
             countWithin(fields.writeCount, row.maxWriteCount) &&
             fields.byteCount == protocol::dataBytes(false, fields.writeCount);
    case Action::kMaskWrite:
    case Action::kReport:
      return true;
  }
  return false;
}

// Added in 32 bits, so address 65535 with a count of 2 gives 65537 and does not wrap round to 1.
bool withinArea(uint32_t address, uint32_t count) { return address + count <= kAreaElements; }

// The tags that name the elements, each once; `unnamed` when an element has none.
void collectTags(const ServedSlave& slave, WireArea area, uint32_t first, uint32_t count,
                 Reply& reply, bool& unnamed) {
  const auto& names = slave.names[static_cast<std::size_t>(area)];
  for (uint32_t k = 0; k < count; ++k) {
    const auto found = names.find(static_cast<uint16_t>(first + k));
    if (found == names.end()) {
      // The search goes on past a gap, so the tags of the remaining elements are still collected.
      // The flag is never cleared here, which lets one flag cover both ranges of a read/write.
      unnamed = true;
      continue;
    }
    for (const std::string& name : found->second) {
      // One tag may name several elements, and the two ranges of a read/write may overlap. The
      // list keeps the order in which names were first met.
      if (std::find(reply.tags.begin(), reply.tags.end(), name) == reply.tags.end()) {
        reply.tags.push_back(name);
      }
    }
  }
}

std::string elements(WireArea area, uint32_t count) {
  return std::to_string(count) + " " + (count == 1 ? areaNames(area).one : areaNames(area).many);
}

// The range must have passed withinArea first, because the cast to 16 bits would wrap an address
// past the end.
std::vector<uint16_t> stored(const Store& store, int slave, WireArea area, uint32_t first,
                             uint32_t count) {
  std::vector<uint16_t> values(count);
  for (uint32_t k = 0; k < count; ++k) {
    values[k] = store.get(slave, area, static_cast<uint16_t>(first + k));
  }
  return values;
}

void put(Store& store, int slave, WireArea area, uint32_t first,
         const std::vector<uint16_t>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    store.set(slave, area, static_cast<uint16_t>(first + k), values[k]);
  }
}

// The values a write carries, one an element (bits as 0 or 1).
std::vector<uint16_t> written(const FunctionRow& row, const RequestFields& fields,
                              uint16_t current) {
  switch (row.action) {
    case Action::kWriteSingle:
      // A coil is stored as 1 or 0, not as the 0xFF00 it has on the wire.
      return {holdsBits(row.area) ? uint16_t{fields.value == protocol::kCoilOn} : fields.value};
    // With current 0x00FF, AND mask 0x0F0F and OR mask 0x3030, the kept part is 0x000F, the OR
    // part 0x3030 and the result 0x303F.
    case Action::kMaskWrite:
      return {
          static_cast<uint16_t>((current & fields.andMask) | (fields.orMask & ~fields.andMask))};
    default:
      break;
  }
  if (holdsBits(row.area)) {
    const std::vector<uint8_t> bits = protocol::unpackBits(fields.data, fields.writeCount);
    return {bits.begin(), bits.end()};
  }
  return protocol::unpackRegisters(fields.data, fields.writeCount);
}

void answerRead(const Store& store, int slave, const FunctionRow& row, Reply& reply) {
  // Reads the range in reply.address and reply.count, which answerRequest has set to the read
  // side.
  const std::vector<uint16_t> values = stored(store, slave, row.area, reply.address, reply.count);
  if (holdsBits(row.area)) {
    const std::vector<uint8_t> bits(values.begin(), values.end());
    reply.pdu = protocol::bitsAnswer(reply.function, bits);
  } else {
    reply.pdu = protocol::registersAnswer(reply.function, values);
  }
}

}  // namespace

// Checks run in a fixed order: function, quantity, address range, then tags. Every refusal comes
// before the first write, so a refused request leaves the store as it was.
Reply answerRequest(const ServedSlave& slave, Store& store, std::span<const uint8_t> request,
                    bool strictMap) {
  Reply reply;
  reply.function = request.empty() ? 0 : request[0];
  const RequestFields fields = protocol::requestFields(request);
  reply.row = fields.row;
  // An unknown function and a PDU of the wrong length both end here, with exception 1.
  if (!fields.whole) {
    refuse(reply, protocol::kIllegalFunction);
    return reply;
  }
  const FunctionRow& row = *fields.row;
  // A report has no address or count, so it is answered before those fields are used. reply.answer
  // quotes the full report even where reportAnswer cuts it.
  if (row.action == Action::kReport) {
    reply.answer = "report \"" + slave.report + "\"";
    reply.pdu = protocol::reportAnswer(static_cast<uint8_t>(slave.address), true, slave.report);
    return reply;
  }
  const bool reads = row.action == Action::kRead || row.action == Action::kReadWrite;
  const bool changes = protocol::writes(row);
  // For a read/write, address and count describe the read, and the write has its own pair below.
  reply.address = reads ? fields.address : fields.writeAddress;
  reply.count = reads ? fields.count : fields.writeCount;
  reply.writeAddress = fields.writeAddress;
  reply.writeCount = fields.writeCount;
  reply.andMask = fields.andMask;
  reply.orMask = fields.orMask;
  // Comes before the range check, which a count of 0 would pass.
  if (!quantityFits(row, fields)) {
    refuse(reply, protocol::kIllegalDataValue);
    return reply;
  }
  if ((reads && !withinArea(fields.address, fields.count)) ||
      (changes && !withinArea(fields.writeAddress, fields.writeCount))) {
    refuse(reply, protocol::kIllegalDataAddress);
    return reply;
  }
  bool unnamed = false;
  // The tags of the written range come first, in the same order as the work on the store.
  if (changes) collectTags(slave, row.area, fields.writeAddress, fields.writeCount, reply, unnamed);
  if (reads) collectTags(slave, row.area, fields.address, fields.count, reply, unnamed);
  // One element without a tag in either range refuses the whole request. Without strictMap such
  // elements are served like the others.
  if (strictMap && unnamed) {
    refuse(reply, protocol::kIllegalDataAddress);
    return reply;
  }
  // FC23 writes before it reads (Modbus Application Protocol V1.1b3, 6.17).
  if (changes) {
    // Only a mask write uses the current value, and it has one element, so reading the first
    // address is enough.
    const uint16_t current =
        store.get(slave.address, row.area, static_cast<uint16_t>(fields.writeAddress));
    put(store, slave.address, row.area, fields.writeAddress, written(row, fields, current));
    reply.answer = "wrote " + elements(row.area, fields.writeCount);
  }
  if (!reads) {
    reply.pdu = protocol::writeAnswer(request);
    return reply;
  }
  // Runs after the write, so where the two ranges of a read/write overlap, the answer holds the
  // new values.
  answerRead(store, slave.address, row, reply);
  const std::string read = elements(row.area, fields.count);
  reply.answer = reply.answer.empty() ? read : reply.answer + ", read " + read;
  return reply;
}

Reply takeBroadcast(std::span<const ServedSlave> slaves, Store& store,
                    std::span<const uint8_t> request, bool strictMap) {
  Reply reply;
  // Each slave carries out the request on its own part of the store. The reply returned is the
  // last slave's, or a default one when there are no slaves.
  for (const ServedSlave& slave : slaves) reply = answerRequest(slave, store, request, strictMap);
  return reply;
}

std::string frameFault(std::span<const uint8_t> frame) {
  namespace rtu = protocol::rtu;
  // Address, function code and CRC: FC17's request, the shortest there is.
  constexpr std::size_t kShortestRequest = 4;
  if (frame.size() < kShortestRequest) return "a frame cut short";
  // Checked before the header is used, so a damaged function code or byte count is reported as a
  // bad CRC and not as a wrong length.
  if (!rtu::crcIntact(frame)) return "a bad CRC";
  const std::size_t length = rtu::requestLength(frame);
  if (length == 0) return "a frame cut short";
  // An unknown function has no length to compare, so its frame passes here and answerRequest
  // refuses it with exception 1.
  if (length != protocol::kUnknownLength && frame.size() != length) {
    return "a frame of " + std::to_string(frame.size()) + " bytes where its header gives " +
           std::to_string(length);
  }
  return "";
}

Taken takeFrame(std::span<const ServedSlave> slaves, Store& store, std::span<const uint8_t> frame,
                bool strictMap) {
  Taken taken;
  taken.unanswered = frameFault(frame);
  // A faulty frame stops here, before a slave is looked up or the store is touched.
  if (!taken.unanswered.empty()) return taken;
  taken.slave = frame[0];
  const std::span<const uint8_t> pdu = protocol::rtu::pduOf(frame);
  // Decided before the lookup, so address 0 goes to all the slaves and is never matched against a
  // single one.
  if (taken.slave == protocol::rtu::kBroadcast) {
    taken.reply = takeBroadcast(slaves, store, pdu, strictMap);
    return taken;
  }
  for (const ServedSlave& slave : slaves) {
    // The first slave with the address takes the request, and the search ends there.
    if (slave.address != taken.slave) continue;
    taken.reply = answerRequest(slave, store, pdu, strictMap);
    return taken;
  }
  taken.unanswered =
      "a request for slave " + std::to_string(taken.slave) + ", which is not served here";
  return taken;
}

}  // namespace edhost::serve
