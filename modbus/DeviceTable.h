// The four Modbus data areas of a slave, one constant row each, consulted by
// every address operation of the driver.
#pragma once

#include <array>
#include <cstdint>

#include "host/EdTypes.h"

struct TModbusDeviceType {
  uint32_t maxAddress;            // highest item address of the area
  uint16_t deviceCode;            // device code carried by the area's items
  u16char prefix[2];              // prefix digit of the area's address texts, and a NUL
  uint8_t readFunction;           // Modbus read function code
  uint8_t writeSingleFunction;    // Modbus function code writing one element; 0: none
  uint8_t writeMultipleFunction;  // Modbus function code writing several elements; 0: none
  uint8_t nativeUnit;             // unit code of one element (bit or word)
  uint8_t unit;                   // unit code of every item header; the area's own unit
  uint8_t bitAccess;
  uint8_t headerFlag;  // typeFlag of the areas other than holding registers
  uint8_t auxFlag;
  uint8_t systemArea;  // answer of ED_IsSystemDeviceItem
};

// Device codes of the four areas, as their items carry them.
inline constexpr uint16_t kCoilCode = 0x0080;
inline constexpr uint16_t kDiscreteInputCode = 0x0081;
inline constexpr uint16_t kInputRegisterCode = 0x0001;
inline constexpr uint16_t kHoldingRegisterCode = 0x0000;

// Row indexes of the table (deviceType); kNoDeviceType stands for a code of no area.
inline constexpr uint8_t kCoilRow = 0;
inline constexpr uint8_t kDiscreteInputRow = 1;
inline constexpr uint8_t kInputRegisterRow = 2;
inline constexpr uint8_t kHoldingRegisterRow = 3;
inline constexpr uint8_t kNoDeviceType = 4;

// Function codes are those of the Modbus application protocol: read coils 1,
// read discrete inputs 2, read holding registers 3, read input registers 4,
// write single coil 5, write single register 6, write multiple coils 15,
// write multiple registers 16. The bit areas are addressed by 16-bit words
// plus a bit number, hence maxAddress 0x0FFF and unit word for them too.
// No operation of the driver reads the function codes, nativeUnit, bitAccess
// or auxFlag: they describe the area all the same, as the host's table layout
// has them, and a host program on a line may ask them.
// clang-format off
inline constexpr TModbusDeviceType MODBUS_DeviceTable[4] = {
    {.maxAddress = 0x0FFF, .deviceCode = kCoilCode, .prefix = u"0",
     .readFunction = 1, .writeSingleFunction = 5, .writeMultipleFunction = 15,
     .nativeUnit = ED_UNIT_BIT, .unit = ED_UNIT_WORD, .bitAccess = 1,
     .headerFlag = 1, .auxFlag = 0, .systemArea = 0},
    {.maxAddress = 0x0FFF, .deviceCode = kDiscreteInputCode, .prefix = u"1",
     .readFunction = 2, .writeSingleFunction = 0, .writeMultipleFunction = 0,
     .nativeUnit = ED_UNIT_BIT, .unit = ED_UNIT_WORD, .bitAccess = 1,
     .headerFlag = 0, .auxFlag = 0, .systemArea = 0},
    {.maxAddress = 0xFFFF, .deviceCode = kInputRegisterCode, .prefix = u"3",
     .readFunction = 4, .writeSingleFunction = 0, .writeMultipleFunction = 0,
     .nativeUnit = ED_UNIT_WORD, .unit = ED_UNIT_WORD, .bitAccess = 1,
     .headerFlag = 0, .auxFlag = 0, .systemArea = 0},
    {.maxAddress = 0xFFFF, .deviceCode = kHoldingRegisterCode, .prefix = u"4",
     .readFunction = 3, .writeSingleFunction = 6, .writeMultipleFunction = 16,
     .nativeUnit = ED_UNIT_WORD, .unit = ED_UNIT_WORD, .bitAccess = 1,
     .headerFlag = 0, .auxFlag = 1, .systemArea = 1},
};
// clang-format on

// The coils and discrete inputs hold bits; their texts count elements.
inline constexpr bool isBitArea(uint8_t deviceType) {
  return deviceType == kCoilRow || deviceType == kDiscreteInputRow;
}

// Bits of one value of an access unit: a bit, a word of 16, a double word of
// two words, a quad word of four; 0 for the area's own unit (the row's unit
// stands for it), for the byte unit (no item is counted in bytes) and for
// codes beyond the vocabulary.
constexpr uint8_t unitBits(uint8_t unit) {
  switch (unit) {
    case ED_UNIT_BIT:
      return 1;
    case ED_UNIT_WORD:
      return 16;
    case ED_UNIT_DWORD:
      return 32;
    case ED_UNIT_QWORD:
      return 64;
    default:
      return 0;
  }
}

// Element numbers run from 1 to this in every area: bits in the coils and
// discrete inputs, words in the registers.
inline constexpr uint32_t kElementsPerArea = 65536;
static_assert([] {
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const uint32_t words = MODBUS_DeviceTable[deviceType].maxAddress + 1;
    const uint32_t bitsPerElement = isBitArea(deviceType) ? 1 : unitBits(ED_UNIT_WORD);
    if (words * unitBits(ED_UNIT_WORD) != kElementsPerArea * bitsPerElement) return false;
  }
  return true;
}());

// The areas' device codes differ only in bits 0 and 7, so those two bits pick
// the row in one lookup and a code with any other bit set is of no area.
inline constexpr uint16_t kDeviceCodeBits = 0x0081;

constexpr uint8_t deviceCodeSlot(uint16_t deviceCode) {
  return static_cast<uint8_t>(((deviceCode >> 6) | deviceCode) & 0x3);
}

inline constexpr std::array<uint8_t, 4> kDeviceTypeOfSlot = [] {
  std::array<uint8_t, 4> types{kNoDeviceType, kNoDeviceType, kNoDeviceType, kNoDeviceType};
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const uint16_t code = MODBUS_DeviceTable[deviceType].deviceCode;
    if ((code & ~kDeviceCodeBits) != 0) throw "a device code outside bits 0 and 7";
    if (types[deviceCodeSlot(code)] != kNoDeviceType) throw "two areas share a slot";
    types[deviceCodeSlot(code)] = deviceType;
  }
  return types;
}();

// The row of a device code, kNoDeviceType for a code of no area.
constexpr uint8_t deviceTypeOf(uint16_t deviceCode) {
  if ((deviceCode & ~kDeviceCodeBits) != 0) return kNoDeviceType;
  return kDeviceTypeOfSlot[deviceCodeSlot(deviceCode)];
}

// model bit 2 marks every header, bit 3 the holding registers' typeFlag; the
// shifts move them onto the header's modelFlag and typeFlag.
inline constexpr uint16_t kModelFlagBit = 0x4;
inline constexpr uint16_t kModelTypeBit = 0x8;
inline constexpr int kModelFlagShift = 9;
inline constexpr int kModelTypeShift = 3;
static_assert(kModelFlagBit << kModelFlagShift == TdaAT_Header::kModelFlag);
static_assert(kModelTypeBit << kModelTypeShift == TdaAT_Header::kTypeFlag);

// An area's header bits before the model's: its unit, its typeFlag where the
// row gives it, and which typeFlag the model's bit 3 sets (the holding
// registers' only). Composing a header is then a few masks, whatever the area.
struct THeaderBits {
  uint16_t fixed;
  uint16_t typeFlagFromModel;
};

inline constexpr std::array<THeaderBits, kNoDeviceType> kHeaderBits = [] {
  std::array<THeaderBits, kNoDeviceType> bits{};
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const TModbusDeviceType& row = MODBUS_DeviceTable[deviceType];
    TdaAT_Header header{0};
    header.SetUnit(row.unit);
    if (deviceType == kHoldingRegisterRow) {
      bits[deviceType].typeFlagFromModel = TdaAT_Header::kTypeFlag;
    } else {
      header.SetTypeFlag(row.headerFlag != 0);
    }
    bits[deviceType].fixed = header.value;
  }
  return bits;
}();

// An area's header under a model, with a bit number.
constexpr TdaAT_Header composeHeader(const THeaderBits& bits, uint16_t model, uint8_t bitNo) {
  TdaAT_Header header{bits.fixed};
  header.value |= static_cast<uint16_t>(((model & kModelFlagBit) << kModelFlagShift) |
                                        ((model << kModelTypeShift) & bits.typeFlagFromModel));
  header.SetBitNo(bitNo);
  return header;
}
