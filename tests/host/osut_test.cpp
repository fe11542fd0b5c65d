// The host utilities over char16_t: the decimal readers, the formatted print
// and the text searches the settings readers lean on.
#include "host/osUT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "support/test_support.h"

using test_support::narrow;

namespace {

struct DecimalCase {
  const u16char* text;
  int32_t utoi;
  int32_t wtoi;
};

TEST(DecimalReaders, ReadTheLeadingNumberAndSaturate) {
  const DecimalCase cases[] = {
      {u"0192", 192, 192},
      {u"-7x", -7, -7},
      {u"+15", 15, 15},
      {u"", 0, 0},
      {u"x12", 0, 0},
      {u"  42", 0, 42},  // only _wtoi skips leading blanks
      {u"2147483647", INT32_MAX, INT32_MAX},
      {u"2147483648", INT32_MAX, INT32_MAX},
      {u"-2147483648", INT32_MIN, INT32_MIN},
      {u"-2147483649", INT32_MIN, INT32_MIN},
      // Would wrap to 1 in 32-bit arithmetic; must stay far out of any accepted set.
      {u"4294967297", INT32_MAX, INT32_MAX},
      {u"99999999999999999999999", INT32_MAX, INT32_MAX},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    EXPECT_EQ(osUTutoi(c.text), c.utoi);
    EXPECT_EQ(wide::_wtoi(c.text), c.wtoi);
  }
}

TEST(DecimalReaders, DigitTestAndFixedCountValue) {
  EXPECT_TRUE(osUTisdigit(u'0'));
  EXPECT_TRUE(osUTisdigit(u'9'));
  // '/' and ':' are the direct neighbours of '0' and '9' in code order, so they catch a range test
  // that is off by one.
  EXPECT_FALSE(osUTisdigit(u'/'));
  EXPECT_FALSE(osUTisdigit(u':'));
  EXPECT_FALSE(osUTisdigit(u'\x0660'));  // Arabic-Indic zero is no digit here
  // 65536 is one more than 16 bits hold, so a value gathered in a uint16_t would come out as 0.
  EXPECT_EQ(osUTgetDecimalFromUnicode(u"65536", 5), 65536u);
  EXPECT_EQ(osUTgetDecimalFromUnicode(u"00123", 3), 1u);
}

struct FormatCase {
  const char* name;
  std::u16string (*format)();
  const char* expected;
};

// The arguments are taken by value so that a text literal arrives as a pointer, not as an array.
// The result is built up to the NUL, so the text may have at most 63 units.
template <typename... Args>
std::u16string formatted(const u16char* format, Args... args) {
  u16char buffer[64];
  osUTusprintf(buffer, format, args...);
  return buffer;
}

// The width counts the sign, so -3 under "%05d" is "-0003", and a number wider than its width is
// written whole. A conversion whose argument is missing or of the wrong kind gives no text, while
// the characters around it stay: "a%db" becomes "ab".
TEST(Format, WritesTheConversionsTheDriverUses) {
  const FormatCase cases[] = {
      {"prefix and padded number", [] { return formatted(u"%s%05d", u"4", 1); }, "400001"},
      {"bit form", [] { return formatted(u"%s%05d,%02d", u"4", 65536, 15); }, "465536,15"},
      {"wider than the width", [] { return formatted(u"%03d", 1234); }, "1234"},
      {"negative zero-padded", [] { return formatted(u"%05d", -3); }, "-0003"},
      {"plain and percent", [] { return formatted(u"%d%%", 196608); }, "196608%"},
      {"key and value", [] { return formatted(u"%s=%04d\r\n", u"Speed", 192); }, "Speed=0192\r\n"},
      {"missing argument", [] { return formatted(u"a%db"); }, "ab"},
      {"kind mismatch", [] { return formatted(u"%d|%s", u"x", 5); }, "|"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(narrow(c.format()), c.expected);
  }
}

TEST(Format, BoundedFormNeverWritesPastItsCapacity) {
  u16char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(osUTusnprintf(buffer, 4, u"%s%05d", u"4", 1), 6u);  // full length reported
  EXPECT_EQ(narrow(buffer), "400");
  // Capacity 4 holds "400" and the NUL in units 0 to 3, so unit 4 is the first one that must keep
  // its fill.
  EXPECT_EQ(buffer[4], u'#');
  // With capacity 0 not even a NUL may be written: the first unit is still the '4' of the call
  // above, though the length of "7" is reported as 1.
  EXPECT_EQ(osUTusnprintf(buffer, 0, u"%d", 7), 1u);
  EXPECT_EQ(buffer[0], u'4');
}

// The digit writer must give exactly the general formatter's text for every
// width it stands in for ("%d", "%02d" to "%05d"), at the values around each
// width's edge, across the magnitudes and across the labels' and settings'
// ranges.
std::u16string putDecimal(int64_t value, std::size_t width) {
  u16char buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The writer adds no NUL and returns the position after its last digit. The fill must still
  // stand there, and the returned pointer alone bounds the text.
  u16char* end = osUTputDecimal(buffer, value, width);
  EXPECT_EQ(*end, u'#') << "wrote past its end";
  return std::u16string(buffer, end);
}

std::u16string formatDecimal(int64_t value, std::size_t width) {
  // Indexed by the width, with 0 for the form without one; a width above 5 would read past the
  // table.
  static const u16char* const kFormats[] = {u"%d", u"%01d", u"%02d", u"%03d", u"%04d", u"%05d"};
  u16char buffer[32];
  osUTusprintf(buffer, kFormats[width], value);
  return buffer;
}

TEST(Format, DigitWriterMatchesTheFormatter) {
  const int64_t edges[] = {0,         1,         9,         10,        99,
                           100,       999,       1000,      9999,      10000,
                           65535,     65536,     99999,     100000,    -1,
                           -9,        -10,       -99,       -1000,     -10000,
                           INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, int64_t{UINT32_MAX}};
  for (std::size_t width = 0; width <= 5; ++width) {
    SCOPED_TRACE(width);
    for (const int64_t value : edges) {
      SCOPED_TRACE(value);
      EXPECT_EQ(narrow(putDecimal(value, width)), narrow(formatDecimal(value, width)));
    }
    // A plain comparison and the break keep a broken width to one mismatch report here instead of
    // one for each of 72001 values.
    for (int64_t value = -2000; value <= 70000; ++value) {
      if (putDecimal(value, width) != formatDecimal(value, width)) {
        ADD_FAILURE() << "value " << value;
        break;
      }
    }
  }
}

TEST(TextFunctions, PutTextCopiesWithoutTheNul) {
  u16char buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(osUTputText(buffer, u"Speed"), buffer + 5);
  EXPECT_EQ(narrow(std::u16string(buffer, 6)), "Speed#");
  EXPECT_EQ(osUTputText(buffer, u""), buffer);
}

TEST(TextFunctions, SearchCompareAndCopy) {
  const u16char* text = u"Speed=0192\r\nStop=1";
  EXPECT_EQ(osUTustrchr(text, u'='), text + 5);
  EXPECT_EQ(osUTustrchr(text, u'#'), nullptr);
  EXPECT_EQ(osUTustrstr(text, u"\r\n"), text + 10);
  EXPECT_EQ(osUTustrstr(u"a\rb\nc", u"\r\n"), nullptr);
  EXPECT_EQ(osUTustrlen(text), 18u);
  EXPECT_EQ(osUTustrcmp(u"Speed", u"Speed"), 0);
  EXPECT_NE(osUTustrcmp(u"Speed", u"speed"), 0);
  EXPECT_EQ(wide::_wcsicmp(u"[NoDe]", u"[node]"), 0);
  EXPECT_NE(wide::_wcsicmp(u"[node]", u"[node]x"), 0);

  u16char out[6];
  std::fill(std::begin(out), std::end(out), u'#');
  // The count is larger than the text, so the rest of the four units is filled with NULs. The
  // explicit length 6 keeps these comparisons from ending at the first NUL.
  wide::wcsncpy(out, u"ab", 4);
  EXPECT_EQ(std::u16string(out, 6), std::u16string(u"ab\0\0##", 6));
  // Here the count cuts the text and no NUL is added; the one at out[3] is left from the call
  // before.
  wide::wcsncpy(out, u"abcdef", 3);
  EXPECT_EQ(std::u16string(out, 6), std::u16string(u"abc\0##", 6));
}

}  // namespace
