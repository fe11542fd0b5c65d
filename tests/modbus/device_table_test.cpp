// The four Modbus areas, the stored layout of a device item, and the small
// hooks on items: header, access size, same area, system item.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "item_support.h"
#include "modbus/DeviceTable.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::isMarkerFilled;
using test_support::markerFilled;

namespace {

// The row number serves as the device type, so expected must keep its rows in the table's order,
// one for each type below kNoDeviceType.
TEST(DeviceTable, RowsDescribeTheFourModbusAreasInOrder) {
  struct Row {
    uint32_t maxAddress;
    uint16_t deviceCode;
    u16char prefix;
    uint8_t read, writeSingle, writeMultiple, nativeUnit, unit, bitAccess, headerFlag, auxFlag,
        systemArea;
  };
  // maxAddress counts 16-bit words in the two bit areas and registers in the other two, so all
  // four hold the same number of elements: (0x0FFF + 1) * 16 = 65536 and 0xFFFF + 1 = 65536.
  // Discrete inputs and input registers are read-only in Modbus, hence 0 for both their write
  // functions.
  const Row expected[] = {
      {0x0FFF, 0x0080, u'0', 1, 5, 15, 1, 3, 1, 1, 0, 0},
      {0x0FFF, 0x0081, u'1', 2, 0, 0, 1, 3, 1, 0, 0, 0},
      {0xFFFF, 0x0001, u'3', 4, 0, 0, 3, 3, 1, 0, 0, 0},
      {0xFFFF, 0x0000, u'4', 3, 6, 16, 3, 3, 1, 0, 1, 1},
  };
  for (uint8_t type = 0; type < kNoDeviceType; ++type) {
    SCOPED_TRACE(type);
    const TModbusDeviceType& row = MODBUS_DeviceTable[type];
    const Row& want = expected[type];
    EXPECT_EQ(row.maxAddress, want.maxAddress);
    EXPECT_EQ(row.deviceCode, want.deviceCode);
    EXPECT_EQ(row.prefix[0], want.prefix);
    // The terminator counts as well, because the prefix is also used as a string, as by %s in the
    // sweep test.
    EXPECT_EQ(row.prefix[1], u'\0');
    EXPECT_EQ(row.readFunction, want.read);
    EXPECT_EQ(row.writeSingleFunction, want.writeSingle);
    EXPECT_EQ(row.writeMultipleFunction, want.writeMultiple);
    EXPECT_EQ(row.nativeUnit, want.nativeUnit);
    EXPECT_EQ(row.unit, want.unit);
    EXPECT_EQ(row.bitAccess, want.bitAccess);
    EXPECT_EQ(row.headerFlag, want.headerFlag);
    EXPECT_EQ(row.auxFlag, want.auxFlag);
    EXPECT_EQ(row.systemArea, want.systemArea);
  }
}

// The host stores these 8 bytes with every screen: the layout is a format.
TEST(DeviceItem, IsEightLittleEndianBytesHeaderCodeAddressLowHigh) {
  // No two bytes of the three values are alike, so a swapped byte or field shows up.
  const TdaAT_Item item = makeItem(0x5678, 0x9ABCDEF0, 0x1234);
  const uint8_t expected[8] = {0x34, 0x12, 0x78, 0x56, 0xF0, 0xDE, 0xBC, 0x9A};
  uint8_t bytes[8];
  std::memcpy(bytes, &item, sizeof bytes);
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0) << describe(item);

  // Loading starts from the expected bytes and not from item, so that the same mistake in storing
  // and loading cannot cancel out.
  TdaAT_Item read;
  std::memcpy(&read, expected, sizeof read);
  EXPECT_EQ(read.header.value, 0x1234);
  EXPECT_EQ(read.deviceCode, 0x5678);
  EXPECT_EQ(read.address(), 0x9ABCDEF0u);
  // The bit number is the low six bits of the header. 0x34 fits in them and comes back whole as
  // 52, so the accessor does not limit it to 15.
  EXPECT_EQ(read.header.bitNo(), 0x34 & 0x3F);
}

// Bit 6 is 0x0040. The flag is both set and cleared once with all other bits clear and once with
// all of them set, so a change to a neighbour would show. 0x0B0F becomes 0x0B4F: bit number 15 and
// the upper byte stay.
TEST(DeviceItemHeader, SetTypeFlagChangesBitSixAlone) {
  const struct {
    uint16_t before;
    bool on;
    uint16_t after;
  } cases[] = {{0x0000, true, 0x0040},
               {0xFFFF, false, 0xFFBF},
               {0xFFBF, true, 0xFFFF},
               {0x0040, false, 0x0000},
               {0x0B0F, true, 0x0B4F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TdaAT_Header header{c.before};
    header.SetTypeFlag(c.on);
    EXPECT_EQ(header.value, c.after);
  }
}

// A composed header has three parts: unit 3 in bits 8 to 10 (0x0300), typeFlag in bit 6 (0x0040)
// and modelFlag in bit 11 (0x0800). Coils have typeFlag under each accepted model listed, holding
// registers only with model bit 3 set; modelFlag follows model bit 2 in all four areas. Model 12
// with holding registers thus gives 0x0300 + 0x0800 + 0x0040 = 0x0B40, and model 3 leaves 0x0300.
TEST(GetDeviceItemHeader, ComposesTheAreaHeaderOrLeavesTheOutputAsItWas) {
  // 0 is free to mean "no header" because each composed header contains the unit, 0x0300. The
  // output itself then holds the marker, not 0.
  constexpr uint16_t kUntouched = 0;
  const struct {
    uint16_t model;
    uint16_t deviceCode;
    uint32_t result;
    uint16_t header;  // kUntouched: the marker must remain
  } cases[] = {
      // model bits 3 and 2 decide typeFlag and modelFlag; bits 0 and 1 play no part
      {0, kCoilCode, ED_RESULT_OK, 0x0340},
      {0, kDiscreteInputCode, ED_RESULT_OK, 0x0300},
      {0, kInputRegisterCode, ED_RESULT_OK, 0x0300},
      {0, kHoldingRegisterCode, ED_RESULT_OK, 0x0300},
      {4, kCoilCode, ED_RESULT_OK, 0x0B40},
      {4, kDiscreteInputCode, ED_RESULT_OK, 0x0B00},
      {4, kInputRegisterCode, ED_RESULT_OK, 0x0B00},
      {4, kHoldingRegisterCode, ED_RESULT_OK, 0x0B00},
      {8, kCoilCode, ED_RESULT_OK, 0x0340},
      {8, kDiscreteInputCode, ED_RESULT_OK, 0x0300},
      {8, kInputRegisterCode, ED_RESULT_OK, 0x0300},
      {8, kHoldingRegisterCode, ED_RESULT_OK, 0x0340},
      {12, kCoilCode, ED_RESULT_OK, 0x0B40},
      {12, kDiscreteInputCode, ED_RESULT_OK, 0x0B00},
      {12, kInputRegisterCode, ED_RESULT_OK, 0x0B00},
      {12, kHoldingRegisterCode, ED_RESULT_OK, 0x0B40},
      {15, kCoilCode, ED_RESULT_OK, 0x0B40},
      {15, kDiscreteInputCode, ED_RESULT_OK, 0x0B00},
      {15, kInputRegisterCode, ED_RESULT_OK, 0x0B00},
      {15, kHoldingRegisterCode, ED_RESULT_OK, 0x0B40},
      {3, kHoldingRegisterCode, ED_RESULT_OK, 0x0300},
      // all 16 bits of the device code count
      {0, 0x0002, ED_RESULT_BAD_DEVICE, kUntouched},
      {0, 0x0082, ED_RESULT_BAD_DEVICE, kUntouched},
      {0, 0x0100, ED_RESULT_BAD_DEVICE, kUntouched},
      {0, 0x0180, ED_RESULT_BAD_DEVICE, kUntouched},
      {0, 0xFFFF, ED_RESULT_BAD_DEVICE, kUntouched},
      // the model is checked before the code
      {16, kHoldingRegisterCode, ED_RESULT_BAD_MODEL, kUntouched},
      {16, 0x0002, ED_RESULT_BAD_MODEL, kUntouched},
      {0xFFFF, kCoilCode, ED_RESULT_BAD_MODEL, kUntouched},
  };
  CMOD_SIOM driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " code " << c.deviceCode);
    // The marker is set anew for each case, so a header left by the case before cannot pass for
    // the result of this call.
    TdaAT_Header header = markerFilled<TdaAT_Header>();
    EXPECT_EQ(driver.ED_GetDeviceItemHeader(c.model, c.deviceCode, &header), c.result);
    if (c.header == kUntouched) {
      EXPECT_TRUE(isMarkerFilled(header)) << header.value;
    } else {
      EXPECT_EQ(header.value, c.header);
    }
  }
  // The model is checked before the output pointer too: model 0 gets as far as the null and yields
  // BAD_PARAM, model 16 is refused ahead of it.
  EXPECT_EQ(driver.ED_GetDeviceItemHeader(0, kHoldingRegisterCode, nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetDeviceItemHeader(16, kHoldingRegisterCode, nullptr), ED_RESULT_BAD_MODEL);
}

// The size is bits 8 to 10 of the header, whatever the device code: 0x0345 gives 3, 0xFFFF gives
// 7, the most three bits can hold, and 0xF8FF gives 0 although all bits around the field are set.
TEST(GetDeviceAccessSize, ReportsTheStoredUnitFieldOfAnyItem) {
  const struct {
    TdaAT_Item item;
    uint8_t size;
  } cases[] = {
      {makeItem(kHoldingRegisterCode, 0, 0x0345), 3},
      {makeItem(kHoldingRegisterCode, 0, 0xFFFF), 7},
      {makeItem(kCoilCode, 0, 0x0140), 1},
      {makeItem(0x0005, 0, 0x0500), 5},  // no area: not looked up
      {makeItem(kInputRegisterCode, 0, 0xF8FF), 0},
  };
  CMOD_SIOM driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.item));
    TdaAT_Item item = c.item;
    uint8_t size = test_support::kMarker;
    EXPECT_EQ(driver.ED_GetDeviceAccessSize(&item, &size), ED_RESULT_OK);
    EXPECT_EQ(size, c.size);
  }
  TdaAT_Item item = item0(kHoldingRegisterCode, 0);
  uint8_t size = test_support::kMarker;
  EXPECT_EQ(driver.ED_GetDeviceAccessSize(nullptr, &size), ED_RESULT_BAD_PARAM);
  // A refused call must leave the size as it was.
  EXPECT_EQ(size, test_support::kMarker);
  EXPECT_EQ(driver.ED_GetDeviceAccessSize(&item, nullptr), ED_RESULT_BAD_PARAM);
}

// Equal codes match even when address, bit number or header differ, and codes of no area are
// compared like the rest. The last pair, 0x0100 and 0x0000, agrees in the low byte only, so it
// fails if the upper byte is dropped.
TEST(IsSameDevice, ComparesDeviceCodesOnly) {
  const struct {
    TdaAT_Item first;
    TdaAT_Item second;
    bool same;
  } cases[] = {
      {item0(kHoldingRegisterCode, 0), item0(kHoldingRegisterCode, 39999), true},
      {item0(kCoilCode, 0), item0(kDiscreteInputCode, 0), false},
      {makeItem(0x0005, 1, 0), makeItem(0x0005, 2, 0xFFFF), true},
      {item0(kHoldingRegisterCode, 7, 3), makeItem(kHoldingRegisterCode, 7, 0x0B43), true},
      {item0(kInputRegisterCode, 7), item0(kHoldingRegisterCode, 7), false},
      {makeItem(0x0100, 0, 0), item0(kHoldingRegisterCode, 0), false},
  };
  CMOD_SIOM driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.first) + " " + describe(c.second));
    TdaAT_Item first = c.first;
    TdaAT_Item second = c.second;
    // Starts as the opposite of the expected answer, so a call that reports OK without writing
    // fails the case.
    bool same = !c.same;
    EXPECT_EQ(driver.ED_IsSameDevice(&first, &second, &same), ED_RESULT_OK);
    EXPECT_EQ(same, c.same);
  }
  TdaAT_Item item = item0(kHoldingRegisterCode, 0);
  bool same = false;
  EXPECT_EQ(driver.ED_IsSameDevice(nullptr, &item, &same), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_IsSameDevice(&item, nullptr, &same), ED_RESULT_BAD_PARAM);
  EXPECT_FALSE(same);
  EXPECT_EQ(driver.ED_IsSameDevice(&item, &item, nullptr), ED_RESULT_BAD_PARAM);
}

// The device code alone decides. 0x0100 shares its low byte with the holding registers' 0x0000 and
// must still be refused.
TEST(IsSystemDeviceItem, OnlyHoldingRegistersAre) {
  const struct {
    TdaAT_Item item;
    bool system;
  } cases[] = {
      {item0(kHoldingRegisterCode, 0), true},
      {makeItem(kHoldingRegisterCode, 0xFFFFFFFF, 0xFFFF), true},  // the address is not checked
      {item0(kCoilCode, 0), false},
      {item0(kDiscreteInputCode, 0), false},
      {item0(kInputRegisterCode, 0), false},
      {makeItem(0x0005, 0, 0x0300), false},
      {makeItem(0x0100, 0, 0x0300), false},
  };
  CMOD_SIOM driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.item));
    TdaAT_Item item = c.item;
    EXPECT_EQ(driver.ED_IsSystemDeviceItem(&item), c.system);
  }
  // This hook returns the answer itself and has no result code, so a null item has to read as "not
  // a system item".
  EXPECT_FALSE(driver.ED_IsSystemDeviceItem(nullptr));
}

}  // namespace
