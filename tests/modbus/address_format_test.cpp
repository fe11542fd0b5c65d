// Device item to address text, the default address texts, and the bare item
// number of the device map; text buffers pre-filled with a marker so that a
// written NUL, the written text and untouched units are told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver/CMOD_SIOM.h"
#include "item_support.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::narrow;

namespace {

// A unit still holding this value counts as unwritten. The texts expected here are plain ASCII, so
// neither a written character nor a NUL can be mistaken for it.
constexpr u16char kMarkerUnit = 0xA5A5;
// The longest text expected, such as 465536,15, takes 9 units and a NUL, which leaves 6 marker
// units to show a write past the end.
constexpr std::size_t kBufferUnits = 16;

struct TextBuffer {
  u16char units[kBufferUnits];
  TextBuffer() { std::fill(std::begin(units), std::end(units), kMarkerUnit); }
  bool untouched() const {
    return std::all_of(std::begin(units), std::end(units),
                       [](u16char u) { return u == kMarkerUnit; });
  }
  // The text, its NUL, and nothing written after the NUL.
  bool holdsExactly(const std::string& text) const {
    // A text of 15 characters is the longest that fits with its NUL. Without this check
    // units[text.size()] below could read past the array.
    if (text.size() + 1 > kBufferUnits) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (units[i] != static_cast<u16char>(text[i])) return false;
    }
    if (units[text.size()] != u'\0') return false;
    return std::all_of(units + text.size() + 1, std::end(units),
                       [](u16char u) { return u == kMarkerUnit; });
  }
  // Renders the whole buffer for failure messages, with ~ for a marker and 0 for a NUL: a correct
  // 400001 appears as 4000010 followed by nine tildes.
  std::string shown() const {
    std::string out;
    for (u16char u : units) out += u == kMarkerUnit ? '~' : u == 0 ? '0' : static_cast<char>(u);
    return out;
  }
};

// A failure leaves the empty text: a NUL at 0 and nothing else written.
constexpr const char* kEmpty = "";

// Registers print the area digit and address + 1, and bit mode adds a comma and two digits for the
// bit. Coils and discrete inputs are numbered bit by bit, so the number is address * 16 + bit + 1:
// item 4095 with bit 15 gives 65536, shown as 065536. Word mode refuses a bit number other than 0,
// and bit mode refuses one above 15, as in the headers 0x0310 (16) and 0x033F (63).
TEST(DeviceItemToString, WritesTheCanonicalTextOrTheEmptyText) {
  const struct {
    TdaAT_Item item;
    uint32_t wordResult;
    const char* wordText;
    uint32_t bitResult;
    const char* bitText;
  } cases[] = {
      {item0(kHoldingRegisterCode, 0), ED_RESULT_OK, "400001", ED_RESULT_OK, "400001,00"},
      {item0(kHoldingRegisterCode, 65535), ED_RESULT_OK, "465536", ED_RESULT_OK, "465536,00"},
      {item0(kHoldingRegisterCode, 0, 5), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_OK, "400001,05"},
      {item0(kHoldingRegisterCode, 65535, 15), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_OK,
       "465536,15"},
      {makeItem(kHoldingRegisterCode, 0, 0x0310), ED_RESULT_BAD_DEVICE, kEmpty,
       ED_RESULT_BAD_DEVICE, kEmpty},
      {makeItem(kHoldingRegisterCode, 0, 0x033F), ED_RESULT_BAD_DEVICE, kEmpty,
       ED_RESULT_BAD_DEVICE, kEmpty},
      {item0(kInputRegisterCode, 65536), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_BAD_DEVICE,
       kEmpty},
      {item0(kHoldingRegisterCode, 0x10000), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_BAD_DEVICE,
       kEmpty},
      // header fields other than bitNo are not looked at
      {makeItem(kInputRegisterCode, 9, 0xFFC0), ED_RESULT_OK, "300010", ED_RESULT_OK, "300010,00"},
      {item0(kCoilCode, 0), ED_RESULT_OK, "000001", ED_RESULT_OK, "000001"},
      {item0(kCoilCode, 0, 1), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_OK, "000002"},
      {item0(kCoilCode, 4095, 15), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_OK, "065536"},
      {item0(kCoilCode, 4095), ED_RESULT_OK, "065521", ED_RESULT_OK, "065521"},
      {item0(kCoilCode, 4096), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_BAD_DEVICE, kEmpty},
      {item0(kDiscreteInputCode, 1), ED_RESULT_OK, "100017", ED_RESULT_OK, "100017"},
      {makeItem(kDiscreteInputCode, 0, 0x0310), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_BAD_DEVICE,
       kEmpty},
      {makeItem(0x0002, 0, 0x0300), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_BAD_DEVICE, kEmpty},
      {makeItem(0x0100, 0, 0x0300), ED_RESULT_BAD_DEVICE, kEmpty, ED_RESULT_BAD_DEVICE, kEmpty},
  };
  CMOD_SIOM driver;
  for (const auto& c : cases) {
    for (const bool bitMode : {false, true}) {
      SCOPED_TRACE(describe(c.item) + (bitMode ? " bit mode" : " word mode"));
      // The driver takes a non-const pointer, so it works on a copy that is compared with the
      // original afterwards: formatting must leave the item's bytes alone.
      TdaAT_Item item = c.item;
      TextBuffer text;
      EXPECT_EQ(driver.ED_DeviceItemToString(0, bitMode, &item, text.units),
                bitMode ? c.bitResult : c.wordResult);
      EXPECT_TRUE(text.holdsExactly(bitMode ? c.bitText : c.wordText)) << text.shown();
      EXPECT_TRUE(sameBytes(item, c.item));
    }
  }
}

// A bad model is reported even if the item or the buffer is bad too. With a usable item and buffer
// a bad model empties the text, while a null item leaves the buffer unwritten.
TEST(DeviceItemToString, ChecksTheModelBeforeTheItem) {
  CMOD_SIOM driver;
  TdaAT_Item item = item0(kHoldingRegisterCode, 0);
  TdaAT_Item noArea = makeItem(0x0002, 0, 0);
  const struct {
    uint16_t model;
    TdaAT_Item* item;
    uint32_t result;
    bool emptied;  // false: nothing written
  } cases[] = {
      {16, &item, ED_RESULT_BAD_MODEL, true},
      {0xFFFF, &noArea, ED_RESULT_BAD_MODEL, true},
      {15, &item, ED_RESULT_OK, false},
      // a null item: nothing written, the model still decides first
      {0, nullptr, ED_RESULT_BAD_PARAM, false},
      {16, nullptr, ED_RESULT_BAD_MODEL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " item " << (c.item != nullptr));
    TextBuffer text;
    EXPECT_EQ(driver.ED_DeviceItemToString(c.model, false, c.item, text.units), c.result);
    if (c.result == ED_RESULT_OK) continue;
    EXPECT_TRUE(c.emptied ? text.holdsExactly(kEmpty) : text.untouched()) << text.shown();
  }
  EXPECT_EQ(driver.ED_DeviceItemToString(0, false, &item, nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_DeviceItemToString(16, false, &item, nullptr), ED_RESULT_BAD_MODEL);
}

// No item is passed in: the kind alone picks the text, with 0 and 2 giving the first holding
// register and 1 the first coil, the same for models 0 to 15.
TEST(GetDefaultAddressString, WritesTheFirstHoldingRegisterOrCoil) {
  CMOD_SIOM driver;
  for (uint16_t model = 0; model < 16; ++model) {
    for (const auto& [kind, expected] :
         {std::pair<uint8_t, const char*>{0, "400001"}, {1, "000001"}, {2, "400001"}}) {
      SCOPED_TRACE(testing::Message() << "model " << model << " kind " << int{kind});
      TextBuffer text;
      EXPECT_EQ(driver.ED_GetDefaultAddressString(model, kind, text.units), ED_RESULT_OK);
      EXPECT_TRUE(text.holdsExactly(expected)) << text.shown();
    }
  }
  // Kinds above 2 are refused, but after the model: model 16 with kind 3 gives
  // ED_RESULT_BAD_MODEL. Unlike a bad model in ED_DeviceItemToString, a refusal here does not even
  // write a NUL.
  const struct {
    uint16_t model;
    uint8_t kind;
    uint32_t result;
  } refused[] = {{0, 3, ED_RESULT_BAD_PARAM},
                 {0, 255, ED_RESULT_BAD_PARAM},
                 {16, 0, ED_RESULT_BAD_MODEL},
                 {16, 3, ED_RESULT_BAD_MODEL}};
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " kind " << int{c.kind});
    TextBuffer text;
    EXPECT_EQ(driver.ED_GetDefaultAddressString(c.model, c.kind, text.units), c.result);
    EXPECT_TRUE(text.untouched()) << text.shown();
  }
  EXPECT_EQ(driver.ED_GetDefaultAddressString(0, 0, nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetDefaultAddressString(16, 0, nullptr), ED_RESULT_BAD_MODEL);
}

// The number has no area digit and is padded to five digits. Coils and discrete inputs count bits,
// so it is address * 16 + 1, the first bit of the word, and the item's own bit number is ignored:
// coil item 1 with bit 9 gives 17. Registers give address + 1. The last case needs more than 32
// bits: 4294967295 * 16 + 1 = 68719476721.
TEST(DeviceItemAddressString, GivesTheNumberOfTheAddressedWord) {
  const struct {
    TdaAT_Item item;
    const char* expected;
  } cases[] = {
      {item0(kCoilCode, 0), "00001"},
      {item0(kInputRegisterCode, 0), "00001"},
      {item0(kCoilCode, 1), "00017"},
      {item0(kCoilCode, 1, 9), "00017"},
      {item0(kDiscreteInputCode, 2), "00033"},
      {item0(kCoilCode, 4095), "65521"},
      {item0(kHoldingRegisterCode, 9, 5), "00010"},
      {item0(kHoldingRegisterCode, 65535), "65536"},
      // display text: items beyond their area are shown, without wrapping
      {item0(kHoldingRegisterCode, 70000), "70001"},
      {item0(kHoldingRegisterCode, 0xFFFFFFFF), "4294967296"},
      {item0(kCoilCode, 0xFFFFFFFF), "68719476721"},
  };
  CMOD_SIOM driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.item));
    for (const uint8_t accessUnit : {uint8_t{0}, uint8_t{1}, uint8_t{3}, uint8_t{5}}) {
      TdaAT_Item item = c.item;
      String16 text = u"previous";
      const u16char* shown = driver.DeviceItemAddressString(0, &item, accessUnit, text);
      ASSERT_NE(shown, nullptr);
      // The result points into the caller's string, so it lasts only as long as that string is
      // neither changed nor destroyed.
      EXPECT_EQ(shown, text.c_str());
      EXPECT_EQ(narrow(text), c.expected);
    }
  }
}

// Failure is signalled by the null return alone. The string keeps what it held, so a caller has to
// test the pointer before using the text.
TEST(DeviceItemAddressString, GivesNullForNoAreaAndLeavesTheText) {
  CMOD_SIOM driver;
  TdaAT_Item noArea = makeItem(0x0002, 0, 0x0300);
  String16 text = u"previous";
  EXPECT_EQ(driver.DeviceItemAddressString(0, &noArea, 0, text), nullptr);
  EXPECT_EQ(driver.DeviceItemAddressString(0, nullptr, 0, text), nullptr);
  EXPECT_EQ(narrow(text), "previous");
}

}  // namespace
