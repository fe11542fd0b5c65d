// The address arithmetic against the branchy form it replaced (a device code
// search, a switch over the units, a division by the words per value): code
// and output bytes must agree for any model, unit, item and offset.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "driver/CMOD_SIOM.h"
#include "item_support.h"
#include "modbus/DeviceTable.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::markerFilled;

namespace {

namespace reference {

// kNoDeviceType is both the number of rows searched and the value for not found, so a caller must
// test for it before indexing the table.
uint8_t deviceTypeOf(uint16_t deviceCode) {
  for (uint8_t deviceType = 0; deviceType < kNoDeviceType; ++deviceType) {
    if (MODBUS_DeviceTable[deviceType].deviceCode == deviceCode) return deviceType;
  }
  return kNoDeviceType;
}

uint8_t resolveUnit(uint8_t accessUnit, uint8_t deviceType) {
  return accessUnit == 0 ? MODBUS_DeviceTable[deviceType].unit : accessUnit;
}

// 0 marks a unit not measured in words, and the callers differ on it: last and offsetBy refuse it,
// while distance counts in single words.
int64_t wordsPerUnit(uint8_t unit) {
  switch (unit) {
    case 3:
      return 1;
    case 4:
      return 2;
    case 5:
      return 4;
    default:
      return 0;
  }
}

// Widened first, since address * 16 would overflow 32 bits for large addresses. Address 2 with bit
// 3 is position 35.
int64_t bitPosition(const TdaAT_Item& item) {
  return int64_t{item.address()} * 16 + item.header.bitNo();
}

// Unit field, model bit 2 as the model flag, and the type flag: model bit 3
// for holding registers, the row's flag for the other areas.
TdaAT_Header header(uint16_t model, uint8_t deviceType) {
  const TModbusDeviceType& row = MODBUS_DeviceTable[deviceType];
  TdaAT_Header header{0};
  // The unit comes from the area's row, not from the access unit asked for, and the bit number
  // stays 0 from the initial value.
  header.SetUnit(row.unit);
  header.SetModelFlag((model & 0x4) != 0);
  header.SetTypeFlag(deviceType == kHoldingRegisterRow ? (model & 0x8) != 0 : row.headerFlag != 0);
  return header;
}

uint32_t first(uint16_t model, uint8_t accessUnit, const TdaAT_Item* item, TdaAT_Item* out) {
  if (model >= 16) return ED_RESULT_BAD_MODEL;
  const uint8_t deviceType = deviceTypeOf(item->deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  // Where this clear stands decides the output on failure: a bad model or unknown code leaves out
  // as it was, but a refused unit 2 leaves it zeroed.
  std::memset(out, 0, sizeof *out);
  if (resolveUnit(accessUnit, deviceType) == 2) return ED_RESULT_BAD_DEVICE;
  out->deviceCode = MODBUS_DeviceTable[deviceType].deviceCode;
  out->header = header(model, deviceType);
  return ED_RESULT_OK;
}

// Builds on first, so its failures and their output bytes carry over. A unit such as 6 passes
// first and is refused here, leaving the first address in out. Otherwise the start of the last
// whole value is given: with a last address of 65535 and four words per value, 65535 - 3 = 65532.
uint32_t last(uint16_t model, uint8_t accessUnit, const TdaAT_Item* item, TdaAT_Item* out) {
  const uint32_t result = first(model, accessUnit, item, out);
  if (result != ED_RESULT_OK) return result;
  const uint8_t deviceType = deviceTypeOf(out->deviceCode);
  const uint32_t maxAddress = MODBUS_DeviceTable[deviceType].maxAddress;
  const uint8_t unit = resolveUnit(accessUnit, deviceType);
  if (unit == 1) {
    out->SetAddress(maxAddress);
    out->header.SetBitNo(15);
    return ED_RESULT_OK;
  }
  const int64_t words = wordsPerUnit(unit);
  if (words == 0) return ED_RESULT_BAD_DEVICE;
  out->SetAddress(static_cast<uint32_t>(maxAddress - (words - 1)));
  return ED_RESULT_OK;
}

uint32_t offsetBy(uint16_t model, uint8_t accessUnit, const TdaAT_Item* item, int32_t offset,
                  TdaAT_Item* out) {
  if (model >= 16) return ED_RESULT_BAD_MODEL;
  const uint8_t deviceType = deviceTypeOf(item->deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  // Copied before out is cleared, so the source survives if both pointers name the same item.
  const TdaAT_Item source = *item;
  std::memset(out, 0, sizeof *out);
  const uint8_t unit = resolveUnit(accessUnit, deviceType);
  if (unit == 2) return ED_RESULT_BAD_DEVICE;
  if (unit != 1 && source.header.bitNo() != 0) return ED_RESULT_BAD_DEVICE;
  const int64_t maxAddress = MODBUS_DeviceTable[deviceType].maxAddress;
  int64_t address = 0;
  int64_t bitNo = 0;
  if (unit == 1) {
    const int64_t target = bitPosition(source) + offset;
    // The sign is tested first because integer division rounds toward zero: a target of -1 would
    // give address 0. From address 1, bit 3, an offset of -4 gives position 15, which is address
    // 0, bit 15.
    if (target < 0 || target / 16 > maxAddress) return ED_RESULT_BAD_PARAM;
    address = target / 16;
    bitNo = target % 16;
  } else {
    const int64_t words = wordsPerUnit(unit);
    if (words == 0) return ED_RESULT_BAD_DEVICE;
    // The multiplication runs in 64 bits, so an extreme offset times four words can't wrap back
    // into the area.
    address = int64_t{source.address()} + offset * words;
    if (address < 0 || address > maxAddress) return ED_RESULT_BAD_PARAM;
  }
  // Starts from the source to keep its remaining header fields, which unlike in first are not
  // rebuilt from the model.
  TdaAT_Item moved = source;
  moved.SetAddress(static_cast<uint32_t>(address));
  moved.header.SetBitNo(static_cast<uint8_t>(bitNo));
  *out = moved;
  return ED_RESULT_OK;
}

uint32_t distance(uint16_t model, uint8_t accessUnit, const TdaAT_Item* item1,
                  const TdaAT_Item* item2, int64_t* difference) {
  if (model >= 16) return ED_RESULT_BAD_MODEL;
  const TdaAT_Item a = *item1;
  const TdaAT_Item b = *item2;
  *difference = 0;
  if (a.deviceCode != b.deviceCode) return ED_RESULT_BAD_DEVICE;
  const uint8_t deviceType = deviceTypeOf(a.deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  const uint8_t unit = resolveUnit(accessUnit, deviceType);
  if (unit == 2) return ED_RESULT_BAD_DEVICE;
  if (unit == 1) {
    *difference = bitPosition(a) - bitPosition(b);
    return ED_RESULT_OK;
  }
  const int64_t words = int64_t{a.address()} - int64_t{b.address()};
  const int64_t divisor = wordsPerUnit(unit) != 0 ? wordsPerUnit(unit) : 1;
  *difference = words;
  // An uneven distance is refused but stays in words: 3 words apart in two-word values leaves a
  // difference of 3. Bit numbers play no part in word units.
  if (words % divisor != 0) return ED_RESULT_BAD_DEVICE;
  *difference = words / divisor;
  return ED_RESULT_OK;
}

}  // namespace reference

// Mostly the areas' codes, units 0 to 7 and addresses near the areas' ends,
// now and then anything at all.
struct Draw {
  // A fixed seed makes a given build draw the same cases on each run, so a failure can be
  // repeated.
  std::mt19937 random{16};

  uint32_t below(uint32_t n) { return static_cast<uint32_t>(random() % n); }
  bool now() { return below(6) == 0; }

  uint16_t deviceCode() {
    static constexpr uint16_t kCodes[] = {kCoilCode, kDiscreteInputCode, kInputRegisterCode,
                                          kHoldingRegisterCode};
    return now() ? static_cast<uint16_t>(random()) : kCodes[below(4)];
  }
  uint8_t unit() { return static_cast<uint8_t>(now() ? random() : below(8)); }
  uint32_t address() {
    static constexpr uint32_t kNear[] = {0, 1, 3, 0x0FFC, 0x0FFF, 0x1000, 0xFFFC, 0xFFFF, 0x10000};
    if (now()) return static_cast<uint32_t>(random());
    // Adding 0 to 2 straddles the limits: 0xFFFF becomes 0xFFFF, 0x10000 or 0x10001.
    return kNear[below(std::size(kNear))] + below(3);
  }
  uint16_t header() {
    return static_cast<uint16_t>(now() ? random() : (0x0300 | (below(3) == 0 ? below(64) : 0)));
  }
  TdaAT_Item item(uint16_t code) { return makeItem(code, address(), header()); }
  int32_t offset() {
    if (now()) return static_cast<int32_t>(random());
    // Ranges from -98304 to 98303, enough to leave an area of 65536 words from either end.
    return static_cast<int32_t>(below(0x30000)) - 0x18000;
  }
};

TEST(ArithmeticReference, AgreesWithTheReplacedFormOnCodeAndOutput) {
  CMOD_SIOM driver;
  Draw draw;
  for (int i = 0; i < 400000; ++i) {
    // Draws 0 to 17, so the refused models 16 and 17 come up as well.
    const uint16_t model = static_cast<uint16_t>(draw.below(18));
    const uint8_t unit = draw.unit();
    const uint16_t code = draw.deviceCode();
    const TdaAT_Item item = draw.item(code);
    // Usually shares the first item's code, because two different codes end the comparison before
    // any distance is worked out.
    const TdaAT_Item other = draw.item(draw.now() ? draw.deviceCode() : code);
    const int32_t offset = draw.offset();
    SCOPED_TRACE(describe(item) + " " + describe(other) + " model " + std::to_string(model) +
                 " unit " + std::to_string(unit) + " offset " + std::to_string(offset));

    TdaAT_Item in = item;
    // Both outputs start with the same marker bytes, so the comparison also catches one side
    // writing where the other does not.
    TdaAT_Item got = markerFilled<TdaAT_Item>();
    TdaAT_Item want = markerFilled<TdaAT_Item>();
    ASSERT_EQ(driver.ED_GetFirstAddress(model, unit, &in, &got),
              reference::first(model, unit, &item, &want));
    ASSERT_TRUE(sameBytes(got, want)) << describe(got) << " want " << describe(want);

    got = markerFilled<TdaAT_Item>();
    want = markerFilled<TdaAT_Item>();
    ASSERT_EQ(driver.ED_GetLastAddress(model, unit, &in, &got),
              reference::last(model, unit, &item, &want));
    ASSERT_TRUE(sameBytes(got, want)) << describe(got) << " want " << describe(want);

    got = markerFilled<TdaAT_Item>();
    want = markerFilled<TdaAT_Item>();
    ASSERT_EQ(driver.ED_GetDeviceItemFromOffset(model, unit, &in, offset, &got),
              reference::offsetBy(model, unit, &item, offset, &want));
    ASSERT_TRUE(sameBytes(got, want)) << describe(got) << " want " << describe(want);

    TdaAT_Item in2 = other;
    int64_t gotDifference = -7;
    int64_t wantDifference = -7;
    ASSERT_EQ(driver.ED_CompareDeviceItem(model, unit, &in, &in2, &gotDifference),
              reference::distance(model, unit, &item, &other, &wantDifference));
    ASSERT_EQ(gotDifference, wantDifference);
  }
}

}  // namespace
