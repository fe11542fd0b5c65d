// The base class's device map: rows, cells and their items, built on the driver's address hooks.
#include <limits>

#include "host/CEdDriver.h"
#include "host/CEdDriverInternal.h"
#include "host/osUT.h"

using host_internal::copyItemOut;
using host_internal::copyTextOut;

namespace {

// Room in which GetDeviceMapHeaderSize measures a driver's header text.
constexpr uint16_t kHeaderRoom = 64;

// Stack room for the labels GetDeviceMapHeaderSize has written but does not
// read back: every default row fits ("00,01,...,15" takes 48 units, NUL
// included).
constexpr uint16_t kShortColumnsRoom = 64;

// An area laid out as a map: its first item, the number of units of the
// access unit it holds, and the columns of a row. Cell i of the map (row
// i / columns, column i % columns) is the item i units after the first.
struct TDeviceMap {
  TdaAT_Item first;
  uint64_t units;
  uint32_t columns;

  uint64_t rows() const { return (units + columns - 1) / columns; }
};

// Lays out the area of item through the driver's first address, last address
// and distance hooks; the result is the first hook's code that is not OK.
uint32_t readMap(CEdDriver& driver, uint16_t model, const void* item, uint8_t accessUnit,
                 uint32_t columns, TDeviceMap& map) {
  TdaAT_Item given = loadItem(item);
  TdaAT_Item last;
  uint32_t result = driver.ED_GetFirstAddress(model, accessUnit, &given, &map.first);
  if (result != ED_RESULT_OK) return result;
  result = driver.ED_GetLastAddress(model, accessUnit, &given, &last);
  if (result != ED_RESULT_OK) return result;
  int64_t distance = 0;
  result = driver.ED_CompareDeviceItem(model, accessUnit, &last, &map.first, &distance);
  if (result != ED_RESULT_OK) return result;
  if (distance < 0 || columns == 0) return ED_RESULT_BAD_DEVICE;
  map.units = static_cast<uint64_t>(distance) + 1;
  map.columns = columns;
  return ED_RESULT_OK;
}

// The item of cell index; ED_RESULT_BAD_PARAM for a cell past the area.
uint32_t cellItem(CEdDriver& driver, uint16_t model, uint8_t accessUnit, TDeviceMap& map,
                  uint64_t index, TdaAT_Item& item) {
  if (index >= map.units || index > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return ED_RESULT_BAD_PARAM;
  }
  return driver.ED_GetDeviceItemFromOffset(model, accessUnit, &map.first,
                                           static_cast<int32_t>(index), &item);
}

}  // namespace

// A row of 16 bits, or of ten units of any other access unit.
uint8_t CEdDriver::GetDefaultColumnCnt(uint16_t, void*, uint8_t accessUnit) {
  return accessUnit == ED_UNIT_BIT ? 16 : 10;
}

template <typename Count>
Count CEdDriver::columnsOrDefault(uint16_t model, void* item, uint8_t accessUnit,
                                  Count columnCount) {
  if (columnCount != 0) return columnCount;
  return GetDefaultColumnCnt(model, item, accessUnit);
}

// Labels 0 to n - 1, the offsets of the columns within a row, appended.
uint8_t CEdDriver::GetDeviceColumnsString(uint16_t model, void* item, String16& columns,
                                          uint8_t accessUnit, uint8_t columnCount) {
  columnCount = columnsOrDefault(model, item, accessUnit, columnCount);
  for (uint32_t column = 0; column < columnCount; ++column) {
    u16char label[8];
    u16char* end = label;
    if (column != 0) *end++ = u',';
    end = osUTputDecimal(end, column, 0);
    columns.append(label, static_cast<std::size_t>(end - label));
  }
  return columnCount;
}

uint32_t CEdDriver::GetDeviceRows(uint16_t model, void* item, uint8_t accessUnit,
                                  uint8_t columnCount) {
  if (item == nullptr) return 0;
  columnCount = columnsOrDefault(model, item, accessUnit, columnCount);
  TDeviceMap map;
  if (readMap(*this, model, item, accessUnit, columnCount, map) != ED_RESULT_OK) return 0;
  const uint64_t rows = map.rows();
  return rows > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rows);
}

// The generic header is the empty text.
uint32_t CEdDriver::GetDeviceMapHeader(uint16_t model, void* item, u16char* headerText,
                                       uint16_t headerSize, u16char* columnsText,
                                       uint16_t columnsSize, uint32_t* rowCount, uint8_t accessUnit,
                                       uint8_t columnCount) {
  if (item == nullptr || headerText == nullptr || columnsText == nullptr || rowCount == nullptr) {
    return ED_RESULT_BAD_PARAM;
  }
  String16 columns;
  const uint8_t labelled = GetDeviceColumnsString(model, item, columns, accessUnit, columnCount);
  if (headerSize < 1 || columns.size() + 1 > columnsSize) return ED_RESULT_BUFFER_TOO_SMALL;
  headerText[0] = u'\0';
  copyTextOut(columns.c_str(), columnsText, columnsSize);
  *rowCount = GetDeviceRows(model, item, accessUnit, labelled);
  return ED_RESULT_OK;
}

// The sizes, in units with the NUL, of the header and the labels that
// GetDeviceMapHeader writes for the same arguments.
uint32_t CEdDriver::GetDeviceMapHeaderSize(uint16_t model, void* item, uint16_t* headerSize,
                                           uint16_t* columnsSize, uint8_t accessUnit,
                                           uint8_t columnCount) {
  if (item == nullptr || headerSize == nullptr || columnsSize == nullptr) {
    return ED_RESULT_BAD_PARAM;
  }
  String16 columns;
  GetDeviceColumnsString(model, item, columns, accessUnit, columnCount);
  if (columns.size() + 1 > UINT16_MAX) return ED_RESULT_BUFFER_TOO_SMALL;
  const auto columnsRoom = static_cast<uint16_t>(columns.size() + 1);

  // GetDeviceMapHeader writes the labels again, but only the header is read
  // back: their room is scratch, on the stack for the usual rows and else the
  // measured string itself, one unit longer, rather than a second string.
  u16char shortRoom[kShortColumnsRoom];
  u16char* columnsScratch = shortRoom;
  if (columnsRoom > kShortColumnsRoom) {
    columns.push_back(u'\0');
    columnsScratch = columns.data();
  }
  u16char header[kHeaderRoom] = {};
  uint32_t rows = 0;
  const uint32_t result = GetDeviceMapHeader(model, item, header, kHeaderRoom, columnsScratch,
                                             columnsRoom, &rows, accessUnit, columnCount);
  if (result != ED_RESULT_OK) return result;
  const u16char* headerEnd = std::char_traits<u16char>::find(header, kHeaderRoom, u'\0');
  if (headerEnd == nullptr) return ED_RESULT_BUFFER_TOO_SMALL;
  *headerSize = static_cast<uint16_t>(headerEnd - header + 1);
  *columnsSize = columnsRoom;
  return ED_RESULT_OK;
}

// The items of one row's cells, 8 bytes each in column order. The last row
// may hold fewer cells than the columns: only the cells inside the area are
// written, and itemsSize must hold them. A row past the map is refused.
uint32_t CEdDriver::GetDeviceItemArray(uint16_t model, void* item, uint32_t row, void* items,
                                       uint32_t itemsSize, uint16_t columnCount,
                                       uint8_t accessUnit) {
  if (item == nullptr || items == nullptr) return ED_RESULT_BAD_PARAM;
  const uint32_t columns = columnsOrDefault(model, item, accessUnit, columnCount);
  TDeviceMap map;
  const uint32_t result = readMap(*this, model, item, accessUnit, columns, map);
  if (result != ED_RESULT_OK) return result;
  if (row >= map.rows()) return ED_RESULT_BAD_PARAM;
  const uint64_t firstCell = uint64_t{row} * columns;
  const uint64_t cells = map.units - firstCell < columns ? map.units - firstCell : columns;
  if (itemsSize < cells * sizeof(TdaAT_Item)) return ED_RESULT_BUFFER_TOO_SMALL;
  auto* out = static_cast<unsigned char*>(items);
  for (uint64_t cell = 0; cell < cells; ++cell) {
    TdaAT_Item cellValue;
    const uint32_t cellResult =
        cellItem(*this, model, accessUnit, map, firstCell + cell, cellValue);
    if (cellResult != ED_RESULT_OK) return cellResult;
    storeItem(cellValue, out + cell * sizeof(TdaAT_Item));
  }
  return ED_RESULT_OK;
}

uint32_t CEdDriver::DeviceMapToDeviceItem(uint16_t model, void* item, uint32_t row, uint32_t column,
                                          void* cellOut, uint16_t itemSize, uint8_t accessUnit,
                                          uint8_t columnCount) {
  if (item == nullptr || cellOut == nullptr) return ED_RESULT_BAD_PARAM;
  if (itemSize < sizeof(TdaAT_Item)) return ED_RESULT_BUFFER_TOO_SMALL;
  columnCount = columnsOrDefault(model, item, accessUnit, columnCount);
  TDeviceMap map;
  uint32_t result = readMap(*this, model, item, accessUnit, columnCount, map);
  if (result != ED_RESULT_OK) return result;
  if (column >= map.columns) return ED_RESULT_BAD_PARAM;
  TdaAT_Item cell;
  result = cellItem(*this, model, accessUnit, map, uint64_t{row} * map.columns + column, cell);
  if (result != ED_RESULT_OK) return result;
  return copyItemOut(cell, cellOut, itemSize);
}

// The cell of an item: its distance from the area's first item in the access
// unit, split into row and column. An item outside the area is refused.
uint32_t CEdDriver::DeviceItemToDeviceMap(uint16_t model, void* item, uint32_t* row,
                                          uint32_t* column, uint8_t accessUnit,
                                          uint8_t columnCount) {
  if (item == nullptr || row == nullptr || column == nullptr) return ED_RESULT_BAD_PARAM;
  columnCount = columnsOrDefault(model, item, accessUnit, columnCount);
  TDeviceMap map;
  uint32_t result = readMap(*this, model, item, accessUnit, columnCount, map);
  if (result != ED_RESULT_OK) return result;
  TdaAT_Item given = loadItem(item);
  int64_t distance = 0;
  result = ED_CompareDeviceItem(model, accessUnit, &given, &map.first, &distance);
  if (result != ED_RESULT_OK) return result;
  if (distance < 0 || static_cast<uint64_t>(distance) >= map.units) return ED_RESULT_BAD_PARAM;
  const uint64_t cell = static_cast<uint64_t>(distance);
  if (cell / map.columns > UINT32_MAX) return ED_RESULT_BAD_PARAM;
  *row = static_cast<uint32_t>(cell / map.columns);
  *column = static_cast<uint32_t>(cell % map.columns);
  return ED_RESULT_OK;
}

// Bit maps of used cells are the host's own business: the stand-in does not
// provide them.
uint32_t CEdDriver::GetDeviceBitMap(uint16_t, void*, uint32_t, uint32_t, int64_t*, u16char*,
                                    uint16_t, uint8_t, uint8_t) {
  return ED_RESULT_NOT_SUPPORTED;
}

uint16_t CEdDriver::GetDeviceRowsStringWithBitMap(uint16_t, void*, String16&, uint8_t, uint8_t,
                                                  uint32_t, uint32_t, int64_t*) {
  return 0;
}
