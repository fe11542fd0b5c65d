// The device map's Modbus face: header text, column labels, default column count.
#include <algorithm>
#include <array>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

namespace {

// Device code of an item handed over untyped (and possibly unaligned). A null
// item reads as 0xFFFF, a code of no area.
uint16_t deviceCodeOf(const void* item) {
  if (item == nullptr) return 0xFFFF;
  return loadItem(item).deviceCode;
}

// A row of the bit areas counted in words: five groups of 16 coils.
constexpr uint8_t kBitAreaWordColumns = 5;

// A code of no area has no row to read: its header is the empty text and its
// own unit is taken as word, so its labels are those of the registers.
const u16char* headerPrefix(uint8_t deviceType) {
  return deviceType == kNoDeviceType ? u"" : MODBUS_DeviceTable[deviceType].prefix;
}

uint8_t ownUnit(uint8_t deviceType) {
  return deviceType == kNoDeviceType ? ED_UNIT_WORD : MODBUS_DeviceTable[deviceType].unit;
}

// A row has at most 255 columns (the count is a byte).
constexpr std::size_t kMaxColumns = 255;

// The labels of one style for the widest row, joined by commas, and where
// each label ends: the labels of n columns are the first end[n - 1] units.
// Built here at compile time, so that a row's labels are one append.
struct TLabelRun {
  std::array<u16char, 1280> text;  // the coil offsets, the longest, take 1203
  std::array<uint16_t, kMaxColumns> end;
};

// Label of column i: its offset, step * i, with at least width digits.
constexpr TLabelRun labelRun(uint32_t step, std::size_t width) {
  TLabelRun run{};
  std::size_t at = 0;
  for (uint32_t column = 0; column < kMaxColumns; ++column) {
    if (column != 0) run.text[at++] = u',';
    u16char digits[8] = {};
    std::size_t count = 0;
    for (uint32_t value = column * step; value != 0 || count < width || count == 0; value /= 10) {
      digits[count++] = static_cast<u16char>(u'0' + value % 10);
    }
    while (count != 0) run.text[at++] = digits[--count];
    run.end[column] = static_cast<uint16_t>(at);
  }
  return run;
}

// A column's offset within a row: in bits for bit access (two digits on
// registers), in coils for the bit areas counted in words, in registers
// otherwise.
constexpr TLabelRun kOffsetLabels = labelRun(1, 0);
constexpr TLabelRun kRegisterBitLabels = labelRun(1, 2);
constexpr TLabelRun kCoilLabels = labelRun(16, 0);

const TLabelRun& labelsOf(uint8_t deviceType, uint8_t unit) {
  if (unit == ED_UNIT_BIT) return isBitArea(deviceType) ? kOffsetLabels : kRegisterBitLabels;
  return isBitArea(deviceType) ? kCoilLabels : kOffsetLabels;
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

  // The labels come in one append: the string allocates once, to their
  // length, and not at all when they fit its own short buffer.
  String16 columns;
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
  const TLabelRun& labels = labelsOf(deviceType, unit);
  columns.append(labels.text.data(), labels.end[columnCount - 1]);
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
