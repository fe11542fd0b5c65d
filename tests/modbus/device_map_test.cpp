// The device map: the driver's header, column labels and default column
// count, and the base's rows and cells over a driver's address hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "host/CEdDriver.h"
#include "modbus/DeviceTable.h"
#include "support/test_support.h"

using test_support::isMarkerFilled;
using test_support::kMarker;
using test_support::markerFilled;
using test_support::narrow;

namespace {

// Matches no row of the device table, so the header stays empty and the register defaults apply.
constexpr uint16_t kNoArea = 0x1234;

TdaAT_Item itemOf(uint16_t deviceCode, uint32_t address = 0) {
  TdaAT_Item item{};
  item.deviceCode = deviceCode;
  item.SetAddress(address);
  return item;
}

// Builds the expected labels without the driver: labels(3, 16, false) is 0,16,32 and labels(12, 1,
// true) runs from 00 to 11. The padding affects one-digit labels alone.
std::string labels(int count, int step, bool twoDigits) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i != 0) text += ',';
    const std::string label = std::to_string(i * step);
    text += twoDigits && label.size() < 2 ? "0" + label : label;
  }
  return text;
}

// Records what GetDeviceMapHeader asks of the rows; overrides the default
// column count when told to.
class RecordingDriver : public CMOD_SIOM {
 public:
  // Records the call and answers a fixed number, so 4321 in the caller's rows proves that the
  // count came from this virtual call.
  uint32_t GetDeviceRows(uint16_t model, void*, uint8_t accessUnit, uint8_t columnCount) override {
    askedModel = model;
    askedUnit = accessUnit;
    askedColumns = columnCount;
    return 4321;
  }
  uint8_t GetDefaultColumnCnt(uint16_t model, void* item, uint8_t accessUnit) override {
    return defaultColumns >= 0 ? static_cast<uint8_t>(defaultColumns)
                               : CMOD_SIOM::GetDefaultColumnCnt(model, item, accessUnit);
  }
  // Negative means fall back to CMOD_SIOM. Zero can't serve for that, because a default of no
  // columns is a case of its own.
  int defaultColumns = -1;
  // The asked values start at something no call in these tests passes, so an unasked hook is told
  // apart from one asked with 0.
  uint16_t askedModel = 0xFFFF;
  int askedUnit = -1;
  int askedColumns = -1;
};

struct Header {
  uint32_t result;
  std::string header;
  std::string columns;
  uint32_t rows;
};

// Calls with model 5 and buffers filled with #, then reads both texts up to their NUL. The longest
// labels, 255 columns in steps of 16, take 1203 units, so 2048 leave room for the NUL this relies
// on.
Header headerOf(RecordingDriver& driver, uint16_t deviceCode, uint8_t accessUnit,
                uint8_t columnCount) {
  TdaAT_Item item = itemOf(deviceCode);
  std::array<u16char, 2> header{u'#', u'#'};
  std::vector<u16char> columns(2048, u'#');
  uint32_t rows = 0;
  const uint32_t result = driver.GetDeviceMapHeader(5, &item, header.data(), 2, columns.data(),
                                                    static_cast<uint16_t>(columns.size()), &rows,
                                                    accessUnit, columnCount);
  return {result, narrow(header.data()), narrow(columns.data()), rows};
}

// A column count of 0 is replaced by the default before the labels are built and the rows are
// asked for, whereas the access unit is handed on as given. Coils and discrete inputs in words
// step by 16, because a column there spans 16 bits, and double words keep that step. Two-digit
// labels are for bits of registers and of codes without an area.
TEST(DeviceMapHeader, HeaderLabelsAndRowsOfEachArea) {
  const struct {
    const char* name;
    uint16_t deviceCode;
    uint8_t accessUnit;
    uint8_t columnCount;
    std::string header;
    std::string columns;
    int rowsAskedWith;
  } cases[] = {
      {"holding registers", kHoldingRegisterCode, 0, 0, "4", labels(10, 1, false), 10},
      {"input registers", kInputRegisterCode, 0, 0, "3", labels(10, 1, false), 10},
      {"coils in words", kCoilCode, 0, 0, "0", "0,16,32,48,64", 5},
      {"discrete inputs in words", kDiscreteInputCode, 0, 0, "1", "0,16,32,48,64", 5},
      {"holding registers in bits", kHoldingRegisterCode, 1, 0, "4", labels(16, 1, true), 16},
      {"input registers in bits", kInputRegisterCode, 1, 0, "3", labels(16, 1, true), 16},
      {"coils in bits", kCoilCode, 1, 0, "0", labels(16, 1, false), 16},
      {"coils in words (3)", kCoilCode, 3, 0, "0", "0,16,32,48,64", 5},
      {"coils in double words", kCoilCode, 4, 0, "0", "0,16,32,48,64", 5},
      {"input registers in words", kInputRegisterCode, 3, 0, "3", labels(10, 1, false), 10},
      {"byte is not refused", kHoldingRegisterCode, 2, 0, "4", labels(10, 1, false), 10},
      {"unit 7 is not refused", kHoldingRegisterCode, 7, 0, "4", labels(10, 1, false), 10},
      {"three columns of registers", kHoldingRegisterCode, 0, 3, "4", "0,1,2", 3},
      {"three columns of coils", kCoilCode, 0, 3, "0", "0,16,32", 3},
      {"twelve bit columns", kHoldingRegisterCode, 1, 12, "4", labels(12, 1, true), 12},
      {"255 coil columns", kCoilCode, 0, 255, "0", labels(255, 16, false), 255},
      // A code of no area reads no table row: empty header, register labels.
      {"no area", kNoArea, 0, 0, "", labels(10, 1, false), 10},
      {"no area in bits", kNoArea, 1, 0, "", labels(16, 1, true), 16},
      {"no area in double words", kNoArea, 4, 0, "", labels(10, 1, false), 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDriver driver;
    const Header got = headerOf(driver, c.deviceCode, c.accessUnit, c.columnCount);
    EXPECT_EQ(got.result, ED_RESULT_OK);
    EXPECT_EQ(got.header, c.header);
    EXPECT_EQ(got.columns, c.columns);
    EXPECT_EQ(got.rows, 4321u);
    EXPECT_EQ(driver.askedModel, 5);
    EXPECT_EQ(driver.askedUnit, c.accessUnit);
    EXPECT_EQ(driver.askedColumns, c.rowsAskedWith);
  }
}

// The override has to reach the labels as well as the row count: 7 columns of coils run from 0 to
// 96.
TEST(DeviceMapHeader, TheDefaultColumnCountIsAskedVirtually) {
  RecordingDriver driver;
  driver.defaultColumns = 7;
  EXPECT_EQ(headerOf(driver, kCoilCode, 0, 0).columns, labels(7, 16, false));
  EXPECT_EQ(driver.askedColumns, 7);

  // A default of no columns labels nothing and leaves the string as it was.
  driver.defaultColumns = 0;
  TdaAT_Item item = itemOf(kHoldingRegisterCode);
  String16 columns = u"kept";
  EXPECT_EQ(driver.GetDeviceColumnsString(0, &item, columns, 0, 0), 0);
  EXPECT_EQ(narrow(columns), "kept");
  EXPECT_EQ(headerOf(driver, kHoldingRegisterCode, 0, 0).columns, "");
  EXPECT_EQ(driver.askedColumns, 0);
}

// The labels fill exactly columnsSize units: cut without a NUL, or padded
// with NULs; the header takes two units and only what fits of them.
TEST(DeviceMapHeader, EveryGivenSizeIsRespected) {
  // The ten labels take 19 units. Size 40 therefore ends in 21 NULs, 20 in one, 19 in none, and 5
  // cuts the text to 0,1,2. A header size of 1 has room for the NUL alone, so the area digit is
  // dropped.
  const struct {
    uint16_t headerSize;
    uint16_t columnsSize;
    std::u16string header;   // the units written, then marker units
    std::u16string columns;  // the units written
  } cases[] = {
      {2, 40, std::u16string(u"4\0", 2), u"0,1,2,3,4,5,6,7,8,9" + std::u16string(21, u'\0')},
      {2, 20, std::u16string(u"4\0", 2), std::u16string(u"0,1,2,3,4,5,6,7,8,9\0", 20)},
      {2, 19, std::u16string(u"4\0", 2), u"0,1,2,3,4,5,6,7,8,9"},
      {1, 5, std::u16string(u"\0", 1), u"0,1,2"},
      {0, 0, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.headerSize) + "/" + std::to_string(c.columnsSize));
    RecordingDriver driver;
    TdaAT_Item item = itemOf(kHoldingRegisterCode);
    std::array<u16char, 4> header;
    header.fill(u'#');
    std::vector<u16char> columns(64, u'#');
    uint32_t rows = 0;
    EXPECT_EQ(driver.GetDeviceMapHeader(0, &item, header.data(), c.headerSize, columns.data(),
                                        c.columnsSize, &rows, 0, 0),
              ED_RESULT_OK);
    EXPECT_EQ(std::u16string(header.data(), c.header.size()), c.header);
    EXPECT_TRUE(std::all_of(header.begin() + static_cast<long>(c.header.size()), header.end(),
                            [](u16char u) { return u == u'#'; }));
    EXPECT_EQ(std::u16string(columns.data(), c.columns.size()), c.columns);
    EXPECT_TRUE(std::all_of(columns.begin() + static_cast<long>(c.columns.size()), columns.end(),
                            [](u16char u) { return u == u'#'; }));
  }
}

// Each pointer is null in turn. The untouched markers and askedColumns still at -1 show that the
// pointers are checked before anything is written or the rows are asked for.
TEST(DeviceMapHeader, NullPointersAreRefusedAndNothingIsWritten) {
  RecordingDriver driver;
  TdaAT_Item item = itemOf(kHoldingRegisterCode);
  u16char header[2] = {u'#', u'#'};
  u16char columns[32] = {u'#'};
  uint32_t rows = 0xA5A5A5A5;
  EXPECT_EQ(driver.GetDeviceMapHeader(0, nullptr, header, 2, columns, 32, &rows, 0, 0),
            ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.GetDeviceMapHeader(0, &item, nullptr, 2, columns, 32, &rows, 0, 0),
            ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.GetDeviceMapHeader(0, &item, header, 2, nullptr, 32, &rows, 0, 0),
            ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.GetDeviceMapHeader(0, &item, header, 2, columns, 32, nullptr, 0, 0),
            ED_RESULT_BAD_PARAM);
  EXPECT_EQ(header[0], u'#');
  EXPECT_EQ(columns[0], u'#');
  EXPECT_EQ(rows, 0xA5A5A5A5u);
  EXPECT_EQ(driver.askedColumns, -1);
}

// Labels are appended with no comma between old and new text: 64 followed by 0,1 reads 640,1. A
// caller that wants the labels alone has to pass an empty string. The return value counts just the
// labels added.
TEST(DeviceColumnsString, LabelsFollowWhatTheStringHeld) {
  CMOD_SIOM driver;
  TdaAT_Item coil = itemOf(kCoilCode);
  String16 columns = u"ab";
  EXPECT_EQ(driver.GetDeviceColumnsString(0, &coil, columns, 0, 0), 5);
  EXPECT_EQ(narrow(columns), "ab0,16,32,48,64");
  EXPECT_EQ(driver.GetDeviceColumnsString(0, &coil, columns, 1, 2), 2);
  EXPECT_EQ(narrow(columns), "ab0,16,32,48,640,1");
}

// Every row a map can have, in each label style: the labels after what the
// string held, those the header writes, and the room the header sizes ask.
TEST(DeviceColumnsString, EveryColumnCountOfEveryStyle) {
  const struct {
    const char* name;
    uint16_t deviceCode;
    uint8_t accessUnit;
    int step;
    bool twoDigits;
  } styles[] = {
      {"holding registers", kHoldingRegisterCode, 0, 1, false},
      {"input registers in double words", kInputRegisterCode, 4, 1, false},
      {"holding registers in bits", kHoldingRegisterCode, 1, 1, true},
      {"no area in bits", kNoArea, 1, 1, true},
      {"coils in words", kCoilCode, 0, 16, false},
      {"discrete inputs in words", kDiscreteInputCode, 3, 16, false},
      {"coils in bits", kCoilCode, 1, 1, false},
      {"discrete inputs in bits", kDiscreteInputCode, 1, 1, false},
  };
  for (const auto& style : styles) {
    SCOPED_TRACE(style.name);
    CMOD_SIOM driver;
    TdaAT_Item item = itemOf(style.deviceCode);
    // Starts at 1 because 0 asks for the default, and counts in int because a uint8_t would wrap
    // from 255 to 0 and never end the loop.
    for (int count = 1; count <= 255; ++count) {
      SCOPED_TRACE(count);
      const auto columnCount = static_cast<uint8_t>(count);
      const std::string expected = labels(count, style.step, style.twoDigits);
      String16 columns = u"ab";
      EXPECT_EQ(driver.GetDeviceColumnsString(0, &item, columns, style.accessUnit, columnCount),
                count);
      EXPECT_EQ(narrow(columns), "ab" + expected);

      RecordingDriver recording;
      EXPECT_EQ(headerOf(recording, style.deviceCode, style.accessUnit, columnCount).columns,
                expected);

      uint16_t headerSize = 0;
      uint16_t columnsSize = 0;
      ASSERT_EQ(driver.GetDeviceMapHeaderSize(0, &item, &headerSize, &columnsSize, style.accessUnit,
                                              columnCount),
                ED_RESULT_OK);
      // The + 1 is for the NUL. GetDeviceMapHeader fills exactly the size it is given, so with one
      // unit less it would leave the labels unterminated.
      EXPECT_EQ(columnsSize, expected.size() + 1);
    }
  }
}

// Access by bit gives 16 columns whatever the area. The other units tried, even 9, follow the area
// instead: 5 columns for coils and discrete inputs, 10 for registers and for a code of no area.
TEST(DefaultColumnCnt, ByTheUnitAsGivenAndTheArea) {
  const struct {
    uint16_t deviceCode;
    uint8_t accessUnit;
    uint8_t columns;
  } cases[] = {
      {kCoilCode, 0, 5},
      {kDiscreteInputCode, 0, 5},
      {kInputRegisterCode, 0, 10},
      {kHoldingRegisterCode, 0, 10},
      {kCoilCode, 3, 5},
      {kDiscreteInputCode, 3, 5},
      {kInputRegisterCode, 3, 10},
      {kHoldingRegisterCode, 3, 10},
      {kCoilCode, 1, 16},
      {kDiscreteInputCode, 1, 16},
      {kInputRegisterCode, 1, 16},
      {kHoldingRegisterCode, 1, 16},
      {kNoArea, 0, 10},
      {kNoArea, 1, 16},
      {kCoilCode, 9, 5},
      {kHoldingRegisterCode, 2, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.deviceCode) + "/" + std::to_string(c.accessUnit));
    CMOD_SIOM driver;
    TdaAT_Item item = itemOf(c.deviceCode);
    EXPECT_EQ(driver.GetDefaultColumnCnt(0, &item, c.accessUnit), c.columns);
  }
}

// ---- The base's map over a driver's address hooks. ----

// A driver with one area of `units` units, device code 7, item address =
// unit index; byte access is refused as the Modbus driver refuses it.
class LinearAreaDriver : public CEdDriver {
 public:
  // Needs at least 1 unit: with 0 the last address, units - 1, would wrap to 0xFFFFFFFF.
  explicit LinearAreaDriver(uint32_t areaUnits) : units(areaUnits) {}
  using CEdDriver::GetDeviceRows;

  // Looks at the item's device code but not at its address, so an item anywhere names the area.
  uint32_t ED_GetFirstAddress(uint16_t, uint8_t accessUnit, TdaAT_Item* item,
                              TdaAT_Item* first) override {
    // The branch is skipped just when refuse returns ED_RESULT_OK, which relies on that code being
    // 0.
    if (const uint32_t refused = refuse(accessUnit, item)) return refused;
    *first = itemOf(7, 0);
    return ED_RESULT_OK;
  }
  uint32_t ED_GetLastAddress(uint16_t, uint8_t accessUnit, TdaAT_Item* item,
                             TdaAT_Item* last) override {
    if (const uint32_t refused = refuse(accessUnit, item)) return refused;
    *last = itemOf(7, units - 1);
    return ED_RESULT_OK;
  }
  uint32_t ED_GetDeviceItemFromOffset(uint16_t, uint8_t accessUnit, TdaAT_Item* item,
                                      int32_t offset, TdaAT_Item* out) override {
    if (const uint32_t refused = refuse(accessUnit, item)) return refused;
    // Computed in 64 bits so that neither a negative offset nor a large address wraps into the
    // area.
    const int64_t target = int64_t{item->address()} + offset;
    if (target < 0 || target >= units) return ED_RESULT_BAD_PARAM;
    *out = itemOf(7, static_cast<uint32_t>(target));
    return ED_RESULT_OK;
  }
  // Gives item1 minus item2, negative when item1 comes first. Addresses are not checked against
  // units here, so an item beyond the area still has a distance.
  uint32_t ED_CompareDeviceItem(uint16_t, uint8_t accessUnit, TdaAT_Item* item1, TdaAT_Item* item2,
                                int64_t* difference) override {
    if (const uint32_t refused = refuse(accessUnit, item1)) return refused;
    *difference = int64_t{item1->address()} - int64_t{item2->address()};
    return ED_RESULT_OK;
  }

 private:
  static uint32_t refuse(uint8_t accessUnit, const TdaAT_Item* item) {
    return accessUnit == 2 || item->deviceCode != 7 ? ED_RESULT_BAD_DEVICE : ED_RESULT_OK;
  }
  uint32_t units;
};

// Rows are units divided by columns, rounded up: 101 units in 10 columns need 11 rows, and 100
// units in the 16 default bit columns need 7. The base learns the size through the driver's hooks,
// so a unit or area they refuse gives 0 rows.
TEST(BaseDeviceMap, RowsCoverTheWholeArea) {
  const struct {
    uint32_t units;
    uint8_t accessUnit;
    uint8_t columns;
    uint16_t deviceCode;
    uint32_t rows;
  } cases[] = {
      {100, 3, 10, 7, 10},     {101, 3, 10, 7, 11}, {1, 3, 16, 7, 1},
      {9, 3, 10, 7, 1},        {100, 3, 0, 7, 10},  {100, 1, 0, 7, 7},   // default 10, 16 for bit
      {65536, 0, 10, 7, 6554}, {100, 2, 10, 7, 0},  {100, 3, 10, 8, 0},  // refused: no rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + "/" + std::to_string(c.accessUnit) + "/" +
                 std::to_string(c.columns));
    LinearAreaDriver driver(c.units);
    // Address 3 lies outside the area of 1 unit, which still has 1 row: the item names the area
    // and its address does not count.
    TdaAT_Item item = itemOf(c.deviceCode, 3);
    EXPECT_EQ(driver.GetDeviceRows(0, &item, c.accessUnit, c.columns), c.rows);
  }
  LinearAreaDriver driver(100);
  EXPECT_EQ(driver.GetDeviceRows(0, nullptr, 3, 10), 0u);
}

// itemsSize is in bytes, 8 for each item, and is measured against the cells the row really has:
// the last row of 25 units holds 5, so 40 bytes are enough and 39 are not. When a row is refused
// nothing is written, not even the items that would fit.
TEST(BaseDeviceMap, ARowsItemsFillOnlyTheCellsInsideTheArea) {
  const struct {
    uint32_t row;
    uint32_t itemsSize;
    uint32_t expected;
    std::vector<uint32_t> addresses;
  } cases[] = {
      {0, 80, ED_RESULT_OK, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {1, 80, ED_RESULT_OK, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {2, 80, ED_RESULT_OK, {20, 21, 22, 23, 24}},  // the last row is partly filled
      {2, 40, ED_RESULT_OK, {20, 21, 22, 23, 24}},
      {2, 39, ED_RESULT_BUFFER_TOO_SMALL, {}},
      {0, 79, ED_RESULT_BUFFER_TOO_SMALL, {}},
      {3, 80, ED_RESULT_BAD_PARAM, {}},
      {0xFFFFFFFF, 80, ED_RESULT_BAD_PARAM, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.itemsSize));
    LinearAreaDriver driver(25);
    // Address 13 falls in row 1, yet row 0 still starts at address 0, so rows are counted from the
    // start of the area.
    TdaAT_Item item = itemOf(7, 13);
    // One entry more than the ten columns, to catch a write past the row.
    auto items = markerFilled<std::array<TdaAT_Item, 11>>();
    EXPECT_EQ(driver.GetDeviceItemArray(0, &item, c.row, items.data(), c.itemsSize, 10, 3),
              c.expected);
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      if (i < c.addresses.size()) {
        EXPECT_EQ(items[i].deviceCode, 7);
        EXPECT_EQ(items[i].address(), c.addresses[i]);
      } else {
        EXPECT_TRUE(isMarkerFilled(items[i]));
      }
    }
  }
}

// Address 17 in ten columns is row 1, column 7, and that cell must lead back to 17. Both
// directions have to divide the area alike, or a cell picked on the map would name a different
// item.
TEST(BaseDeviceMap, CellsAndItemsMapBothWays) {
  LinearAreaDriver driver(25);
  TdaAT_Item area = itemOf(7);
  for (uint32_t address = 0; address < 25; ++address) {
    SCOPED_TRACE(address);
    TdaAT_Item item = itemOf(7, address);
    uint32_t row = 0;
    uint32_t column = 0;
    ASSERT_EQ(driver.DeviceItemToDeviceMap(0, &item, &row, &column, 3, 10), ED_RESULT_OK);
    EXPECT_EQ(row, address / 10);
    EXPECT_EQ(column, address % 10);
    auto cell = markerFilled<TdaAT_Item>();
    ASSERT_EQ(driver.DeviceMapToDeviceItem(0, &area, row, column, &cell, 8, 3, 10), ED_RESULT_OK);
    EXPECT_EQ(cell.address(), address);
  }
}

// Column 10 of row 0 would be address 10, which exists, but it is refused because the row has
// columns 0 to 9. Row 0x80000000 times 10 is 0 in its low 32 bits, so arithmetic in 32 bits would
// hand out the first cell.
TEST(BaseDeviceMap, CellsOutsideTheMapAreRefused) {
  const struct {
    const char* name;
    uint32_t row;
    uint32_t column;
    uint16_t itemSize;
    uint8_t accessUnit;
    uint32_t expected;
  } cases[] = {
      {"past the last cell", 2, 5, 8, 3, ED_RESULT_BAD_PARAM},
      {"past the last column", 0, 10, 8, 3, ED_RESULT_BAD_PARAM},
      {"a row far beyond", 0x80000000, 0, 8, 3, ED_RESULT_BAD_PARAM},
      {"an item of 7 bytes", 0, 0, 7, 3, ED_RESULT_BUFFER_TOO_SMALL},
      {"a unit the driver refuses", 0, 0, 8, 2, ED_RESULT_BAD_DEVICE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinearAreaDriver driver(25);
    TdaAT_Item area = itemOf(7);
    auto cell = markerFilled<TdaAT_Item>();
    EXPECT_EQ(driver.DeviceMapToDeviceItem(0, &area, c.row, c.column, &cell, c.itemSize,
                                           c.accessUnit, 10),
              c.expected);
    EXPECT_TRUE(isMarkerFilled(cell));
  }

  LinearAreaDriver driver(25);
  // Address 25 is the first one past an area of 25 units. Row and column are preset to show that a
  // refused lookup writes neither.
  TdaAT_Item beyond = itemOf(7, 25);
  uint32_t row = 0xA5A5A5A5;
  uint32_t column = 0xA5A5A5A5;
  EXPECT_EQ(driver.DeviceItemToDeviceMap(0, &beyond, &row, &column, 3, 10), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.DeviceItemToDeviceMap(0, nullptr, &row, &column, 3, 10), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(row, 0xA5A5A5A5u);
  EXPECT_EQ(column, 0xA5A5A5A5u);
}

// The base puts no area digit in its header, so that is a lone NUL and needs 1 unit. Ten labels
// take 19 units plus a NUL. Unlike the Modbus driver, which cuts the labels to fit, the base
// refuses a size of 19 and writes nothing.
TEST(BaseDeviceMap, GenericHeaderAndItsSizes) {
  LinearAreaDriver driver(25);
  TdaAT_Item area = itemOf(7);
  uint16_t headerSize = 0;
  uint16_t columnsSize = 0;
  ASSERT_EQ(driver.GetDeviceMapHeaderSize(0, &area, &headerSize, &columnsSize, 3, 0), ED_RESULT_OK);
  EXPECT_EQ(headerSize, 1);
  EXPECT_EQ(columnsSize, 20);

  u16char header[4] = {u'#', u'#', u'#', u'#'};
  std::vector<u16char> columns(32, u'#');
  uint32_t rows = 0;
  EXPECT_EQ(
      driver.GetDeviceMapHeader(0, &area, header, headerSize, columns.data(), 19, &rows, 3, 0),
      ED_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(header[0], u'#');
  EXPECT_EQ(columns[0], u'#');
  ASSERT_EQ(driver.GetDeviceMapHeader(0, &area, header, headerSize, columns.data(), columnsSize,
                                      &rows, 3, 0),
            ED_RESULT_OK);
  EXPECT_EQ(header[0], u'\0');
  EXPECT_EQ(header[1], u'#');
  EXPECT_EQ(narrow(columns.data()), labels(10, 1, false));
  EXPECT_EQ(columns[20], u'#');
  EXPECT_EQ(rows, 3u);

  int64_t bitMap = 0;
  EXPECT_EQ(driver.GetDeviceBitMap(0, &area, 0, 1, &bitMap, header, 4, 3, 0),
            ED_RESULT_NOT_SUPPORTED);
}

// An area's header is one digit and a NUL, and without an area it is the NUL alone. The columns
// size counts the NUL too: 0,16,32,48,64 is 13 + 1 = 14 units, and sixteen two-digit labels with
// 15 commas are 32 + 15 + 1 = 48.
TEST(BaseDeviceMap, TheModbusDriversHeaderSizes) {
  CMOD_SIOM driver;
  const struct {
    uint16_t deviceCode;
    uint8_t accessUnit;
    uint16_t headerSize;
    uint16_t columnsSize;
  } cases[] = {
      {kHoldingRegisterCode, 0, 2, 20},
      {kCoilCode, 0, 2, 14},
      {kHoldingRegisterCode, 1, 2, 48},
      {kNoArea, 0, 1, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.deviceCode) + "/" + std::to_string(c.accessUnit));
    TdaAT_Item item = itemOf(c.deviceCode);
    uint16_t headerSize = 0;
    uint16_t columnsSize = 0;
    ASSERT_EQ(driver.GetDeviceMapHeaderSize(0, &item, &headerSize, &columnsSize, c.accessUnit, 0),
              ED_RESULT_OK);
    EXPECT_EQ(headerSize, c.headerSize);
    EXPECT_EQ(columnsSize, c.columnsSize);
  }
}

}  // namespace
