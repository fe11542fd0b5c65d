// A simulated slave's answers, checked as the protocol orders it: the
// function, then the quantity (exception 3), then the addresses (exception 2).
#include "tools/edhost/serve/Answer.h"

#include <algorithm>

#include "modbus/Protocol.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"

namespace edhost::serve {
namespace {

// Addresses are 16 bits wide, so this is one past the last address, 65535, and a range may end
// exactly here.
constexpr uint32_t kAreaElements = 65536;
constexpr uint16_t kCoilOn = 0xFF00;

// The area a function reads or writes, and the most elements one request may carry.
struct Access {
  // Null marks a function that no area serves; answerRequest refuses it before anything
  // dereferences the pointer.
  const WireAreaInfo* area = nullptr;
  uint32_t most = 0;
  bool write = false;
};

// The function code alone picks the area, the direction and the limit; a single write is limited
// to one element.
Access accessOf(uint8_t function) {
  for (const WireAreaInfo& info : wireAreas()) {
    if (function == info.readFunction) {
      return {&info,
              static_cast<uint32_t>(info.bits ? modbus_protocol::kMaxReadBits
                                              : modbus_protocol::kMaxReadRegisters),
              false};
    }
    if (function == info.writeSingle) return {&info, 1, true};
    if (function == info.writeMultiple) {
      return {&info,
              static_cast<uint32_t>(info.bits ? modbus_protocol::kMaxWriteCoils
                                              : modbus_protocol::kMaxWriteRegisters),
              true};
    }
  }
  return {};
}

bool isSingle(uint8_t function) {
  return function == rtu::kWriteSingleCoil || function == rtu::kWriteSingleRegister;
}

// The byte count a FC15 or FC16 request must carry for its count.
std::size_t dataBytes(const WireAreaInfo& area, uint32_t count) {
  // Coils are packed eight to a byte and rounded up: 10 coils take (10 + 7) / 8 = 2 bytes, 10
  // registers take 20.
  return area.bits ? (count + 7) / 8 : 2 * count;
}

// Needs reply.function set beforehand, since the exception frame is built from it. Address, count
// and tags already in the reply are kept.
void refuse(Reply& reply, uint8_t slave, uint8_t code) {
  reply.exception = code;
  reply.answer = rtu::exceptionName(code);
  reply.frame = rtu::exceptionAnswer(slave, reply.function, code);
}

// Exception 3 for a quantity outside the protocol's range or a value a coil cannot take.
bool quantityFits(const Access& access, std::span<const uint8_t> request, uint32_t count) {
  // A single write arrives here with count 1, so only its value can still fail.
  if (count == 0 || count > access.most) return false;
  if (request[1] == rtu::kWriteSingleCoil) {
    const uint16_t value = rtu::field16(request, 4);
    return value == 0 || value == kCoilOn;
  }
  // Byte 6 follows the 16-bit address and quantity and states the data length; it must agree with
  // the quantity. The request must therefore be a whole frame by now.
  if (access.write && !isSingle(request[1])) {
    return request[6] == dataBytes(*access.area, count);
  }
  return true;
}

// Must run after the address range check, or the 16-bit cast would wrap to the area's start. It
// only ever raises unnamed, so the caller starts it at false.
void collectTags(const ServedSlave& slave, const Access& access, Reply& reply, bool& unnamed) {
  const auto& names = slave.names[static_cast<std::size_t>(access.area->area)];
  for (uint32_t k = 0; k < reply.count; ++k) {
    const auto found = names.find(static_cast<uint16_t>(reply.address + k));
    if (found == names.end()) {
      unnamed = true;
      continue;
    }
    for (const std::string& name : found->second) {
      // A name found at several addresses of the range is listed once, in the order first met.
      if (std::find(reply.tags.begin(), reply.tags.end(), name) == reply.tags.end()) {
        reply.tags.push_back(name);
      }
    }
  }
}

std::string elements(const WireAreaInfo& area, uint32_t count) {
  return std::to_string(count) + " " + (count == 1 ? area.name : area.plural);
}

void read(const ServedSlave& slave, const Store& store, const Access& access, Reply& reply) {
  const auto id = static_cast<uint8_t>(slave.address);
  std::vector<uint16_t> values(reply.count);
  for (uint32_t k = 0; k < reply.count; ++k) {
    values[k] =
        store.get(slave.address, access.area->area, static_cast<uint16_t>(reply.address + k));
  }
  reply.answer = elements(*access.area, reply.count);
  if (access.area->bits) {
    // The store holds 16-bit values for both kinds of area; bits are narrowed to one byte per
    // element before the frame is built.
    const std::vector<uint8_t> bits(values.begin(), values.end());
    reply.frame = rtu::bitsAnswer(id, reply.function, bits);
  } else {
    reply.frame = rtu::registersAnswer(id, reply.function, values);
  }
}

void write(const ServedSlave& slave, Store& store, const Access& access,
           std::span<const uint8_t> request, Reply& reply) {
  std::vector<uint16_t> values;
  if (isSingle(reply.function)) {
    const uint16_t value = rtu::field16(request, 4);
    // A coil's on value, 0xFF00, is stored as 1 and its off value as 0, the same form a multiple
    // write stores; a register keeps the value as sent.
    values.push_back(access.area->bits ? uint16_t{value == kCoilOn} : value);
  } else if (access.area->bits) {
    const std::vector<uint8_t> bits = rtu::requestBits(request, static_cast<uint16_t>(reply.count));
    values.assign(bits.begin(), bits.end());
  } else {
    values = rtu::requestRegisters(request, static_cast<uint16_t>(reply.count));
  }
  // All checks have passed before the first element is stored, so a refused request changes
  // nothing.
  for (uint32_t k = 0; k < reply.count; ++k) {
    store.set(slave.address, access.area->area, static_cast<uint16_t>(reply.address + k),
              values[k]);
  }
  reply.answer = "wrote " + elements(*access.area, reply.count);
  reply.frame = rtu::writeAnswer(request);
}

}  // namespace

Reply answerRequest(const ServedSlave& slave, Store& store, std::span<const uint8_t> request,
                    bool strictMap) {
  const auto id = static_cast<uint8_t>(slave.address);
  Reply reply;
  // Set first because every later path, refusals included, builds its answer from it.
  reply.function = request[1];
  // This request has no address or quantity, so it is answered before those fields are read,
  // whatever strictMap says.
  if (reply.function == rtu::kReportSlaveId) {
    reply.answer = "report \"" + slave.report + "\"";
    reply.frame = rtu::reportAnswer(id, slave.report);
    return reply;
  }
  const Access access = accessOf(reply.function);
  if (access.area == nullptr) {
    refuse(reply, id, rtu::kIllegalFunction);
    return reply;
  }
  reply.address = rtu::field16(request, 2);
  // In a single write, bytes 4 and 5 hold the value rather than a quantity, so the count is fixed
  // at 1.
  reply.count = isSingle(reply.function) ? 1 : rtu::field16(request, 4);
  if (!quantityFits(access, request, reply.count)) {
    refuse(reply, id, rtu::kIllegalDataValue);
    return reply;
  }
  // Address 65535 with count 1 gives 65536 and passes; with count 2 it gives 65537 and is refused.
  if (reply.address + reply.count > kAreaElements) {
    refuse(reply, id, rtu::kIllegalDataAddress);
    return reply;
  }
  bool unnamed = false;
  // Tags are gathered before the strict check, so a refusal for an unnamed address still carries
  // the names that were found. Without strictMap, unnamed addresses are served like the others.
  collectTags(slave, access, reply, unnamed);
  if (strictMap && unnamed) {
    refuse(reply, id, rtu::kIllegalDataAddress);
    return reply;
  }
  if (access.write) {
    write(slave, store, access, request, reply);
  } else {
    read(slave, store, access, reply);
  }
  return reply;
}

}  // namespace edhost::serve
