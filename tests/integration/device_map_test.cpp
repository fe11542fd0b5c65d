// The device map through the loaded module: header, labels and rows of each
// area for bit and word access, and the cells of the last row.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "modbus/DeviceTable.h"
#include "support/loaded_module.h"
#include "support/test_support.h"

using test_support::isMarkerFilled;
using test_support::markerFilled;
using test_support::narrow;

namespace {

// Drives the device map exports with a driver from createDriver() and an item that carries just a
// device code. One test compares header texts and row counts with the sizes the module reports for
// them. Another reads the last row and sends its cells through both conversions between item and
// map position. The last one gives a device code or an access unit that yields zero rows. The
// tables depend on each other: 6554 rows in the first mean last row 6553 in the second.
const char* const kTenLabels = "0,1,2,3,4,5,6,7,8,9";
// A column is one word of 16 coils, so the labels step by 16 and a row of five covers 80 coils.
const char* const kCoilWordLabels = "0,16,32,48,64";
const char* const kBitLabels = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
// Two digits per label, unlike kBitLabels. The texts are compared whole, so the leading zero
// matters.
const char* const kRegisterBitLabels = "00,01,02,03,04,05,06,07,08,09,10,11,12,13,14,15";

// The braces zero the rest of the item, so the device code alone selects the area.
TdaAT_Item itemOf(uint16_t deviceCode) {
  TdaAT_Item item{};
  item.deviceCode = deviceCode;
  return item;
}

class DeviceMap : public test_support::LoadedModule {};

TEST_F(DeviceMap, HeaderLabelsAndRowsOfEachArea) {
  const struct {
    const char* name;
    uint16_t deviceCode;
    uint8_t accessUnit;
    std::string header;
    std::string columns;
    // A partly filled last row counts as a row: 65536 / 10 = 6553.6 gives 6554, and 32768 double
    // words / 10 = 3276.8 gives 3277.
    uint32_t rows;
  } cases[] = {
      // 65536 registers in rows of 10; 65536 x 16 bits in rows of 16.
      {"holding registers", kHoldingRegisterCode, ED_UNIT_OWN, "4", kTenLabels, 6554},
      {"holding register bits", kHoldingRegisterCode, ED_UNIT_BIT, "4", kRegisterBitLabels, 65536},
      {"holding register double words", kHoldingRegisterCode, ED_UNIT_DWORD, "4", kTenLabels, 3277},
      {"input registers", kInputRegisterCode, ED_UNIT_OWN, "3", kTenLabels, 6554},
      {"input register bits", kInputRegisterCode, ED_UNIT_BIT, "3", kRegisterBitLabels, 65536},
      // 4096 words of 16 coils in rows of 5; 65536 coils in rows of 16.
      {"coils", kCoilCode, ED_UNIT_OWN, "0", kCoilWordLabels, 820},
      {"coil bits", kCoilCode, ED_UNIT_BIT, "0", kBitLabels, 4096},
      {"discrete inputs", kDiscreteInputCode, ED_UNIT_OWN, "1", kCoilWordLabels, 820},
      {"discrete input bits", kDiscreteInputCode, ED_UNIT_BIT, "1", kBitLabels, 4096},
  };
  CEdDriver* driver = createDriver();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TdaAT_Item item = itemOf(c.deviceCode);
    u16char header[2] = {u'#', u'#'};
    // The longest label text, kRegisterBitLabels, has 47 characters and needs 48 units with its
    // NUL.
    std::vector<u16char> columns(64, u'#');
    uint32_t rows = 0;
    // Asserted, not just expected, because the buffers are read as NUL-terminated texts next.
    ASSERT_EQ(MOD_SIOM_EXPORT(GetDeviceMapHeader)(driver, 0, &item, header, 2, columns.data(), 64,
                                                  &rows, c.accessUnit, 0),
              ED_RESULT_OK);
    EXPECT_EQ(narrow(header), c.header);
    EXPECT_EQ(narrow(columns.data()), c.columns);
    EXPECT_EQ(rows, c.rows);

    uint16_t headerSize = 0;
    uint16_t columnsSize = 0;
    ASSERT_EQ(MOD_SIOM_EXPORT(GetDeviceMapHeaderSize)(driver, 0, &item, &headerSize, &columnsSize,
                                                      c.accessUnit, 0),
              ED_RESULT_OK);
    // One area digit and the NUL.
    EXPECT_EQ(headerSize, 2);
    // The size includes the NUL: the 19 characters of kTenLabels give 20.
    EXPECT_EQ(columnsSize, c.columns.size() + 1);
  }
}

TEST_F(DeviceMap, TheLastRowHoldsTheLastItemsOfTheArea) {
  const struct {
    const char* name;
    uint16_t deviceCode;
    uint8_t accessUnit;
    // Counted from zero, so one less than the row count of the area.
    uint32_t lastRow;
    // Lists the existing cells only. Row 6553 of 10 registers starts at 65530, so six cells remain
    // up to 65535; double word row 3276 starts at 3276 x 20 = 65520 and holds eight.
    std::vector<std::pair<uint32_t, uint8_t>> cells;  // address, bitNo
  } cases[] = {
      {"holding registers",
       kHoldingRegisterCode,
       ED_UNIT_OWN,
       6553,
       {{65530, 0}, {65531, 0}, {65532, 0}, {65533, 0}, {65534, 0}, {65535, 0}}},
      {"holding register double words",
       kHoldingRegisterCode,
       ED_UNIT_DWORD,
       3276,
       {{65520, 0},
        {65522, 0},
        {65524, 0},
        {65526, 0},
        {65528, 0},
        {65530, 0},
        {65532, 0},
        {65534, 0}}},
      {"coils", kCoilCode, ED_UNIT_OWN, 819, {{4095, 0}}},
      {"coil bits",
       kCoilCode,
       ED_UNIT_BIT,
       4095,
       {{4095, 0},
        {4095, 1},
        {4095, 2},
        {4095, 3},
        {4095, 4},
        {4095, 5},
        {4095, 6},
        {4095, 7},
        {4095, 8},
        {4095, 9},
        {4095, 10},
        {4095, 11},
        {4095, 12},
        {4095, 13},
        {4095, 14},
        {4095, 15}}},
  };
  CEdDriver* driver = createDriver();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TdaAT_Item area = itemOf(c.deviceCode);
    // One element more than the widest row of 16 bits, so at least one element must stay unwritten
    // in each case.
    auto items = markerFilled<std::array<TdaAT_Item, 17>>();
    ASSERT_EQ(MOD_SIOM_EXPORT(GetDeviceItemArray)(driver, 0, &area, c.lastRow, items.data(),
                                                  sizeof items, 0, c.accessUnit),
              ED_RESULT_OK);
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      // Beyond the end of the area the call must leave the elements alone, not fill them with zero
      // items.
      if (i >= c.cells.size()) {
        EXPECT_TRUE(isMarkerFilled(items[i]));
        continue;
      }
      EXPECT_EQ(items[i].deviceCode, c.deviceCode);
      // For coils the address is that of the word and bitNo picks the coil: coil 65535 is address
      // 4095, bit 15, as 4095 x 16 + 15 = 65535.
      EXPECT_EQ(items[i].address(), c.cells[i].first);
      EXPECT_EQ(items[i].header.bitNo(), c.cells[i].second);

      // Each cell maps back to its row and column, and the row and column to it.
      uint32_t row = 0;
      uint32_t column = 0;
      ASSERT_EQ(MOD_SIOM_EXPORT(DeviceItemToDeviceMap)(driver, 0, &items[i], &row, &column,
                                                       c.accessUnit, 0),
                ED_RESULT_OK);
      EXPECT_EQ(row, c.lastRow);
      // The array is filled from column 0, so the index in it is the column.
      EXPECT_EQ(column, i);
      auto cell = markerFilled<TdaAT_Item>();
      // Takes the row and column just computed, which closes the circle from item to position and
      // back.
      ASSERT_EQ(MOD_SIOM_EXPORT(DeviceMapToDeviceItem)(driver, 0, &area, row, column, &cell,
                                                       sizeof cell, c.accessUnit, 0),
                ED_RESULT_OK);
      EXPECT_EQ(cell.address(), c.cells[i].first);
      EXPECT_EQ(cell.header.bitNo(), c.cells[i].second);
    }
    // No row past the last.
    EXPECT_EQ(MOD_SIOM_EXPORT(GetDeviceItemArray)(driver, 0, &area, c.lastRow + 1, items.data(),
                                                  sizeof items, 0, c.accessUnit),
              ED_RESULT_BAD_PARAM);
  }
}

// A refused area is no error for the header call, which succeeds with zero rows; reading row 0 of
// it is what fails.
TEST_F(DeviceMap, AnAreaTheDriverRefusesHasNoRows) {
  CEdDriver* driver = createDriver();
  const struct {
    uint16_t deviceCode;
    uint8_t accessUnit;
  } cases[] = {{0x1234, ED_UNIT_OWN}, {kHoldingRegisterCode, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.deviceCode) + "/" + std::to_string(c.accessUnit));
    TdaAT_Item item = itemOf(c.deviceCode);
    u16char header[2];
    u16char columns[64];
    // Starts at a non-zero value so that the 0 expected below must come from the call.
    uint32_t rows = 99;
    EXPECT_EQ(MOD_SIOM_EXPORT(GetDeviceMapHeader)(driver, 0, &item, header, 2, columns, 64, &rows,
                                                  c.accessUnit, 0),
              ED_RESULT_OK);
    EXPECT_EQ(rows, 0u);
    auto items = markerFilled<std::array<TdaAT_Item, 16>>();
    EXPECT_EQ(MOD_SIOM_EXPORT(GetDeviceItemArray)(driver, 0, &item, 0, items.data(), sizeof items,
                                                  0, c.accessUnit),
              ED_RESULT_BAD_DEVICE);
    EXPECT_TRUE(isMarkerFilled(items));
  }
}

}  // namespace
