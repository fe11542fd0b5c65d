// The base class's generic address operations for a driver that overrides
// none of the address hooks: the hooks' answer passes through, nothing is
// written, and the base's own display text is the decimal address.
#include <gtest/gtest.h>

#include "host/CEdDriver.h"
#include "modbus/item_support.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::isMarkerFilled;
using test_support::markerFilled;
using test_support::narrow;

namespace {

// A subclass that overrides nothing is called directly, without the exports, to pin down what the
// base answers by itself. Outputs are filled with a marker beforehand, so one left alone can be
// told from one overwritten with zeros. The using declaration opens the address text method to the
// tests.
class PlainDriver : public CEdDriver {
 public:
  using CEdDriver::DeviceItemAddressString;
};

TEST(BaseAddressOperations, PassOnTheUnservedHooksAndWriteNothing) {
  PlainDriver driver;
  TdaAT_Item item = item0(kHoldingRegisterCode, 5);
  TdaAT_Item out = markerFilled<TdaAT_Item>();
  u16char text[4] = {u'#', u'#', u'#', u'#'};
  int64_t difference = markerFilled<int64_t>();
  EXPECT_EQ(driver.StringToDeviceItem(0, u"400001", &out, 8, false), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(driver.DeviceItemToString(0, &item, text, 4, false), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(driver.GetDefaultAddress(0, 0, &out, 8), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(driver.GetFirstAddress(0, &item, &out, 0), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(driver.GetLastAddress(0, &item, &out, 0), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(driver.GetDeviceItemFromOffset(0, &item, 1, &out, 8, 0), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(driver.CompareDeviceItem(0, &item, &item, &difference, 0), ED_RESULT_NOT_SUPPORTED);
  EXPECT_FALSE(driver.IsSameDeviceType(&item, &item));
  EXPECT_FALSE(driver.IsSystemDeviceItem(&item));
  EXPECT_TRUE(isMarkerFilled(out));
  EXPECT_TRUE(isMarkerFilled(difference));
  EXPECT_EQ(text[0], u'#');
}

TEST(BaseAddressOperations, DeviceItemAddressStringIsTheDecimalAddress) {
  PlainDriver driver;
  // The last row must read 4294967295, where a signed conversion would print -1. The 3 in the coil
  // row must not appear in the text.
  const struct {
    TdaAT_Item item;
    const char* text;
  } cases[] = {{item0(kHoldingRegisterCode, 0), "0"},
               {item0(kCoilCode, 4095, 3), "4095"},
               {makeItem(0x1234, 0xFFFFFFFF, 0), "4294967295"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.item));
    TdaAT_Item item = c.item;
    // Starting from a filled string shows that the text is replaced, not appended to.
    String16 text = u"previous";
    const u16char* shown = driver.DeviceItemAddressString(0, &item, 0, text);
    // The answer points into the caller's string, so it is valid only until that string changes or
    // ends.
    EXPECT_EQ(shown, text.c_str());
    EXPECT_EQ(narrow(text), c.text);
  }
  String16 text = u"previous";
  // A null item gives a null answer and must leave the string as it was.
  EXPECT_EQ(driver.DeviceItemAddressString(0, nullptr, 0, text), nullptr);
  EXPECT_EQ(narrow(text), "previous");
}

}  // namespace
