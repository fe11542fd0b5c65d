// Address text to device item: every form the parser accepts, every failure
// with its code, and the item left byte for byte as it was on a failure.
#include <gtest/gtest.h>

#include "driver/CMOD_SIOM.h"
#include "item_support.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::isMarkerFilled;
using test_support::markerFilled;
using test_support::narrow;

namespace {

// What one parse gives: a code, and on success the item's area and position.
struct Outcome {
  // Unless this is ED_RESULT_OK the other members are not compared, so fails() can leave them at
  // their defaults.
  uint32_t result;
  uint16_t deviceCode = 0;
  uint32_t address = 0;
  uint8_t bitNo = 0;
};

Outcome fails(uint32_t result) { return {result}; }
Outcome gives(uint16_t deviceCode, uint32_t address, uint8_t bitNo = 0) {
  return {ED_RESULT_OK, deviceCode, address, bitNo};
}

// A text has one outcome per mode because the same digits can be read differently: 400105 is
// register address 104 in word mode but address 0, bit 5 in bit mode.
struct ParseCase {
  const u16char* text;
  Outcome word;  // bitMode false
  Outcome bit;   // bitMode true
};

// Parses into an item filled with marker bytes. A failure must leave those markers; a success must
// match an item built from the expected values byte for byte. The bit number is compared through
// header alone, so a caller has to put want.bitNo into it.
void expectParse(uint16_t model, bool bitMode, const u16char* text, const Outcome& want,
                 uint16_t header) {
  SCOPED_TRACE(testing::Message() << "\"" << narrow(text) << "\" bitMode " << bitMode << " model "
                                  << model);
  CMOD_SIOM driver;
  TdaAT_Item item = markerFilled<TdaAT_Item>();
  EXPECT_EQ(driver.ED_StringToDeviceItem(model, bitMode, text, &item), want.result);
  if (want.result != ED_RESULT_OK) {
    EXPECT_TRUE(isMarkerFilled(item)) << describe(item);
    return;
  }
  EXPECT_TRUE(sameBytes(item, makeItem(want.deviceCode, want.address, header))) << describe(item);
}

void expectParse0(bool bitMode, const u16char* text, const Outcome& want) {
  expectParse(0, bitMode, text, want, header0(want.deviceCode, want.bitNo));
}

// The first digit picks the area and the rest is a number from 1 to 65536, stored less one. For
// registers, bit mode takes the last two digits as the bit: 400001 splits into 000 and 01, so the
// number is 0 and out of range, while 465536 splits into 655 and 36 and fails as a bit number
// above 15. Coils and discrete inputs need no such split: for 000018, 18 - 1 = 17 is item 1, bit
// 1.
TEST(StringToDeviceItem, AcceptsTheAddressFormsOfEachAreaAndMode) {
  // In 400000,16 both parts are wrong and the range error wins, so the number is judged before the
  // separated bit. The text starting with U+0134 checks that whole 16-bit units are compared: its
  // low byte is 0x34, the digit 4. With an underscore in second place the first two units are
  // dropped, so 4_00001 is the first coil and not a holding register.
  const ParseCase cases[] = {
      // holding registers: five digits, shorter digit strings, range
      {u"400001", gives(kHoldingRegisterCode, 0), fails(ED_RESULT_RANGE)},
      {u"465536", gives(kHoldingRegisterCode, 65535), fails(ED_RESULT_SYNTAX)},
      {u"465537", fails(ED_RESULT_RANGE), fails(ED_RESULT_SYNTAX)},
      {u"400000", fails(ED_RESULT_RANGE), fails(ED_RESULT_RANGE)},
      {u"41", gives(kHoldingRegisterCode, 0), fails(ED_RESULT_SYNTAX)},
      {u"415", gives(kHoldingRegisterCode, 14), fails(ED_RESULT_SYNTAX)},
      {u"40", fails(ED_RESULT_RANGE), fails(ED_RESULT_SYNTAX)},
      {u"4", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"300001", gives(kInputRegisterCode, 0), fails(ED_RESULT_RANGE)},
      {u"4000001", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_RANGE)},
      // coils and discrete inputs: word mode only at the start of a word
      {u"000001", gives(kCoilCode, 0), gives(kCoilCode, 0)},
      {u"000017", gives(kCoilCode, 1), gives(kCoilCode, 1)},
      {u"000018", fails(ED_RESULT_SYNTAX), gives(kCoilCode, 1, 1)},
      {u"065536", fails(ED_RESULT_SYNTAX), gives(kCoilCode, 4095, 15)},
      {u"065521", gives(kCoilCode, 4095), gives(kCoilCode, 4095)},
      {u"065537", fails(ED_RESULT_RANGE), fails(ED_RESULT_RANGE)},
      {u"100016", fails(ED_RESULT_SYNTAX), gives(kDiscreteInputCode, 0, 15)},
      {u"100017", gives(kDiscreteInputCode, 1), gives(kDiscreteInputCode, 1)},
      {u"01", gives(kCoilCode, 0), gives(kCoilCode, 0)},
      {u"00", fails(ED_RESULT_RANGE), fails(ED_RESULT_RANGE)},
      // the range is tested before a sixth digit is refused
      {u"0000000", fails(ED_RESULT_RANGE), fails(ED_RESULT_RANGE)},
      {u"0000011", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"0700000", fails(ED_RESULT_RANGE), fails(ED_RESULT_RANGE)},
      {u"00001,1", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      // separated bit numbers
      {u"400001,15", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 15)},
      {u"400001,5", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 5)},
      {u"400001,00", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 0)},
      {u"400001 15", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 15)},
      {u"400001.16", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"400000,16", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_RANGE)},
      {u"400001,", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"400001,123", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"400001,5x", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"400001a5", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"400001  5", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"41,5", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 5)},
      {u"4,5", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"465536.0", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 65535, 0)},
      {u"465537,0", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_RANGE)},
      {u"4000001,1", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      // unseparated bit numbers: the last two of 3 to 7 digits
      {u"40000105", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 5)},
      {u"4000105", fails(ED_RESULT_SYNTAX), gives(kHoldingRegisterCode, 0, 5)},
      {u"400105", gives(kHoldingRegisterCode, 104), gives(kHoldingRegisterCode, 0, 5)},
      {u"4105", gives(kHoldingRegisterCode, 104), gives(kHoldingRegisterCode, 0, 5)},
      {u"410", gives(kHoldingRegisterCode, 9), fails(ED_RESULT_SYNTAX)},
      {u"30000115", fails(ED_RESULT_SYNTAX), gives(kInputRegisterCode, 0, 15)},
      {u"465536151", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"465536x5", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"4x0105", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      // no area prefix, or a non-digit where digits belong
      {u"3x", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"200001", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"500001", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"A00001", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"0x0001", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"\u013400001", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      // a skipped pair in front
      {u"1_400001", gives(kHoldingRegisterCode, 0), fails(ED_RESULT_RANGE)},
      {u"x_000017", gives(kCoilCode, 1), gives(kCoilCode, 1)},
      {u"4_00001", gives(kCoilCode, 0), gives(kCoilCode, 0)},
      {u"4_400105", gives(kHoldingRegisterCode, 104), gives(kHoldingRegisterCode, 0, 5)},
      {u"_4", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"4_", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"4_4", fails(ED_RESULT_SYNTAX), fails(ED_RESULT_SYNTAX)},
      {u"", fails(ED_RESULT_BAD_PARAM), fails(ED_RESULT_BAD_PARAM)},
  };
  for (const ParseCase& c : cases) {
    expectParse0(false, c.text, c.word);
    expectParse0(true, c.text, c.bit);
  }
}

TEST(StringToDeviceItem, AcceptsEachOfTheEightSeparators) {
  for (const u16char separator : u" ,-./:;\\") {
    // Looping over a string literal also visits its terminating NUL, which is not one of the
    // separators.
    if (separator == u'\0') break;
    // Puts the separator between 400002 and 9: address 1, bit 9 in bit mode, but refused in word
    // mode, which takes no bit number.
    const u16char text[] = {u'4', u'0', u'0', u'0', u'0', u'2', separator, u'9', u'\0'};
    expectParse0(true, text, gives(kHoldingRegisterCode, 1, 9));
    expectParse0(false, text, fails(ED_RESULT_SYNTAX));
  }
  // Near misses stay refused, among them a tab where a space would do, and an underscore, which
  // has a meaning only as the second unit of the text.
  for (const u16char other : u"+_|*\t#") {
    if (other == u'\0') break;
    const u16char text[] = {u'4', u'0', u'0', u'0', u'0', u'2', other, u'9', u'\0'};
    expectParse0(true, text, fails(ED_RESULT_SYNTAX));
  }
}

// The expected headers start from 0x0300. Model bit 2 adds 0x0800 in each area, model bit 3 adds
// 0x0040 for holding registers, and the low bits hold the bit number. So model 8 with bit 7 gives
// 0x0347, while a discrete input under model 15 gets 0x0B0F, without 0x0040. A coil's 0x0040 comes
// from its area and not from the model.
TEST(StringToDeviceItem, ComposesTheHeaderFromTheModel) {
  const struct {
    uint16_t model;
    bool bitMode;
    const u16char* text;
    Outcome want;
    uint16_t header;
  } cases[] = {
      {12, false, u"400001", gives(kHoldingRegisterCode, 0), 0x0B40},
      {12, false, u"000017", gives(kCoilCode, 1), 0x0B40},
      {4, false, u"300001", gives(kInputRegisterCode, 0), 0x0B00},
      {8, true, u"400001,07", gives(kHoldingRegisterCode, 0, 7), 0x0347},
      {15, true, u"100016", gives(kDiscreteInputCode, 0, 15), 0x0B0F},
      {3, false, u"400001", gives(kHoldingRegisterCode, 0), 0x0300},
  };
  for (const auto& c : cases) expectParse(c.model, c.bitMode, c.text, c.want, c.header);
}

// An invalid model is reported before a null text or item is noticed. The item is checked once,
// after the failing calls that were given it, since a stray write by one of them would still show.
TEST(StringToDeviceItem, ChecksTheModelThenThePointers) {
  CMOD_SIOM driver;
  TdaAT_Item item = markerFilled<TdaAT_Item>();
  EXPECT_EQ(driver.ED_StringToDeviceItem(16, false, nullptr, &item), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(driver.ED_StringToDeviceItem(16, true, u"400001", &item), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(driver.ED_StringToDeviceItem(0xFFFF, false, u"400001", &item), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(driver.ED_StringToDeviceItem(0, false, nullptr, &item), ED_RESULT_BAD_PARAM);
  EXPECT_TRUE(isMarkerFilled(item));
  EXPECT_EQ(driver.ED_StringToDeviceItem(0, false, u"400001", nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_StringToDeviceItem(16, false, u"400001", nullptr), ED_RESULT_BAD_MODEL);
}

// A success writes all 8 bytes, whatever the item held.
TEST(StringToDeviceItem, WritesTheWholeItemOnSuccess) {
  CMOD_SIOM driver;
  // Starts with all bits set, so a field that was merged in rather than overwritten would keep
  // stray ones. Bit 15 of the last register must leave exactly the header 0x030F.
  TdaAT_Item item = makeItem(0xFFFF, 0xFFFFFFFF, 0xFFFF);
  ASSERT_EQ(driver.ED_StringToDeviceItem(0, true, u"465536,15", &item), ED_RESULT_OK);
  EXPECT_TRUE(sameBytes(item, makeItem(kHoldingRegisterCode, 65535, 0x030F))) << describe(item);
}

}  // namespace
