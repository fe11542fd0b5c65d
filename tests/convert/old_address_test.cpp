// Old address texts: the node number split off the node-numbered form, the
// address text passed on unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"

using test_support::narrow;

namespace {

// A text in a heap buffer of exactly its size, so that a read or write past
// its end is caught by the sanitizer build.
std::unique_ptr<u16char[]> exactCopy(const std::u16string& text) {
  auto copy = std::make_unique<u16char[]>(text.size() + 1);
  std::char_traits<u16char>::copy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

struct OldAddressCase {
  const char* name;
  std::u16string oldText;
  uint16_t convertMode;
  bool ok;
  uint8_t nodeIndex;
  const char* newText;
};

TEST(OldAddress, NodeNumberIsSplitOffInTheNodeNumberedForm) {
  const OldAddressCase cases[] = {
      // bit 0 clear: copied whole, node index 0
      {"mode 0", u"3_400001", 0, true, 0, "3_400001"},
      {"mode 2", u"3_400001", 2, true, 0, "3_400001"},
      {"mode 8", u"3_400001", 8, true, 0, "3_400001"},
      {"mode 0 without separator", u"400001", 0, true, 0, "400001"},
      {"mode 0 empty", u"", 0, true, 0, ""},
      // bit 0 set
      {"node 1", u"1_000017", 1, true, 0, "000017"},
      {"node 12", u"12_300001", 1, true, 11, "300001"},
      {"mode 9", u"12_300001", 9, true, 11, "300001"},
      {"mode 15", u"3_400001,05", 15, true, 2, "400001,05"},
      {"no node number", u"_400001", 1, true, 255, "400001"},
      {"node 0", u"0_400001", 1, true, 255, "400001"},
      {"node 256", u"256_400001", 1, true, 255, "400001"},
      {"node 257 wraps", u"257_400001", 1, true, 0, "400001"},
      {"only the first separator", u"2_4_5", 1, true, 1, "4_5"},
      {"nothing after the separator", u"4_", 1, true, 3, ""},
      {"letters are not checked", u"A_400001", 1, true, 16, "400001"},
      {"low 8 bits of a wide character", u"\u0132_100001", 1, true, 1, "100001"},
      // refused, nothing written
      {"no separator", u"400001", 1, false, 0, nullptr},
      {"empty text", u"", 1, false, 0, nullptr},
      {"mode 16", u"3_400001", 16, false, 0, nullptr},
      {"mode 16 bit 0 clear", u"3_400001", 17, false, 0, nullptr},
  };
  CMOD_SIOM driver;
  for (const OldAddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto oldText = exactCopy(c.oldText);
    // The address text never needs more room than the old text takes.
    auto newText = exactCopy(std::u16string(c.oldText.size(), u'#'));
    uint8_t nodeIndex = test_support::kMarker;
    ASSERT_EQ(driver.CVT_OldStringToNewString(oldText.get(), c.convertMode, &nodeIndex,
                                              newText.get(), false),
              c.ok);
    if (!c.ok) {
      EXPECT_EQ(nodeIndex, test_support::kMarker);
      EXPECT_EQ(narrow(newText.get()), std::string(c.oldText.size(), '#'));
      continue;
    }
    EXPECT_EQ(nodeIndex, c.nodeIndex);
    EXPECT_EQ(narrow(newText.get()), c.newText);
  }
}

TEST(OldAddress, NullPointersAreRefused) {
  CMOD_SIOM driver;
  u16char oldText[] = u"1_400001";
  u16char newText[16] = {u'#'};
  uint8_t nodeIndex = test_support::kMarker;
  for (bool convertFlag : {false, true}) {
    EXPECT_FALSE(driver.CVT_OldStringToNewString(nullptr, 1, &nodeIndex, newText, convertFlag));
    EXPECT_FALSE(driver.CVT_OldStringToNewString(oldText, 1, nullptr, newText, convertFlag));
    EXPECT_FALSE(driver.CVT_OldStringToNewString(oldText, 0, &nodeIndex, nullptr, convertFlag));
  }
  EXPECT_EQ(nodeIndex, test_support::kMarker);
  EXPECT_EQ(newText[0], u'#');
}

}  // namespace
