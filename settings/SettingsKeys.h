// The port and node key tables: read by the validation hooks, written by the
// default texts and by the conversion of an old project.
#pragma once

#include <cstdint>

#include "modbus/Protocol.h"
#include "settings/SettingsText.h"

namespace settings_text {

// The port keys in the order they are written. Speed is in units of
// 100 bit/s: 2400 to 115200 bit/s.
inline constexpr TSettingKey kPortKeys[] = {
    {u"SIOType", 1, 1, oneOf(1, 2, 4)}, {u"Speed", 4, 192, oneOf(24, 48, 96, 192, 384, 576, 1152)},
    {u"Length", 1, 2, oneOf(1, 2)},     {u"Parity", 1, 2, oneOf(1, 2, 4)},
    {u"Stop", 1, 1, oneOf(1, 2)},       {u"Flow", 1, 1, oneOf(1, 4)},
    {u"Timeout", 3, 3, range(1, 127)},  {u"Retry", 3, 2, range(0, 255)},
    {u"TxWait", 3, 3, range(0, 255)},   {u"DefTxVal", 1, 1, oneOf(0, 1)},
    {u"VCC", 1, 0, oneOf(0, 1)},
};
// The node keys in the order they are written. The request sizes stay within
// the Modbus protocol's limits; the writes are kept below them (800 coils,
// 100 registers). Coil requests go in groups of 16, a single coil write aside.
inline constexpr TSettingKey kNodeKeys[] = {
    {u"Model", 2, 8, range(0, ED_MODEL_LIMIT - 1)},
    {u"SlvAddr", 3, 1,
     range(modbus_protocol::kFirstSlaveAddress, modbus_protocol::kLastSlaveAddress)},
    {u"RdCoil", 4, modbus_protocol::kMaxReadBits, range(16, modbus_protocol::kMaxReadBits, 16)},
    {u"WtCoil", 3, 800, range(1, 800, 16)},
    {u"RdDI", 4, modbus_protocol::kMaxReadBits, range(16, modbus_protocol::kMaxReadBits, 16)},
    {u"RdIR", 3, modbus_protocol::kMaxReadRegisters, range(1, modbus_protocol::kMaxReadRegisters)},
    {u"RdHR", 3, modbus_protocol::kMaxReadRegisters, range(1, modbus_protocol::kMaxReadRegisters)},
    {u"WtHR", 3, 100, range(1, 100)},
    {u"BitWtHR", 1, 1, oneOf(0, 1)},
    {u"IECOdr", 1, 0, oneOf(0)},
    {u"DWOdr", 1, 0, oneOf(0, 1)},
};

// A request size the node keys accept is one the protocol allows.
static_assert(findKey(kNodeKeys, u"WtCoil")->accepted.max <= modbus_protocol::kMaxWriteCoils);
static_assert(findKey(kNodeKeys, u"WtHR")->accepted.max <= modbus_protocol::kMaxWriteRegisters);

// The host allocates what the size hooks report for a default text.
static_assert(defaultTextFitsItsSize(kPortKeys),
              "a port key's default has more digits than its width, or the text outgrows a "
              "16-bit size: widen the row");
static_assert(defaultTextFitsItsSize(kNodeKeys),
              "a node key's default has more digits than its width, or the text outgrows a "
              "16-bit size: widen the row");

}  // namespace settings_text
