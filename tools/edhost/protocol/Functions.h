// The Modbus functions edhost speaks, one row a function code. What every part
// of edhost asks of a function is read from its row: the master's requests and
// its verdict on an answer, the slave's framing and answers, the planner's byte
// costs, the scan's probes. A new function is a row and its builder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "modbus/DeviceTable.h"
#include "modbus/Protocol.h"
#include "tools/edhost/protocol/Areas.h"

namespace edhost::protocol {

// What a function does; the fields of its request and answer follow from it.
enum class Action : uint8_t {
  kRead,           // address, count; answer: byte count, the elements
  kWriteSingle,    // address, value; answer: the request itself
  kWriteMultiple,  // address, count, byte count, the elements; answer: address, count
  kReport,         // nothing; answer: byte count, the device's report
  kMaskWrite,      // address, AND mask, OR mask; answer: the request itself
  kReadWrite,      // read address, read count, write address, write count, byte count, the
                   // registers written; answer: byte count, the registers read
};

// A PDU's length from its first bytes: `head` bytes, the function code
// included; when `counted`, the last of them counts the data bytes after it.
struct Layout {
  uint8_t head;
  bool counted;
};

struct FunctionRow {
  uint8_t code;
  const char* name;  // as the protocol names it: "read holding registers"
  Action action;
  bool hasArea;   // FC17 touches no area
  WireArea area;  // the area it reads or writes
  Layout request;
  Layout answer;
  // The most elements one request may carry: read, or written (Modbus Application Protocol
  // V1.1b3, section 6); FC23's read count here, its write count in maxWriteCount.
  uint16_t maxCount;
  uint16_t maxWriteCount;
};

constexpr bool writes(const FunctionRow& row) {
  return row.action != Action::kRead && row.action != Action::kReport;
}

// FC23 writes at most 121 registers (section 6.17): its request carries a read too.
inline constexpr uint16_t kMaxReadWriteRegisters = 121;

namespace functions_internal {

constexpr uint16_t limit(int32_t count) { return static_cast<uint16_t>(count); }

constexpr WireArea kAreaOfRow[] = {WireArea::kCoil, WireArea::kDiscreteInput,
                                   WireArea::kInputRegister, WireArea::kHoldingRegister};

// An area's function codes are the module's device table's.
constexpr uint8_t readOf(uint8_t row) { return MODBUS_DeviceTable[row].readFunction; }
constexpr uint8_t singleOf(uint8_t row) { return MODBUS_DeviceTable[row].writeSingleFunction; }
constexpr uint8_t multipleOf(uint8_t row) { return MODBUS_DeviceTable[row].writeMultipleFunction; }

constexpr Layout kAddressCount{5, false};  // function, address, count (or value)
constexpr Layout kCountedData{2, true};    // function, byte count, data

constexpr FunctionRow read(uint8_t row, const char* name) {
  return {
      readOf(row),
      name,
      Action::kRead,
      true,
      kAreaOfRow[row],
      kAddressCount,
      kCountedData,
      limit(::isBitArea(row) ? modbus_protocol::kMaxReadBits : modbus_protocol::kMaxReadRegisters),
      0};
}

constexpr FunctionRow writeSingle(uint8_t row, const char* name) {
  return {singleOf(row),
          name,
          Action::kWriteSingle,
          true,
          kAreaOfRow[row],
          kAddressCount,
          kAddressCount,
          1,
          0};
}

constexpr FunctionRow writeMultiple(uint8_t row, const char* name) {
  return {multipleOf(row),
          name,
          Action::kWriteMultiple,
          true,
          kAreaOfRow[row],
          {6, true},  // function, address, count, byte count, data
          kAddressCount,
          limit(::isBitArea(row) ? modbus_protocol::kMaxWriteCoils
                                 : modbus_protocol::kMaxWriteRegisters),
          0};
}

}  // namespace functions_internal

// clang-format off
inline constexpr FunctionRow kFunctions[] = {
    functions_internal::read(kCoilRow, "read coils"),
    functions_internal::read(kDiscreteInputRow, "read discrete inputs"),
    functions_internal::read(kHoldingRegisterRow, "read holding registers"),
    functions_internal::read(kInputRegisterRow, "read input registers"),
    functions_internal::writeSingle(kCoilRow, "write single coil"),
    functions_internal::writeSingle(kHoldingRegisterRow, "write single register"),
    functions_internal::writeMultiple(kCoilRow, "write multiple coils"),
    functions_internal::writeMultiple(kHoldingRegisterRow, "write multiple registers"),
    {17, "report slave ID", Action::kReport, false, WireArea::kHoldingRegister,
     {1, false}, {2, true}, 0, 0},
    // function, address, AND mask, OR mask; the answer echoes them.
    {22, "mask write register", Action::kMaskWrite, true, WireArea::kHoldingRegister,
     {7, false}, {7, false}, 1, 0},
    // function, read address, read count, write address, write count, byte count, data.
    {23, "read/write multiple registers", Action::kReadWrite, true, WireArea::kHoldingRegister,
     {10, true}, {2, true}, functions_internal::limit(modbus_protocol::kMaxReadRegisters),
     kMaxReadWriteRegisters},
};
// clang-format on

// The functions' codes, as the code names them.
inline constexpr uint8_t kReadCoils = 1;
inline constexpr uint8_t kReadDiscreteInputs = 2;
inline constexpr uint8_t kReadHoldingRegisters = 3;
inline constexpr uint8_t kReadInputRegisters = 4;
inline constexpr uint8_t kWriteSingleCoil = 5;
inline constexpr uint8_t kWriteSingleRegister = 6;
inline constexpr uint8_t kWriteMultipleCoils = 15;
inline constexpr uint8_t kWriteMultipleRegisters = 16;
inline constexpr uint8_t kReportSlaveId = 17;
inline constexpr uint8_t kMaskWriteRegister = 22;
inline constexpr uint8_t kReadWriteRegisters = 23;

// The row of a function code; nullptr for a code edhost does not know.
constexpr const FunctionRow* functionRow(uint8_t code) {
  for (const FunctionRow& row : kFunctions) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The function of `action` on `area`; 0 when the area has none (the read-only areas' writes).
constexpr uint8_t functionOf(Action action, WireArea area) {
  for (const FunctionRow& row : kFunctions) {
    if (row.action == action && row.hasArea && row.area == area) return row.code;
  }
  return 0;
}

static_assert(functionRow(kReadHoldingRegisters)->area == WireArea::kHoldingRegister);
static_assert(functionOf(Action::kRead, WireArea::kInputRegister) == kReadInputRegisters);
static_assert(functionOf(Action::kWriteMultiple, WireArea::kCoil) == kWriteMultipleCoils);
static_assert(functionOf(Action::kWriteSingle, WireArea::kDiscreteInput) == 0);
static_assert(functionRow(0) == nullptr, "a read-only area's missing write is no row");

// A function as messages name it: "FC03".
std::string functionName(uint8_t code);
// "FC22 (mask write register)"; the code alone for one edhost does not know.
std::string functionTitle(uint8_t code);

}  // namespace edhost::protocol
