// First and last address of an area, stepping an item by an offset and the
// distance between items: results, and outputs left untouched, zeroed or
// written exactly as the checks decide.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "item_support.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::isMarkerFilled;
using test_support::markerFilled;

namespace {

// What an output item holds after a call.
struct ItemAfter {
  // Zeroed and Untouched are kept apart because they tell how far a refused call got: a refusal
  // before the output is cleared leaves the marker, a later one leaves zeros. The item below
  // counts only for Written.
  enum Kind { Untouched, Zeroed, Written } kind;
  TdaAT_Item item{};
};

ItemAfter untouched() { return {ItemAfter::Untouched}; }
ItemAfter zeroed() { return {ItemAfter::Zeroed}; }
ItemAfter written(const TdaAT_Item& item) { return {ItemAfter::Written, item}; }

// This works only if the caller filled the item with the marker before the call. Whole records are
// compared, so a stray header bit fails as surely as a wrong address.
void expectItemAfter(const TdaAT_Item& out, const ItemAfter& want) {
  switch (want.kind) {
    case ItemAfter::Untouched:
      EXPECT_TRUE(isMarkerFilled(out)) << describe(out);
      break;
    case ItemAfter::Zeroed:
      EXPECT_TRUE(sameBytes(out, TdaAT_Item{})) << describe(out);
      break;
    case ItemAfter::Written:
      EXPECT_TRUE(sameBytes(out, want.item)) << describe(out) << " want " << describe(want.item);
      break;
  }
}

// Only the device code of the source is read; the rest is noise.
TdaAT_Item sourceOf(uint16_t deviceCode) { return makeItem(deviceCode, 0x12345678, 0xFFFF); }

// Shared by the tests for the first and the last address, whose methods take the same arguments.
struct AreaCase {
  uint16_t model;
  // The tables use 1 for bit, 2 for byte, 3 for word, 4 for double word and 5 for quad word; 0
  // gives the same results as a word.
  uint8_t accessUnit;
  uint16_t deviceCode;
  uint32_t result;
  ItemAfter out;
};

TEST(GetFirstAddress, ComposesTheAreasFirstItem) {
  // The rows fix the order of checks: model, then device code, then the output is cleared, then
  // the unit. So 0x1234 with model 16 reports the model, and an unknown code with the byte unit
  // leaves the output alone, while a known code with the byte unit leaves zeros. The expected
  // header depends on model and area: holding registers give 0x0300 for model 0, 0x0340 for model
  // 8 and 0x0B40 for model 12, while coils have 0x0340 already at model 0.
  const AreaCase cases[] = {
      {0, 0, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0, 0x0300))},
      {12, 0, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0, 0x0B40))},
      {8, 3, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0, 0x0340))},
      {0, 1, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0, 0x0340))},
      {8, 0, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0, 0x0340))},
      {4, 5, kDiscreteInputCode, ED_RESULT_OK, written(makeItem(kDiscreteInputCode, 0, 0x0B00))},
      {15, 4, kInputRegisterCode, ED_RESULT_OK, written(makeItem(kInputRegisterCode, 0, 0x0B00))},
      // units above 5 are accepted here
      {0, 7, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0, 0x0300))},
      {0, 255, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0, 0x0340))},
      // byte: cleared, then refused
      {0, 2, kHoldingRegisterCode, ED_RESULT_BAD_DEVICE, zeroed()},
      // before the output is cleared
      {16, 0, kHoldingRegisterCode, ED_RESULT_BAD_MODEL, untouched()},
      {16, 0, 0x1234, ED_RESULT_BAD_MODEL, untouched()},
      {0, 0, 0x1234, ED_RESULT_BAD_DEVICE, untouched()},
      {0, 2, 0x0100, ED_RESULT_BAD_DEVICE, untouched()},
  };
  CMOD_SIOM driver;
  for (const AreaCase& c : cases) {
    // The unit is a uint8_t, which a stream would print as a character, hence the int.
    SCOPED_TRACE(testing::Message() << "model " << c.model << " unit " << int{c.accessUnit}
                                    << " code " << c.deviceCode);
    // The address 0x12345678 and header 0xFFFF of the source must leave no trace, as the expected
    // items start at address 0 with a header built anew.
    TdaAT_Item source = sourceOf(c.deviceCode);
    TdaAT_Item first = markerFilled<TdaAT_Item>();
    EXPECT_EQ(driver.ED_GetFirstAddress(c.model, c.accessUnit, &source, &first), c.result);
    expectItemAfter(first, c.out);
  }
}

TEST(GetLastAddress, GivesTheLastItemWhereAValueOfTheUnitFits) {
  // The last address leaves room for one whole value. Holding registers end at 0xFFFF, so a double
  // word starts at 0xFFFE at the latest and a quad word at 0xFFFC, covering 0xFFFC to 0xFFFF. Coil
  // addresses count words of 16 bits and end at 0x0FFF. For the bit unit the address is the last
  // word and the low header bits hold bit 15, as in 0x030F. Unlike the first address, a unit above
  // 5 is refused here, yet the output still holds the area's first item.
  const AreaCase cases[] = {
      {0, 0, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0xFFFF, 0x0300))},
      {0, 3, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0xFFFF, 0x0300))},
      {0, 1, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0xFFFF, 0x030F))},
      {0, 4, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0xFFFE, 0x0300))},
      {0, 5, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0xFFFC, 0x0300))},
      {12, 1, kHoldingRegisterCode, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 0xFFFF, 0x0B4F))},
      {0, 0, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0x0FFF, 0x0340))},
      {0, 3, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0x0FFF, 0x0340))},
      {0, 1, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0x0FFF, 0x034F))},
      {0, 4, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0x0FFE, 0x0340))},
      {0, 5, kCoilCode, ED_RESULT_OK, written(makeItem(kCoilCode, 0x0FFC, 0x0340))},
      {0, 1, kDiscreteInputCode, ED_RESULT_OK,
       written(makeItem(kDiscreteInputCode, 0x0FFF, 0x030F))},
      {4, 5, kInputRegisterCode, ED_RESULT_OK,
       written(makeItem(kInputRegisterCode, 0xFFFC, 0x0B00))},
      // a unit above 5: the first item's code and header, address 0
      {0, 6, kHoldingRegisterCode, ED_RESULT_BAD_DEVICE,
       written(makeItem(kHoldingRegisterCode, 0, 0x0300))},
      {8, 255, kHoldingRegisterCode, ED_RESULT_BAD_DEVICE,
       written(makeItem(kHoldingRegisterCode, 0, 0x0340))},
      {0, 2, kCoilCode, ED_RESULT_BAD_DEVICE, zeroed()},
      {16, 0, kHoldingRegisterCode, ED_RESULT_BAD_MODEL, untouched()},
      {0, 0, 0x1234, ED_RESULT_BAD_DEVICE, untouched()},
  };
  CMOD_SIOM driver;
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " unit " << int{c.accessUnit}
                                    << " code " << c.deviceCode);
    TdaAT_Item source = sourceOf(c.deviceCode);
    // Refilled for each row, so an item left by an earlier row cannot pass for the result of this
    // one.
    TdaAT_Item last = markerFilled<TdaAT_Item>();
    EXPECT_EQ(driver.ED_GetLastAddress(c.model, c.accessUnit, &source, &last), c.result);
    expectItemAfter(last, c.out);
  }
}

struct OffsetCase {
  uint16_t model;
  uint8_t accessUnit;
  TdaAT_Item source;
  // Counted in units, not addresses: 5 means 5 addresses for words, 10 for double words and 20 for
  // quad words.
  int32_t offset;
  uint32_t result;
  ItemAfter out;
};

// For words and larger units the new address is address + offset * size: 100 - 25 * 4 = 0 is
// accepted, 100 - 26 * 4 = -4 is refused. For bits the position is address * 16 + bitNo + offset,
// split again afterwards: 10 * 16 + 3 - 4 = 159 is address 9, bit 15. With bitNo 32, 10 * 16 + 32
// = 192 is address 12, bit 0. Only the result is tested against the area, which is why a source at
// 0x10000 may step back to 0xFFFF.
TEST(GetDeviceItemFromOffset, MovesAddressAndBitNoExactly) {
  constexpr int32_t kMax = 2147483647;
  // Written as a subtraction because 2147483648 by itself does not fit an int32_t.
  constexpr int32_t kMin = -kMax - 1;
  // The large values are picked so that 32-bit arithmetic would land on an accepted address.
  // 0x40000000 quad words are 2^32 addresses, which would wrap back to 100; address 0x10000000
  // times 16 is 2^32 bits, which would wrap to bit 5 of address 0; and kMin double words from coil
  // 0 would wrap to 0. The sum must therefore be formed in a wider type.
  const OffsetCase cases[] = {
      // words, double words, quad words
      {0, 3, item0(kHoldingRegisterCode, 100), 5, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 105))},
      {0, 4, item0(kHoldingRegisterCode, 100), 5, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 110))},
      {0, 5, item0(kHoldingRegisterCode, 100), 5, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 120))},
      {0, 5, item0(kHoldingRegisterCode, 100), -25, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 0))},
      {0, 5, item0(kHoldingRegisterCode, 100), -26, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 3, item0(kHoldingRegisterCode, 0xFFFE), 1, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 0xFFFF))},
      {0, 3, item0(kHoldingRegisterCode, 0xFFFE), 2, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 0, item0(kCoilCode, 1), 1, ED_RESULT_OK, written(item0(kCoilCode, 2))},
      {0, 3, item0(kCoilCode, 0x0FFF), 1, ED_RESULT_BAD_PARAM, zeroed()},
      // bits
      {0, 1, item0(kHoldingRegisterCode, 10, 15), 1, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 11, 0))},
      {0, 1, item0(kHoldingRegisterCode, 10, 3), -4, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 9, 15))},
      {0, 1, item0(kHoldingRegisterCode, 0, 0), -1, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 1, item0(kHoldingRegisterCode, 0xFFFF, 15), 1, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 1, item0(kCoilCode, 0), 65535, ED_RESULT_OK, written(item0(kCoilCode, 0x0FFF, 15))},
      {0, 1, item0(kCoilCode, 0), 65536, ED_RESULT_BAD_PARAM, zeroed()},
      // all six bits of bitNo count in a bit step
      {0, 1, makeItem(kHoldingRegisterCode, 10, 0x0320), 0, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 12))},
      // a unit other than bit needs bitNo 0
      {0, 3, item0(kHoldingRegisterCode, 10, 3), 0, ED_RESULT_BAD_DEVICE, zeroed()},
      {0, 0, item0(kHoldingRegisterCode, 10, 3), 0, ED_RESULT_BAD_DEVICE, zeroed()},
      {0, 6, item0(kHoldingRegisterCode, 10), 0, ED_RESULT_BAD_DEVICE, zeroed()},
      {0, 2, item0(kHoldingRegisterCode, 10), 0, ED_RESULT_BAD_DEVICE, zeroed()},
      // the source's flags and other header bits stay; the model is not applied
      {0, 3, makeItem(kHoldingRegisterCode, 5, 0x0B40), 1, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 6, 0x0B40))},
      {15, 1, makeItem(kHoldingRegisterCode, 5, 0xF083), 1, ED_RESULT_OK,
       written(makeItem(kHoldingRegisterCode, 5, 0xF084))},
      // the source's own address is not checked against the area
      {0, 3, item0(kHoldingRegisterCode, 0x10000), -1, ED_RESULT_OK,
       written(item0(kHoldingRegisterCode, 0xFFFF))},
      // nothing wraps at 32 bits
      {0, 4, item0(kCoilCode, 0x0FFF), kMax, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 4, item0(kCoilCode, 0), kMin, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 5, item0(kHoldingRegisterCode, 0), kMax, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 5, item0(kHoldingRegisterCode, 100), 0x40000000, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 1, item0(kHoldingRegisterCode, 0x10000000), 5, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 3, item0(kHoldingRegisterCode, 0xFFFFFFFF), 1, ED_RESULT_BAD_PARAM, zeroed()},
      {0, 3, item0(kHoldingRegisterCode, 0xFFFFFFFF), kMin, ED_RESULT_BAD_PARAM, zeroed()},
      // before the output is cleared
      {16, 3, item0(kHoldingRegisterCode, 100), 0, ED_RESULT_BAD_MODEL, untouched()},
      {0, 3, makeItem(0x1234, 100, 0x0300), 0, ED_RESULT_BAD_DEVICE, untouched()},
  };
  CMOD_SIOM driver;
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << int{c.accessUnit} << " from "
                                    << describe(c.source) << " by " << c.offset);
    // The row is const, so the call works on a copy, which is compared with the row afterwards.
    TdaAT_Item source = c.source;
    TdaAT_Item moved = markerFilled<TdaAT_Item>();
    EXPECT_EQ(driver.ED_GetDeviceItemFromOffset(c.model, c.accessUnit, &source, c.offset, &moved),
              c.result);
    expectItemAfter(moved, c.out);
    // With separate records the input must stay as it was, on success and on refusal alike.
    EXPECT_TRUE(sameBytes(source, c.source));
  }
}

// What difference holds after a call; kUntouched keeps the marker.
constexpr int64_t kUntouched = INT64_MIN;

struct CompareCase {
  uint16_t model;
  uint8_t accessUnit;
  TdaAT_Item item1;
  TdaAT_Item item2;
  uint32_t result;
  // Needs 64 bits: the largest row, 0xFFFFFFFF * 16 + 63, is 68719476783.
  int64_t difference;
};

TEST(CompareDeviceItem, CountsItem1MinusItem2InTheUnit) {
  // The distance in addresses is divided by the unit's size: 110 - 100 = 10 gives 5 double words.
  // It is not a multiple of 4, so quad words are refused, but the undivided 10 stays in the
  // output; likewise 100 - 103 leaves -3. Bits subtract whole positions: (2 * 16 + 3) - (1 * 16 +
  // 15) = 4. A unit above 5, such as 9, counts as words. Differing or unknown device codes and the
  // byte unit leave 0, and a bad model is refused before the output is touched.
  const CompareCase cases[] = {
      {0, 3, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100), ED_RESULT_OK, 10},
      {0, 3, item0(kHoldingRegisterCode, 100), item0(kHoldingRegisterCode, 110), ED_RESULT_OK, -10},
      {0, 4, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100), ED_RESULT_OK, 5},
      {0, 5, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100),
       ED_RESULT_BAD_DEVICE, 10},
      {0, 5, item0(kHoldingRegisterCode, 108), item0(kHoldingRegisterCode, 100), ED_RESULT_OK, 2},
      {0, 4, item0(kHoldingRegisterCode, 100), item0(kHoldingRegisterCode, 103),
       ED_RESULT_BAD_DEVICE, -3},
      {0, 4, item0(kHoldingRegisterCode, 100), item0(kHoldingRegisterCode, 104), ED_RESULT_OK, -2},
      {0, 0, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100), ED_RESULT_OK, 10},
      {0, 9, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100), ED_RESULT_OK, 10},
      // bits: no divisibility test; words: bitNo not looked at
      {0, 1, item0(kHoldingRegisterCode, 2, 3), item0(kHoldingRegisterCode, 1, 15), ED_RESULT_OK,
       4},
      {0, 1, item0(kCoilCode, 0x0FFF, 15), item0(kCoilCode, 0), ED_RESULT_OK, 65535},
      {0, 3, item0(kHoldingRegisterCode, 7, 0), item0(kHoldingRegisterCode, 7, 9), ED_RESULT_OK, 0},
      // exact beyond 32 bits; addresses are not checked against the area
      {0, 3, item0(kHoldingRegisterCode, 0xFFFFFFFF), item0(kHoldingRegisterCode, 0), ED_RESULT_OK,
       0xFFFFFFFF},
      {0, 3, item0(kHoldingRegisterCode, 0), item0(kHoldingRegisterCode, 0xFFFFFFFF), ED_RESULT_OK,
       -0xFFFFFFFFLL},
      {0, 1, makeItem(kHoldingRegisterCode, 0xFFFFFFFF, 0x033F), item0(kHoldingRegisterCode, 0),
       ED_RESULT_OK, 0xFFFFFFFFLL * 16 + 63},
      // refused after difference is set to 0
      {0, 3, item0(kHoldingRegisterCode, 1), item0(kInputRegisterCode, 1), ED_RESULT_BAD_DEVICE, 0},
      {0, 3, makeItem(0x1234, 1, 0), makeItem(0x1234, 0, 0), ED_RESULT_BAD_DEVICE, 0},
      {0, 2, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100),
       ED_RESULT_BAD_DEVICE, 0},
      {16, 3, item0(kHoldingRegisterCode, 110), item0(kHoldingRegisterCode, 100),
       ED_RESULT_BAD_MODEL, kUntouched},
  };
  CMOD_SIOM driver;
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << int{c.accessUnit} << " " << describe(c.item1)
                                    << " minus " << describe(c.item2));
    TdaAT_Item item1 = c.item1;
    TdaAT_Item item2 = c.item2;
    int64_t difference = markerFilled<int64_t>();
    EXPECT_EQ(driver.ED_CompareDeviceItem(c.model, c.accessUnit, &item1, &item2, &difference),
              c.result);
    // The sentinel stands in the table only; the untouched output itself holds the marker pattern,
    // so it needs its own test.
    if (c.difference == kUntouched) {
      EXPECT_TRUE(isMarkerFilled(difference)) << difference;
    } else {
      // Checked for refused rows too, because callers can see the undivided distance or the 0 left
      // there.
      EXPECT_EQ(difference, c.difference);
    }
  }
}

TEST(AddressArithmetic, NullPointersAreRefusedBeforeAnythingIsWritten) {
  CMOD_SIOM driver;
  // A valid item with model 0 and unit 0 leaves the null pointer as the sole reason for a refusal.
  TdaAT_Item item = item0(kHoldingRegisterCode, 1);
  // One output serves all the calls and is looked at once at the end, so a write by a single one
  // of them shows.
  TdaAT_Item out = markerFilled<TdaAT_Item>();
  int64_t difference = markerFilled<int64_t>();
  EXPECT_EQ(driver.ED_GetFirstAddress(0, 0, nullptr, &out), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetFirstAddress(0, 0, &item, nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetLastAddress(0, 0, nullptr, &out), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetLastAddress(0, 0, &item, nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetDeviceItemFromOffset(0, 0, nullptr, 1, &out), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetDeviceItemFromOffset(0, 0, &item, 1, nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_CompareDeviceItem(0, 0, nullptr, &item, &difference), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_CompareDeviceItem(0, 0, &item, nullptr, &difference), ED_RESULT_BAD_PARAM);
  // Comparing an item with itself would otherwise succeed with 0, so the refusal comes from the
  // missing output alone.
  EXPECT_EQ(driver.ED_CompareDeviceItem(0, 0, &item, &item, nullptr), ED_RESULT_BAD_PARAM);
  // the model is checked first
  EXPECT_EQ(driver.ED_GetFirstAddress(16, 0, nullptr, nullptr), ED_RESULT_BAD_MODEL);
  // Several arguments are wrong at once here, and the code returned tells which check runs first.
  EXPECT_EQ(driver.ED_GetDeviceItemFromOffset(16, 0, nullptr, 1, nullptr), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(driver.ED_CompareDeviceItem(16, 0, nullptr, nullptr, nullptr), ED_RESULT_BAD_MODEL);
  EXPECT_TRUE(isMarkerFilled(out));
  EXPECT_TRUE(isMarkerFilled(difference));
}

// One record passed as both input and output gives what two records give.
TEST(AddressArithmetic, OneRecordMayBeInputAndOutput) {
  // The expected output is left empty because it is not read: the call with two records supplies
  // it. The rows cover a word step, a bit step with extra header bits, a result below the area and
  // a refused unit.
  const OffsetCase offsets[] = {
      {0, 3, item0(kHoldingRegisterCode, 100), 5, ED_RESULT_OK, {}},
      {0, 1, makeItem(kHoldingRegisterCode, 10, 0x0B4F), 1, ED_RESULT_OK, {}},
      {0, 1, item0(kCoilCode, 0), -1, ED_RESULT_BAD_PARAM, {}},
      {0, 2, item0(kCoilCode, 3), 1, ED_RESULT_BAD_DEVICE, {}},
  };
  CMOD_SIOM driver;
  for (const OffsetCase& c : offsets) {
    SCOPED_TRACE(testing::Message() << "unit " << int{c.accessUnit} << " from "
                                    << describe(c.source) << " by " << c.offset);
    TdaAT_Item source = c.source;
    TdaAT_Item apart = markerFilled<TdaAT_Item>();
    // This reference run also has its code checked, so both runs cannot agree on a wrong result
    // code.
    EXPECT_EQ(driver.ED_GetDeviceItemFromOffset(0, c.accessUnit, &source, c.offset, &apart),
              c.result);
    TdaAT_Item record = c.source;
    // The output is cleared before the result is written, so the method must take code, address
    // and header from the input beforehand. Clearing first would wipe the source: the first row
    // would lose its device code and the 100 that 5 is added to.
    EXPECT_EQ(driver.ED_GetDeviceItemFromOffset(0, c.accessUnit, &record, c.offset, &record),
              c.result);
    // In the refused rows the separate output is zeroed, so the shared record must end as zeros
    // too and not keep its source values.
    EXPECT_TRUE(sameBytes(record, apart)) << describe(record) << " apart " << describe(apart);
  }
  // The units cover the distinct paths: a plain address, a bit number, the refused byte, a quad
  // word with its earlier last address, and 6, which the first address accepts and the last
  // address refuses.
  for (const uint8_t unit : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{5}, uint8_t{6}}) {
    SCOPED_TRACE(testing::Message() << "unit " << int{unit});
    // Both methods have the same signature, so one loop can call them through a member pointer.
    for (const auto hook : {&CMOD_SIOM::ED_GetFirstAddress, &CMOD_SIOM::ED_GetLastAddress}) {
      TdaAT_Item source = sourceOf(kCoilCode);
      TdaAT_Item apart = markerFilled<TdaAT_Item>();
      // The code is taken from the run with two records instead of a table, since for unit 6 the
      // two methods differ.
      const uint32_t result = (driver.*hook)(12, unit, &source, &apart);
      // Built afresh, so that the shared run starts from the same noise in address and header as
      // the separate one.
      TdaAT_Item record = sourceOf(kCoilCode);
      EXPECT_EQ((driver.*hook)(12, unit, &record, &record), result);
      EXPECT_TRUE(sameBytes(record, apart)) << describe(record) << " apart " << describe(apart);
    }
  }
}

}  // namespace
