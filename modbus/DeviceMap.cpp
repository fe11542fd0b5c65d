// The device map's Modbus face: header text, column labels, default column count.
#include <algorithm>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

namespace {

// Device code of an item handed over untyped (and possibly unaligned). A null
// item reads as 0xFFFF, a code of no area.
uint16_t deviceCodeOf(const void* item) {
  if (item == nullptr) return 0xFFFF;
  return readItem(item).deviceCode;
}

// A row of the bit areas counted in words: five groups of 16 coils.
constexpr uint8_t kBitAreaWordColumns = 5;

// Units reserved for a header's column labels: "0,1,...,15" of a bit row
// takes 37, the longest of the default rows.
constexpr std::size_t kLabelsRoom = 64;

// A code of no area has no row to read: its header is the empty text and its
// own unit is taken as word, so its labels are those of the registers.
const u16char* headerPrefix(uint8_t deviceType) {
  return deviceType == kNoDeviceType ? u"" : MODBUS_DeviceTable[deviceType].prefix;
}

uint8_t ownUnit(uint8_t deviceType) {
  return deviceType == kNoDeviceType ? ED_UNIT_WORD : MODBUS_DeviceTable[deviceType].unit;
}

// Label of column i, after a comma but for the first: its offset within a
// row, in bits for bit access (two digits on registers), in coils for the bit
// areas counted in words, in registers otherwise.
void appendLabel(String16& columns, uint8_t deviceType, uint8_t unit, uint32_t column) {
  u16char label[8];
  u16char* end = label;
  if (column != 0) *end++ = u',';
  if (unit == ED_UNIT_BIT) {
    end = osUTputDecimal(end, column, isBitArea(deviceType) ? 0 : 2);  // "%d" or "%02d"
  } else {
    end = osUTputDecimal(end, isBitArea(deviceType) ? column * 16 : column, 0);
  }
  columns.append(label, static_cast<std::size_t>(end - label));
}

}  // namespace

// The header takes two units, the prefix digit and its NUL. Given less room,
// it gets only what fits of a terminated text: with one unit the empty text,
// with none nothing. Always ED_RESULT_OK, but a null item or output pointer
// gives ED_RESULT_BAD_PARAM and nothing is written.
uint32_t CMOD_SIOM::GetDeviceMapHeader(uint16_t model, void* item, u16char* headerText,
                                       uint16_t headerSize, u16char* columnsText,
                                       uint16_t columnsSize, uint32_t* rowCount, uint8_t accessUnit,
                                       uint8_t columnCount) {
  return MODBUS_GetDeviceMapHeader(model, item, headerText, headerSize, columnsText, columnsSize,
                                   rowCount, accessUnit, columnCount);
}

uint32_t CMOD_SIOM::MODBUS_GetDeviceMapHeader(uint16_t model, void* item, u16char* headerText,
                                              uint16_t headerSize, u16char* columnsText,
                                              uint16_t columnsSize, uint32_t* rowCount,
                                              uint8_t accessUnit, uint8_t columnCount) {
  if (item == nullptr || headerText == nullptr || columnsText == nullptr || rowCount == nullptr) {
    return ED_RESULT_BAD_PARAM;
  }
  const uint8_t deviceType = GetDeviceType(deviceCodeOf(item));
  if (headerSize >= 2) {
    wide::wcsncpy(headerText, headerPrefix(deviceType), 2);
  } else if (headerSize == 1) {
    headerText[0] = u'\0';
  }

  // The labels outgrow the string's own short buffer: one allocation of room
  // for every default row's labels (37 units at most) rather than growing.
  String16 columns;
  columns.reserve(kLabelsRoom);
  columnCount = GetDeviceColumnsString(model, item, columns, accessUnit, columnCount);
  // Exactly columnsSize units: the labels cut to fit and padded with NULs, as
  // wcsncpy gives, but from the length the string knows rather than a unit at
  // a time (the room may be thousands of units).
  const std::size_t copied = columns.size() < columnsSize ? columns.size() : columnsSize;
  osUTmemcpy(columnsText, columns.data(), copied * sizeof(u16char));
  std::fill(columnsText + copied, columnsText + columnsSize, u'\0');

  *rowCount = GetDeviceRows(model, item, accessUnit, columnCount);
  return ED_RESULT_OK;
}

uint8_t CMOD_SIOM::GetDeviceColumnsString(uint16_t model, void* item, String16& columns,
                                          uint8_t accessUnit, uint8_t columnCount) {
  return MODBUS_GetDeviceColumnsString(model, item, columns, accessUnit, columnCount);
}

uint8_t CMOD_SIOM::MODBUS_GetDeviceColumnsString(uint16_t model, void* item, String16& columns,
                                                 uint8_t accessUnit, uint8_t columnCount) {
  if (columnCount == 0) columnCount = GetDefaultColumnCnt(model, item, accessUnit);
  const uint8_t deviceType = GetDeviceType(deviceCodeOf(item));
  if (columnCount == 0) return 0;
  const uint8_t unit = accessUnit == ED_UNIT_OWN ? ownUnit(deviceType) : accessUnit;
  for (uint32_t column = 0; column < columnCount; ++column) {
    appendLabel(columns, deviceType, unit, column);
  }
  return columnCount;
}

// By the access unit as given (0 is not resolved) and the area: the bit areas
// counted in words have their own row; every other map, a code of no area
// included, takes the base's.
uint8_t CMOD_SIOM::GetDefaultColumnCnt(uint16_t model, void* item, uint8_t accessUnit) {
  const uint8_t deviceType = GetDeviceType(deviceCodeOf(item));
  if (accessUnit != ED_UNIT_BIT && isBitArea(deviceType)) return kBitAreaWordColumns;
  return CEdDriver::GetDefaultColumnCnt(model, item, accessUnit);
}

uint8_t CMOD_SIOM::MODBUS_GetDefaultColumnCnt(uint16_t model, void* item, uint8_t accessUnit) {
  return CMOD_SIOM::GetDefaultColumnCnt(model, item, accessUnit);
}
