// Device item to address text, the default address texts, and the bare item
// number that the device map shows.
#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

using modbus_internal::areaRow;
using modbus_internal::kBitsPerWord;
using modbus_internal::kHighestBitNo;

namespace {

// A bare item number of any 32-bit address (at most 11 digits) and its NUL.
constexpr std::size_t kItemNumberSize = 16;

constexpr uint8_t kAddressKindHolding = 0;
constexpr uint8_t kAddressKindCoil = 1;
constexpr uint8_t kAddressKindHoldingToo = 2;

constexpr uint8_t kNoBitNo = 0xFF;

// Two digits of a number below 100.
u16char* putPair(u16char* out, uint32_t value) {
  out[0] = osUTdigitPairs.pair[value][0];
  out[1] = osUTdigitPairs.pair[value][1];
  return out + 2;
}

// Element numbers run from 1 to 65536, so "%05d" always gives five digits:
// one, then two pairs.
u16char* putElementNumber(u16char* out, uint32_t number) {
  *out++ = static_cast<u16char>(u'0' + number / 10000);
  const uint32_t rest = number % 10000;
  out = putPair(out, rest / 100);
  return putPair(out, rest % 100);
}

// The address texts "%s%05d" of the row's prefix and an element number, and
// "%s%05d,%02d" with a bit number, written by hand: the general
// formatter costs several times more than the text itself. The sweep tests
// hold the two to the same texts.
void writeAddressText(const TModbusDeviceType& row, uint32_t number, uint8_t bitNo, u16char* text) {
  u16char* out = text;
  *out++ = row.prefix[0];
  out = putElementNumber(out, number);
  if (bitNo != kNoBitNo) {
    *out++ = u',';
    out = putPair(out, bitNo);
  }
  *out = u'\0';
}

// Text of the first element of an area: its prefix and element number 1.
void writeFirstElementText(uint8_t deviceType, u16char* text) {
  writeAddressText(areaRow(deviceType), 1, kNoBitNo, text);
}

}  // namespace

uint32_t CMOD_SIOM::ED_DeviceItemToString(uint16_t model, bool bitMode, TdaAT_Item* item,
                                          u16char* text) {
  return MODBUS_ED_DeviceItemToString(model, bitMode, item, text);
}

// Every failure leaves text as the empty text. A null item or text is refused
// with ED_RESULT_BAD_PARAM (after the model check) and nothing is written.
uint32_t CMOD_SIOM::MODBUS_ED_DeviceItemToString(uint16_t model, bool bitMode, TdaAT_Item* item,
                                                 u16char* text) {
  const bool pointersGiven = item != nullptr && text != nullptr;
  if (pointersGiven) text[0] = u'\0';
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (!pointersGiven) return ED_RESULT_BAD_PARAM;
  const uint8_t deviceType = MODBUS_GetDeviceType(item->deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  const TModbusDeviceType& row = areaRow(deviceType);
  const uint32_t address = item->address();
  const uint8_t bitNo = item->header.bitNo();
  if (address > row.maxAddress) return ED_RESULT_BAD_DEVICE;
  if (bitNo > kHighestBitNo) return ED_RESULT_BAD_DEVICE;
  if (!bitMode && bitNo != 0) return ED_RESULT_BAD_DEVICE;

  // The checks above keep every number within 1 to 65536.
  if (isBitArea(deviceType)) {
    writeAddressText(row, address * kBitsPerWord + bitNo + 1, kNoBitNo, text);
  } else {
    writeAddressText(row, address + 1, bitMode ? bitNo : kNoBitNo, text);
  }
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_GetDefaultAddressString(uint16_t model, uint8_t addressKind, u16char* text) {
  return MODBUS_ED_GetDefaultAddressString(model, addressKind, text);
}

// A null text is refused with ED_RESULT_BAD_PARAM after the model check.
uint32_t CMOD_SIOM::MODBUS_ED_GetDefaultAddressString(uint16_t model, uint8_t addressKind,
                                                      u16char* text) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (text == nullptr) return ED_RESULT_BAD_PARAM;
  if (addressKind == kAddressKindCoil) {
    writeFirstElementText(kCoilRow, text);
    return ED_RESULT_OK;
  }
  if (addressKind == kAddressKindHolding || addressKind == kAddressKindHoldingToo) {
    writeFirstElementText(kHoldingRegisterRow, text);
    return ED_RESULT_OK;
  }
  return ED_RESULT_BAD_PARAM;
}

const u16char* CMOD_SIOM::DeviceItemAddressString(uint16_t model, void* item, uint8_t accessUnit,
                                                  String16& text) {
  return MODBUS_DeviceItemAddressString(model, item, accessUnit, text);
}

// Display text, not address text: an item beyond its area is still formatted
// (holding register address 70000 shows 70001), exactly in 64 bits so that no
// address wraps. A null item or a code of no area gives null, text unchanged.
const u16char* CMOD_SIOM::MODBUS_DeviceItemAddressString(uint16_t, void* item, uint8_t,
                                                         String16& text) {
  if (item == nullptr) return nullptr;
  const TdaAT_Item value = loadItem(item);
  const uint8_t deviceType = GetDeviceType(value.deviceCode);
  if (deviceType == kNoDeviceType) return nullptr;
  const int64_t address = value.address();
  const int64_t number = isBitArea(deviceType) ? address * kBitsPerWord + 1 : address + 1;
  u16char formed[kItemNumberSize];
  wide::swprintf(formed, u"%05d", number);
  text = formed;
  return text.c_str();
}
