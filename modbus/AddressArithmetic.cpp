// First and last address of an area, an item moved by an offset, and the
// distance between two items, counted in the access unit the host names.
#include <array>
#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

using modbus_internal::areaRow;
using modbus_internal::kBitsPerWord;

namespace {

// How an access unit counts in the four operations, so that each is one
// straight sequence over a row of this table. Steps are counted in bits: an
// item's bit position is address * 16 + bitNo.
struct TUnitCount {
  bool refused;           // the byte unit: no item is counted in bytes
  uint8_t stepBits;       // bits from one value to the next; 0 outside the vocabulary
  uint8_t distanceShift;  // a distance in words divided by the words per value
  uint8_t positionShift;  // a distance counts bit positions (4) or words (0)
  uint8_t bitNoMask;      // the bitNo's part in a distance's positions
};

// Indexed by the resolved unit, every unit from kUnitOutside on alike.
constexpr uint8_t kUnitOutside = ED_UNIT_QWORD + 1;
constexpr TUnitCount kUnitCounts[kUnitOutside + 1] = {
    {false, 0, 0, 0, 0},                         // unit 0 only stands for the area's own unit
    {false, unitBits(ED_UNIT_BIT), 0, 4, 0x3F},  // ED_UNIT_BIT
    {true, 0, 0, 0, 0},                          // ED_UNIT_BYTE
    {false, unitBits(ED_UNIT_WORD), 0, 0, 0},    // ED_UNIT_WORD
    {false, unitBits(ED_UNIT_DWORD), 1, 0, 0},   // ED_UNIT_DWORD
    {false, unitBits(ED_UNIT_QWORD), 2, 0, 0},   // ED_UNIT_QWORD
    {false, 0, 0, 0, 0},  // outside the vocabulary: single words in a distance
};

int64_t bitPosition(const TdaAT_Item& item) {
  return int64_t{item.address()} * kBitsPerWord + item.header.bitNo();
}

// Position of an item in a distance counted as the unit counts.
int64_t distancePosition(const TdaAT_Item& item, const TUnitCount& count) {
  return (int64_t{item.address()} << count.positionShift) + (item.header.bitNo() & count.bitNoMask);
}

// What the four operations read of an area under an access unit: how the
// unit counts, and the area's device code, header bits and last bit, in one
// row of 16 bytes.
struct TAreaUnit {
  TUnitCount count;
  uint16_t deviceCode;
  THeaderBits header;
  uint32_t lastBit;  // bit position of the area's last bit
};
static_assert(sizeof(TAreaUnit) == 16);

// Eight rows an area, so that the row is found by shifts: units kUnitOutside
// and above share the last.
constexpr std::size_t kRowsPerArea = 8;
constexpr auto kAreaUnits = [] {
  std::array<std::array<TAreaUnit, kRowsPerArea>, kNoDeviceType> rows{};
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    const TModbusDeviceType& area = areaRow(deviceType);
    for (uint8_t unit = 0; unit < kRowsPerArea; ++unit) {
      const uint8_t resolved = unit == ED_UNIT_OWN ? area.unit : unit;
      rows[deviceType][unit] = {kUnitCounts[resolved < kUnitOutside ? resolved : kUnitOutside],
                                area.deviceCode, kHeaderBits[deviceType],
                                (area.maxAddress + 1) * kBitsPerWord - 1};
    }
  }
  return rows;
}();

const TAreaUnit& areaUnit(uint8_t accessUnit, uint8_t deviceType) {
  return kAreaUnits[deviceType][accessUnit < kUnitOutside ? accessUnit : kUnitOutside];
}

// The area's first item under a model: its device code and header, address
// 0; for the refused byte unit the zeroed item.
TdaAT_Item firstItemOf(const TAreaUnit& area, uint16_t model) {
  TdaAT_Item first{};
  if (!area.count.refused) {
    first.deviceCode = area.deviceCode;
    first.header = composeHeader(area.header, model, 0);
  }
  return first;
}

void setBitPosition(TdaAT_Item& item, uint64_t position) {
  item.SetAddress(static_cast<uint32_t>(position / kBitsPerWord));
  item.header.SetBitNo(static_cast<uint8_t>(position % kBitsPerWord));
}

}  // namespace

// All four read their whole input before they write their output, so a host
// may pass one record as both input and output. Each output item is composed
// in a local record and stored whole, once: a caller reading it back then
// reads one store, not the pieces of several.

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
  const TAreaUnit& area = areaUnit(accessUnit, deviceType);
  *firstItem = firstItemOf(area, model);
  return area.count.refused ? ED_RESULT_BAD_DEVICE : ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                      TdaAT_Item* lastItem) {
  return MODBUS_ED_GetLastAddress(model, accessUnit, item, lastItem);
}

// A unit outside the vocabulary leaves the area's first item in lastItem.
uint32_t CMOD_SIOM::MODBUS_ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                             TdaAT_Item* lastItem) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (item == nullptr || lastItem == nullptr) return ED_RESULT_BAD_PARAM;
  const uint8_t deviceType = MODBUS_GetDeviceType(item->deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  const TAreaUnit& area = areaUnit(accessUnit, deviceType);
  const TUnitCount& count = area.count;
  TdaAT_Item last = firstItemOf(area, model);
  // The last value of the unit ends on the area's last bit; the byte unit and
  // the units outside the vocabulary have no step.
  if (count.stepBits == 0) {
    *lastItem = last;
    return ED_RESULT_BAD_DEVICE;
  }
  setBitPosition(last, area.lastBit - (count.stepBits - 1u));
  *lastItem = last;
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
  const TAreaUnit& area = areaUnit(accessUnit, deviceType);
  const TUnitCount& count = area.count;
  const int64_t target = bitPosition(source) + int64_t{offset} * count.stepBits;
  uint32_t result = ED_RESULT_OK;
  // Only a bit may start between words.
  if (count.refused || count.stepBits == 0 || (count.stepBits != 1 && source.header.bitNo() != 0)) {
    result = ED_RESULT_BAD_DEVICE;
  } else if (target < 0 || target > area.lastBit) {
    result = ED_RESULT_BAD_PARAM;
  }
  // Only the address and bitNo move; flags and device code stay the source's.
  // A failure leaves the output zeroed.
  TdaAT_Item moved{};
  if (result == ED_RESULT_OK) {
    moved = source;
    setBitPosition(moved, static_cast<uint64_t>(target));
  }
  *offsetItem = moved;
  return result;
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
  // The same device as MODBUS_ED_IsSameDevice tells it: the codes alone.
  if (first.deviceCode != second.deviceCode) return ED_RESULT_BAD_DEVICE;
  const uint8_t deviceType = MODBUS_GetDeviceType(first.deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  const TUnitCount& count = areaUnit(accessUnit, deviceType).count;
  if (count.refused) return ED_RESULT_BAD_DEVICE;
  const int64_t distance = distancePosition(first, count) - distancePosition(second, count);
  // Words per value are a power of two: the low bits are the remainder, and
  // the shift of an exact multiple is its quotient.
  const bool whole = (distance & ((int64_t{1} << count.distanceShift) - 1)) == 0;
  *difference = distance >> (whole ? count.distanceShift : 0);
  return whole ? ED_RESULT_OK : ED_RESULT_BAD_DEVICE;
}
