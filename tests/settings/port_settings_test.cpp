// The serial port settings hooks: size, default text, connect type checks and
// the line by line validation with its codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "settings_test_support.h"
#include "support/test_support.h"
#include "tests/cases/cases.h"

using settings_test::decimal;
using settings_test::join;
using settings_test::lineOf;
using settings_test::Lines;
using settings_test::split;
using test_support::narrow;

namespace {

// Checks the serial port configuration hooks of CMOD_SIOM: the reported size, the default text and
// the validator. Validation cases edit the default text line by line and compare the code with the
// place of the edit. The validator reads from the top and stops at the first faulty line,
// reporting 32 plus its zero-based index. Only a text without faulty lines is then checked for
// missing keys, which gives 42. Unlike the node validator, it needs each of its eleven keys and
// passes over well-formed lines with foreign ones.
const String16 kDefaultPortText = cases::kDefaultPortText16;

class PortSettings : public ::testing::Test {
 protected:
  uint32_t validate(const String16& text) { return driver.ED_ValidatePortConfig(1, text.c_str()); }
  // The default text with the line of key given a new value.
  String16 withValue(const String16& key, const String16& value) {
    Lines lines = split(kDefaultPortText);
    // The key must be in the default text, since lineOf returns lines.size() when it finds none.
    lines[lineOf(lines, key)] = key + u"=" + value;
    return join(lines);
  }
  CMOD_SIOM driver;
};

TEST_F(PortSettings, SizeAndDefaultTextFitEachOtherExactly) {
  uint16_t size = 0;
  ASSERT_EQ(driver.ED_MaxPortConfigSize(1, &size), ED_RESULT_OK);
  // The size counts bytes with the terminator: (112 + 1) * 2 = 226.
  EXPECT_EQ(size, 226);
  EXPECT_EQ(kDefaultPortText.size(), 112u);

  // A buffer of exactly the reported size, followed by guard units.
  std::vector<u16char> buffer(size / 2 + 4, u'#');
  ASSERT_EQ(driver.ED_GetDefaultPortSetting(1, buffer.data()), ED_RESULT_OK);
  EXPECT_EQ(String16(buffer.data()), kDefaultPortText);
  // The four units after the 113 that were reported must still be '#', or the hook wrote beyond
  // its own size.
  EXPECT_TRUE(
      std::all_of(buffer.begin() + size / 2, buffer.end(), [](u16char c) { return c == u'#'; }));
  EXPECT_EQ(validate(kDefaultPortText), ED_RESULT_OK);
}

// Types 2, 3 and 5 are known but not served and give UNSUPPORTED, while 0, 6 and 65535 are outside
// the range and give BAD_PARAM. The size and the text are cleared in both cases, so a caller that
// ignores the code finds zero and an empty text.
TEST_F(PortSettings, ConnectTypesOtherThanSerialAreRefusedWithAZeroOutput) {
  const struct {
    uint16_t connectType;
    uint32_t expected;
  } cases[] = {{0, ED_RESULT_BAD_PARAM},   {2, ED_RESULT_UNSUPPORTED},
               {3, ED_RESULT_UNSUPPORTED}, {5, ED_RESULT_UNSUPPORTED},
               {6, ED_RESULT_BAD_PARAM},   {65535, ED_RESULT_BAD_PARAM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connectType);
    uint16_t size = 0xA5A5;
    EXPECT_EQ(driver.ED_MaxPortConfigSize(c.connectType, &size), c.expected);
    EXPECT_EQ(size, 0);
    u16char text[2] = {u'#', u'#'};
    EXPECT_EQ(driver.ED_GetDefaultPortSetting(c.connectType, text), c.expected);
    EXPECT_EQ(text[0], u'\0');
    EXPECT_EQ(text[1], u'#');
    // The text itself is valid, so the code can come only from the connect type.
    EXPECT_EQ(driver.ED_ValidatePortConfig(c.connectType, kDefaultPortText.c_str()), c.expected);
  }
}

// Type 3 alone would give UNSUPPORTED; with a null output it gives BAD_PARAM, so the pointer is
// checked before the connect type.
TEST_F(PortSettings, NullOutputsAreRefusedWhateverTheConnectType) {
  for (const uint16_t connectType : {uint16_t{0}, uint16_t{1}, uint16_t{3}, uint16_t{6}}) {
    SCOPED_TRACE(connectType);
    EXPECT_EQ(driver.ED_MaxPortConfigSize(connectType, nullptr), ED_RESULT_BAD_PARAM);
    EXPECT_EQ(driver.ED_GetDefaultPortSetting(connectType, nullptr), ED_RESULT_BAD_PARAM);
  }
}

// Several keys take a set and not a range: 3 lies between accepted values of SIOType and Parity
// and is still refused, as are 2 and 3 for Flow. Replacing such a set by a lower and an upper
// limit would let these values in.
TEST_F(PortSettings, EachKeyAcceptsExactlyItsSet) {
  const struct {
    const char16_t* key;
    std::vector<int> accepted;
    std::vector<int> refused;
  } cases[] = {
      {u"SIOType", {1, 2, 4}, {0, 3, 5, -1}},
      {u"Speed", {24, 48, 96, 192, 384, 576, 1152}, {0, 12, 19200, 1151, 2304}},
      {u"Length", {1, 2}, {0, 3}},
      {u"Parity", {1, 2, 4}, {0, 3, 5}},
      {u"Stop", {1, 2}, {0, 3}},
      {u"Flow", {1, 4}, {0, 2, 3, 5}},
      {u"Timeout", {1, 127}, {0, 128, -1}},
      {u"Retry", {0, 255}, {-1, 256}},
      {u"TxWait", {0, 255}, {-1, 256}},
      {u"DefTxVal", {0, 1}, {-1, 2}},
      {u"VCC", {0, 1}, {-1, 2}},
  };
  for (const auto& c : cases) {
    const uint32_t lineCode =
        ED_RESULT_PORT_LINE_BASE + static_cast<uint32_t>(lineOf(split(kDefaultPortText), c.key));
    for (const int value : c.accepted) {
      SCOPED_TRACE(narrow(c.key) + "=" + std::to_string(value));
      EXPECT_EQ(validate(withValue(c.key, decimal(value))), ED_RESULT_OK);
    }
    for (const int value : c.refused) {
      SCOPED_TRACE(narrow(c.key) + "=" + std::to_string(value));
      // Index 10 shares its code with a missing key.
      EXPECT_EQ(validate(withValue(c.key, decimal(value))),
                std::min(lineCode, ED_RESULT_PORT_INCOMPLETE));
    }
  }
}

TEST_F(PortSettings, TextsAreReadLineByLine) {
  const Lines defaults = split(kDefaultPortText);
  Lines reversed(defaults.rbegin(), defaults.rend());
  Lines foreignFirst = defaults;
  foreignFirst.insert(foreignFirst.begin(), u"Comment=anything at all");
  Lines speedTwice = defaults;
  speedTwice.push_back(u"Speed=96");
  Lines speedInPlaceOfVcc = defaults;
  // There are still eleven valid lines, but VCC is never seen, so the result is 42. The node
  // validator would count the lines and accept a swap of this kind.
  speedInPlaceOfVcc.back() = u"Speed=96";
  Lines secondSpeedRefused = defaults;
  secondSpeedRefused.push_back(u"Speed=19200");
  Lines blankBeforeEquals = defaults;
  // "Speed " with its blank is a foreign key and is passed over; the fault shows only as the
  // missing Speed.
  blankBeforeEquals[1] = u"Speed =0192";
  Lines lowerCaseKey = defaults;
  lowerCaseKey[1] = u"speed=0192";
  Lines noEquals = defaults;
  // A line without "=" is a fault even when its text is a known key, and the valid Length line
  // before it does not help: the code is 32 + 3.
  noEquals.insert(noEquals.begin() + 3, u"Length");
  Lines lfOnly = defaults;  // a lone LF does not end a line: Speed becomes part of line 0's value
  lfOnly[0] = u"SIOType=1\nSpeed=0192";
  lfOnly.erase(lfOnly.begin() + 1);
  Lines crOnly = lfOnly;
  crOnly[0] = u"SIOType=1\rSpeed=0192";
  Lines extraEquals = defaults;
  // The line is split at the first "=", and the number ends at the second, so the value reads as
  // 192.
  extraEquals[1] = u"Speed=0192=7";

  const struct {
    const char* name;
    String16 text;
    uint32_t expected;
  } cases[] = {
      {"empty text: one line without =", u"", 32},
      {"ends with CR LF: an empty twelfth line", kDefaultPortText + u"\r\n", 32 + 11},
      {"Speed 19200 on line 1", join({defaults[0], u"Speed=19200"}), 33},
      {"Flow 2", withValue(u"Flow", u"2"), 32 + 5},
      {"keys in reverse order", join(reversed), 0},
      {"a foreign key passed over", join(foreignFirst), 0},
      {"Speed repeated, both valid", join(speedTwice), 0},
      {"Speed in place of VCC", join(speedInPlaceOfVcc), 42},
      {"Speed repeated, the second refused", join(secondSpeedRefused), 32 + 11},
      {"a blank between key and =", join(blankBeforeEquals), 42},
      {"keys compared with case", join(lowerCaseKey), 42},
      {"a line without = after valid ones", join(noEquals), 32 + 3},
      {"a lone LF ends no line", join(lfOnly), 42},
      {"a lone CR ends no line", join(crOnly), 42},
      {"the value runs to the line's end, = included", join(extraEquals), 0},
      {"a blank before the value reads as 0", withValue(u"Speed", u" 192"), 33},
      {"leading zeros are decimal", withValue(u"Timeout", u"0000127"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(c.text), c.expected);
  }
  EXPECT_EQ(driver.ED_ValidatePortConfig(1, nullptr), ED_RESULT_PORT_INCOMPLETE);
}

// A line holds at most 99 characters; a longer one is faulty, never cut to an
// accepted prefix.
TEST_F(PortSettings, LinesOfAHundredCharactersOrMoreAreFaulty) {
  const auto speedLineOf = [](std::size_t length) {
    // "Speed=" takes 6 units and "192" takes 3; zeros fill the rest, so a length of 99 needs 90 of
    // them and the value stays 192.
    return u"Speed=" + String16(length - 6 - 3, u'0') + u"192";
  };
  // The length limit holds for foreign lines too: the key is ignored, but a line of 100 units is
  // still a fault.
  const auto foreignLineOf = [](std::size_t length) { return u"X=" + String16(length - 2, u'7'); };
  const struct {
    const char* name;
    String16 line;
    uint32_t expected;
  } cases[] = {
      {"Speed line of 99", speedLineOf(99), 0},
      {"Speed line of 100", speedLineOf(100), 33},
      {"foreign line of 99", foreignLineOf(99), 0},
      {"foreign line of 100", foreignLineOf(100), 33},
      {"foreign line of 5000", foreignLineOf(5000), 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines = split(kDefaultPortText);
    lines.insert(lines.begin() + 1, c.line);
    // The insertion moved the original Speed line to index 2. It is removed so that the long line
    // is the only source of the key; for a foreign line it must stay, or Speed would be missing.
    if (c.line.starts_with(u"Speed")) lines.erase(lines.begin() + 2);
    EXPECT_EQ(validate(join(lines)), c.expected);
  }
}

// A value past the 32-bit range saturates: it never wraps into an accepted one.
TEST_F(PortSettings, OverlongValuesNeverWrapIntoAcceptedOnes) {
  const struct {
    const char16_t* key;
    const char16_t* value;  // wraps to an accepted value modulo 2^32
  } cases[] = {
      {u"Speed", u"4294967488"},            // 2^32 + 192
      {u"Retry", u"4294967296"},            // 2^32
      {u"VCC", u"-4294967296"},             // -2^32
      {u"Speed", u"18446744073709551808"},  // 2^64 + 192
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.key) + "=" + narrow(c.value));
    const Lines lines = split(kDefaultPortText);
    const uint32_t code = std::min<uint32_t>(
        ED_RESULT_PORT_LINE_BASE + static_cast<uint32_t>(lineOf(lines, c.key)), 42);
    EXPECT_EQ(validate(withValue(c.key, c.value)), code);
  }
}

}  // namespace
