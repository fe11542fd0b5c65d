// The node settings hooks: size, default text, the model and connect type
// checks, and the validation that counts lines, not keys.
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

// Checks the node configuration hooks of CMOD_SIOM against one shared default text: the maximum
// size, the default text itself and the validator. GoogleTest builds a new fixture, and so a new
// driver, for each test, so no state passes between tests. Edited texts are made by splitting the
// default into lines, changing, adding or dropping some, and joining them again, and the returned
// code is then compared with the place of the edit. A faulty line is reported as the line base
// plus its zero-based index, so moving a line changes the expected code.
const String16 kDefaultNodeText = cases::kDefaultNodeText16;

class NodeSettings : public ::testing::Test {
 protected:
  uint32_t validate(const String16& text) {
    return driver.ED_ValidatePlcConfig(1, 0, text.c_str());
  }
  String16 withValue(const String16& key, const String16& value) {
    Lines lines = split(kDefaultNodeText);
    // The key must be one of the default text's keys: lineOf returns lines.size() for any other,
    // which is no valid index here.
    lines[lineOf(lines, key)] = key + u"=" + value;
    return join(lines);
  }
  // The code of a fault on the line of key in the default text.
  static uint32_t lineCode(const String16& key) {
    return ED_RESULT_NODE_LINE_BASE + static_cast<uint32_t>(lineOf(split(kDefaultNodeText), key));
  }
  CMOD_SIOM driver;
};

TEST_F(NodeSettings, SizeAndDefaultTextFitEachOtherExactlyForEveryModel) {
  // Models 0 to 15 are the whole accepted range; 16 is refused in the next test.
  for (uint16_t model = 0; model < 16; ++model) {
    SCOPED_TRACE(model);
    uint16_t size = 0;
    ASSERT_EQ(driver.ED_MaxPlcConfigSize(1, model, &size), ED_RESULT_OK);
    // The size is in bytes and includes the terminator: (117 + 1) * 2 = 236.
    EXPECT_EQ(size, 236);
    // 236 / 2 = 118 units take the text and its terminator, and the four extra units stay '#'
    // unless the hook writes past the size it reported.
    std::vector<u16char> buffer(size / 2 + 4, u'#');
    ASSERT_EQ(driver.ED_GetDefaultPlcSetting(1, model, buffer.data()), ED_RESULT_OK);
    EXPECT_EQ(String16(buffer.data()), kDefaultNodeText);
    EXPECT_TRUE(
        std::all_of(buffer.begin() + size / 2, buffer.end(), [](u16char c) { return c == u'#'; }));
    EXPECT_EQ(driver.ED_ValidatePlcConfig(1, model, kDefaultNodeText.c_str()), ED_RESULT_OK);
  }
  EXPECT_EQ(kDefaultNodeText.size(), 117u);
}

// Each row breaks one or more rules at once, and the code shows which check came first. Connect
// type 3 with model 16 gives the model code, and connect type 3 with a null output gives
// BAD_PARAM, not UNSUPPORTED. The output is zeroed only once the model and the pointer have
// passed, so a bad model leaves it untouched.
TEST_F(NodeSettings, ModelIsCheckedFirstThenTheOutputThenTheConnectType) {
  const struct {
    uint16_t connectType;
    uint16_t model;
    bool nullOutput;
    uint32_t expected;
    bool zeroWritten;
  } cases[] = {
      {1, 16, true, ED_RESULT_BAD_MODEL, false},     {3, 16, false, ED_RESULT_BAD_MODEL, false},
      {1, 65535, false, ED_RESULT_BAD_MODEL, false}, {3, 0, true, ED_RESULT_BAD_PARAM, false},
      {3, 15, false, ED_RESULT_UNSUPPORTED, true},   {0, 0, false, ED_RESULT_BAD_PARAM, true},
      {6, 0, false, ED_RESULT_BAD_PARAM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.connectType) + "/" + std::to_string(c.model));
    // A nonzero start value tells an output that was set to zero from one that was never written.
    uint16_t size = 0xA5A5;
    u16char text[2] = {u'#', u'#'};
    EXPECT_EQ(driver.ED_MaxPlcConfigSize(c.connectType, c.model, c.nullOutput ? nullptr : &size),
              c.expected);
    EXPECT_EQ(driver.ED_GetDefaultPlcSetting(c.connectType, c.model, c.nullOutput ? nullptr : text),
              c.expected);
    EXPECT_EQ(size, c.zeroWritten ? 0 : 0xA5A5);
    EXPECT_EQ(text[0], c.zeroWritten ? u'\0' : u'#');
    // On a refusal at most the terminator is written, so a caller's buffer needs room for one unit
    // only.
    EXPECT_EQ(text[1], u'#');
  }
  // The model is checked before the text pointer too, so a null text does not change the code.
  EXPECT_EQ(driver.ED_ValidatePlcConfig(3, 16, nullptr), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(driver.ED_ValidatePlcConfig(3, 0, kDefaultNodeText.c_str()), ED_RESULT_UNSUPPORTED);
  EXPECT_EQ(driver.ED_ValidatePlcConfig(0, 0, kDefaultNodeText.c_str()), ED_RESULT_BAD_PARAM);
}

// One line is changed at a time while the other ten stay valid, so a refusal can come only from
// that line. The refused values sit at the edges and between the steps: for RdCoil, 25 is in range
// but no multiple of 16, and 2016 = 126 * 16 is a multiple but above 2000. WtCoil also takes 1,
// which is no multiple of 16.
TEST_F(NodeSettings, EachKeyAcceptsExactlyItsValues) {
  const struct {
    const char16_t* key;
    std::vector<int> accepted;
    std::vector<int> refused;
  } cases[] = {
      {u"Model", {0, 15}, {16, -1}},
      {u"SlvAddr", {1, 247}, {0, 248}},
      {u"RdCoil", {16, 32, 2000}, {0, 8, 25, 2001, 2016}},
      {u"WtCoil", {1, 16, 800}, {0, 2, 15, 17, 816}},
      {u"RdDI", {16, 2000}, {0, 8, 25, 2001, 2016}},
      {u"RdIR", {1, 125}, {0, 126}},
      {u"RdHR", {1, 125}, {0, 126}},
      {u"WtHR", {1, 100}, {0, 101}},
      {u"BitWtHR", {0, 1}, {-1, 2}},
      {u"IECOdr", {0}, {1, -1}},
      {u"DWOdr", {0, 1}, {-1, 2}},
  };
  for (const auto& c : cases) {
    for (const int value : c.accepted) {
      SCOPED_TRACE(narrow(c.key) + "=" + std::to_string(value));
      EXPECT_EQ(validate(withValue(c.key, decimal(value))), ED_RESULT_OK);
    }
    for (const int value : c.refused) {
      SCOPED_TRACE(narrow(c.key) + "=" + std::to_string(value));
      // DWOdr is on line 10, whose code is that of a short text.
      EXPECT_EQ(validate(withValue(c.key, decimal(value))), lineCode(c.key));
    }
  }
}

// Eleven valid lines are enough even when a key is repeated and another is missing, which is why
// Model twice without DWOdr passes. Reading does not stop at the eleventh line: a faulty twelfth
// gives 16 + 11 = 27.
TEST_F(NodeSettings, TheFirstElevenLinesMustBeValidLinesOfNodeKeys) {
  const Lines defaults = split(kDefaultNodeText);
  const Lines firstTen(defaults.begin(), defaults.end() - 1);
  Lines modelTwiceNoDWOdr = firstTen;
  modelTwiceNoDWOdr.push_back(u"Model=03");
  Lines twelve = defaults;
  twelve.push_back(u"SlvAddr=002");
  Lines twelfthFaulty = defaults;
  twelfthFaulty.push_back(u"SlvAddr=0");
  Lines foreignKey = defaults;
  // A key outside the node table is a fault here, whereas the port validator passes over such a
  // line.
  foreignKey.insert(foreignKey.begin() + 3, u"Comment=1");
  Lines blankInKey = defaults;
  // The key is everything before "=", blank included, so "Model " matches no row.
  blankInKey[0] = u"Model =08";
  Lines reversed(defaults.rbegin(), defaults.rend());

  const struct {
    const char* name;
    String16 text;
    uint32_t expected;
  } cases[] = {
      {"empty text: one line without =", u"", 16},
      {"the first ten lines only", join(firstTen), 26},
      {"ends with CR LF: an empty twelfth line", kDefaultNodeText + u"\r\n", 16 + 11},
      {"a foreign key on line 3", join(foreignKey), 16 + 3},
      {"a blank between key and =", join(blankInKey), 16},
      {"Model twice, DWOdr missing", join(modelTwiceNoDWOdr), 0},
      {"twelve valid lines", join(twelve), 0},
      {"a faulty twelfth line", join(twelfthFaulty), 27},
      {"a refused value on line 10", withValue(u"DWOdr", u"5"), 26},
      {"keys in reverse order", join(reversed), 0},
      {"leading zeros are decimal", withValue(u"SlvAddr", u"000247"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(c.text), c.expected);
  }
  // A null text has no line to blame and gets the code for too few valid lines.
  EXPECT_EQ(driver.ED_ValidatePlcConfig(1, 0, nullptr), ED_RESULT_NODE_INCOMPLETE);
}

// "SlvAddr=" is 8 units, so 91 zeros and "1" make exactly 100, one more than a line may hold. The
// large numbers would wrap to 1, 2000 and 0 in 32 bits, which their keys accept, so only
// saturation gets them refused.
TEST_F(NodeSettings, LongLinesAndOverlongValuesAreFaulty) {
  const struct {
    const char* name;
    String16 key;
    String16 value;
  } cases[] = {
      {"SlvAddr line of 100", u"SlvAddr", String16(100 - 8 - 1, u'0') + u"1"},
      {"RdCoil line of 100", u"RdCoil", String16(100 - 7 - 4, u'0') + u"2000"},
      {"2^32 + 1 saturates", u"SlvAddr", u"4294967297"},
      {"2^32 + 2000 saturates", u"RdCoil", u"4294969296"},
      {"-2^32 saturates", u"IECOdr", u"-4294967296"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(withValue(c.key, c.value)), lineCode(c.key));
  }
  // One unit shorter, the same lines fit.
  EXPECT_EQ(validate(withValue(u"SlvAddr", String16(99 - 8 - 1, u'0') + u"1")), ED_RESULT_OK);
}

// The line index enters the code as a 16-bit count.
TEST_F(NodeSettings, TheLineIndexOfTheCodeIsASixteenBitCount) {
  // The valid lines take indexes 0 to 65535, so the faulty one has index 65536, which is 0 in 16
  // bits and yields the code of the first line. The lines before it must be valid, as the first
  // fault ends the reading.
  Lines lines(65536, u"Model=08");
  lines.push_back(u"Model=99");
  EXPECT_EQ(validate(join(lines)), ED_RESULT_NODE_LINE_BASE + 0);
}

}  // namespace
