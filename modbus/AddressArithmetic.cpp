// First and last address of an area, an item moved by an offset, and the
// distance between two items, counted in the access unit the host names.
#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

using modbus_internal::areaRow;
using modbus_internal::kBitsPerWord;
using modbus_internal::kHighestBitNo;
using modbus_internal::resolveUnit;

namespace {

// Words in one value of a word-sized unit; 0 for a unit outside the vocabulary.
int64_t wordsPerUnit(uint8_t unit) {
  switch (unit) {
    case ED_UNIT_WORD:
      return 1;
    case ED_UNIT_DWORD:
      return 2;
    case ED_UNIT_QWORD:
      return 4;
    default:
      return 0;
  }
}

int64_t bitPosition(const TdaAT_Item& item) {
  return int64_t{item.address()} * kBitsPerWord + item.header.bitNo();
}

}  // namespace

// All four read their whole input before they write their output, so a host
// may pass one record as both input and output.

uint32_t CMOD_SIOM::ED_GetFirstAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                       TdaAT_Item* firstItem) {
  return MODBUS_ED_GetFirstAddress(model, accessUnit, item, firstItem);
}

uint32_t CMOD_SIOM::MODBUS_ED_GetFirstAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                              TdaAT_Item* firstItem) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (item == nullptr || firstItem == nullptr) return ED_RESULT_BAD_PARAM;
  const uint8_t deviceType = MODBUS_GetDeviceType(item->deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  osUTmemset(firstItem, 0, sizeof *firstItem);
  if (resolveUnit(accessUnit, deviceType) == ED_UNIT_BYTE) return ED_RESULT_BAD_DEVICE;
  firstItem->deviceCode = areaRow(deviceType).deviceCode;
  firstItem->header = MODBUS_ComposeHeader(model, deviceType, 0);
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                      TdaAT_Item* lastItem) {
  return MODBUS_ED_GetLastAddress(model, accessUnit, item, lastItem);
}

// A unit outside the vocabulary leaves the area's first item in lastItem.
uint32_t CMOD_SIOM::MODBUS_ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                             TdaAT_Item* lastItem) {
  const uint32_t result = MODBUS_ED_GetFirstAddress(model, accessUnit, item, lastItem);
  if (result != ED_RESULT_OK) return result;
  const uint8_t deviceType = MODBUS_GetDeviceType(lastItem->deviceCode);
  const uint32_t maxAddress = areaRow(deviceType).maxAddress;
  const uint8_t unit = resolveUnit(accessUnit, deviceType);
  if (unit == ED_UNIT_BIT) {
    lastItem->SetAddress(maxAddress);
    lastItem->header.SetBitNo(kHighestBitNo);
    return ED_RESULT_OK;
  }
  const int64_t words = wordsPerUnit(unit);
  if (words == 0) return ED_RESULT_BAD_DEVICE;
  // The last value of the unit ends on the area's last word.
  lastItem->SetAddress(static_cast<uint32_t>(maxAddress - (words - 1)));
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_GetDeviceItemFromOffset(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                               int32_t offset, TdaAT_Item* offsetItem) {
  return MODBUS_ED_GetDeviceItemFromOffset(model, accessUnit, item, offset, offsetItem);
}

// Positions and steps are exact 64-bit values: no offset wraps into the area.
uint32_t CMOD_SIOM::MODBUS_ED_GetDeviceItemFromOffset(uint16_t model, uint8_t accessUnit,
                                                      TdaAT_Item* item, int32_t offset,
                                                      TdaAT_Item* offsetItem) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (item == nullptr || offsetItem == nullptr) return ED_RESULT_BAD_PARAM;
  const uint8_t deviceType = MODBUS_GetDeviceType(item->deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  const TdaAT_Item source = *item;
  osUTmemset(offsetItem, 0, sizeof *offsetItem);
  const uint8_t unit = resolveUnit(accessUnit, deviceType);
  if (unit == ED_UNIT_BYTE) return ED_RESULT_BAD_DEVICE;
  if (unit != ED_UNIT_BIT && source.header.bitNo() != 0) return ED_RESULT_BAD_DEVICE;

  const int64_t maxAddress = areaRow(deviceType).maxAddress;
  int64_t address = 0;
  int64_t bitNo = 0;
  if (unit == ED_UNIT_BIT) {
    const int64_t target = bitPosition(source) + offset;
    if (target < 0 || target / kBitsPerWord > maxAddress) return ED_RESULT_BAD_PARAM;
    address = target / kBitsPerWord;
    bitNo = target % kBitsPerWord;
  } else {
    const int64_t words = wordsPerUnit(unit);
    if (words == 0) return ED_RESULT_BAD_DEVICE;
    address = int64_t{source.address()} + offset * words;
    if (address < 0 || address > maxAddress) return ED_RESULT_BAD_PARAM;
  }
  // Only the address and bitNo move; flags and device code stay the source's.
  TdaAT_Item moved = source;
  moved.SetAddress(static_cast<uint32_t>(address));
  moved.header.SetBitNo(static_cast<uint8_t>(bitNo));
  *offsetItem = moved;
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_CompareDeviceItem(uint16_t model, uint8_t accessUnit, TdaAT_Item* item1,
                                         TdaAT_Item* item2, int64_t* difference) {
  return MODBUS_ED_CompareDeviceItem(model, accessUnit, item1, item2, difference);
}

// item1 minus item2; a word distance that is no whole number of double or
// quad words is refused and left in difference.
uint32_t CMOD_SIOM::MODBUS_ED_CompareDeviceItem(uint16_t model, uint8_t accessUnit,
                                                TdaAT_Item* item1, TdaAT_Item* item2,
                                                int64_t* difference) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (item1 == nullptr || item2 == nullptr || difference == nullptr) return ED_RESULT_BAD_PARAM;
  TdaAT_Item first = *item1;
  TdaAT_Item second = *item2;
  *difference = 0;
  bool same = false;
  MODBUS_ED_IsSameDevice(&first, &second, &same);
  if (!same) return ED_RESULT_BAD_DEVICE;
  const uint8_t deviceType = MODBUS_GetDeviceType(first.deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  const uint8_t unit = resolveUnit(accessUnit, deviceType);
  if (unit == ED_UNIT_BYTE) return ED_RESULT_BAD_DEVICE;
  if (unit == ED_UNIT_BIT) {
    *difference = bitPosition(first) - bitPosition(second);
    return ED_RESULT_OK;
  }
  const int64_t words = int64_t{first.address()} - int64_t{second.address()};
  // Units above quad word count single words here.
  const int64_t divisor = wordsPerUnit(unit) != 0 ? wordsPerUnit(unit) : 1;
  *difference = words;
  if (words % divisor != 0) return ED_RESULT_BAD_DEVICE;
  *difference = words / divisor;
  return ED_RESULT_OK;
}
