// The one-pass settings reader against the reader it replaced, which copied
// each line, split it into key and value buffers and looked the key up row by
// row: both validation hooks must give the same code for every text.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsText.h"
#include "settings_test_support.h"
#include "support/test_support.h"

using settings_test::join;
using settings_test::Lines;
using test_support::narrow;

namespace {

using settings_text::findKey;
using settings_text::kBufferSize;
using settings_text::kNodeKeys;
using settings_text::kPortKeys;
using settings_text::TSettingKey;

// The first faulty line of a text, or none.
struct TFaultyLine {
  bool found;
  uint16_t index;
};

// The replaced reader: a line found with a CR LF search, copied, split at
// "=" into key and value, the value read with osUTutoi.
template <typename CheckLine>
TFaultyLine referenceFaultyLine(const u16char* text, CheckLine checkLine) {
  if (text == nullptr) return {false, 0};
  u16char line[kBufferSize];
  u16char key[kBufferSize];
  u16char value[kBufferSize];
  for (uint16_t index = 0;; index = static_cast<uint16_t>(index + 1)) {
    const u16char* lineEnd = osUTustrstr(text, u"\r\n");
    const bool atEnd = lineEnd == nullptr;
    const std::size_t length = atEnd ? osUTustrlen(text) : static_cast<std::size_t>(lineEnd - text);
    if (length >= kBufferSize) return {true, index};
    osUTustrncpy(line, text, length);
    line[length] = u'\0';
    if (!settings_text::splitLine(line, key, value)) return {true, index};
    if (!checkLine(index, key, osUTutoi(value))) return {true, index};
    if (atEnd) return {false, 0};
    text += length + 2;
  }
}

uint32_t referencePortCode(const u16char* text) {
  std::array<bool, std::size(kPortKeys)> seen{};
  const auto faulty = referenceFaultyLine(text, [&](uint16_t, const u16char* key, int32_t number) {
    const TSettingKey* row = findKey(kPortKeys, key);
    if (row == nullptr) return true;
    if (!row->accepted.accepts(number)) return false;
    seen[static_cast<std::size_t>(row - kPortKeys)] = true;
    return true;
  });
  if (faulty.found) return ED_RESULT_PORT_LINE_BASE + faulty.index;
  for (const bool keySeen : seen) {
    if (!keySeen) return ED_RESULT_PORT_INCOMPLETE;
  }
  return ED_RESULT_OK;
}

uint32_t referenceNodeCode(const u16char* text) {
  std::array<bool, 11> lineValid{};
  const auto faulty =
      referenceFaultyLine(text, [&](uint16_t index, const u16char* key, int32_t number) {
        const TSettingKey* row = findKey(kNodeKeys, key);
        if (row == nullptr || !row->accepted.accepts(number)) return false;
        if (index < lineValid.size()) lineValid[index] = true;
        return true;
      });
  if (faulty.found) return ED_RESULT_NODE_LINE_BASE + faulty.index;
  for (const bool valid : lineValid) {
    if (!valid) return ED_RESULT_NODE_INCOMPLETE;
  }
  return ED_RESULT_OK;
}

// Pieces of settings texts: the keys, keys a character off, values in and
// out of range, signs, lone CRs and LFs, and runs that bring a line near the
// hundred characters.
const std::vector<String16>& pieces() {
  static const std::vector<String16> list = [] {
    std::vector<String16> all;
    for (const TSettingKey& row : kPortKeys) all.push_back(row.key);
    for (const TSettingKey& row : kNodeKeys) all.push_back(row.key);
    for (const char16_t* piece :
         {u"=",           u"=",          u"=",           u"\r\n",       u"\r\n",   u"\r\n", u"\r",
          u"\n",          u"0",          u"1",           u"2",          u"8",      u"0192", u"2000",
          u"016",         u"125",        u"247",         u"-1",         u"+2",     u"-",    u"+",
          u"99999999999", u"2147483648", u"-2147483648", u"4294967297", u" ",      u"x",    u"Rd",
          u"RdD",         u"RdHRR",      u"speed",       u"VC",         u"SIOTyp", u"Wt",   u"HR",
          u"DI",          u"IR",         u"\t"}) {
      all.push_back(piece);
    }
    for (const int run : {40, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98})
      all.push_back(String16(static_cast<std::size_t>(run), u'7'));
    return all;
  }();
  return list;
}

// A valid line now and then keeps the texts reaching their later lines.
String16 randomText(std::mt19937& random) {
  static const Lines validLines = {u"SIOType=1", u"Speed=0192", u"Model=08", u"RdCoil=2000",
                                   u"VCC=0",     u"RdHR=125",   u"RdIR=001", u"Stop=2"};
  String16 text;
  const std::size_t count = random() % 24;
  for (std::size_t i = 0; i < count; ++i) {
    if (random() % 3 == 0) {
      text += validLines[random() % validLines.size()] + u"\r\n";
    } else {
      text += pieces()[random() % pieces().size()];
    }
  }
  return text;
}

TEST(SettingsReader, GivesTheReplacedReadersCodeForEveryText) {
  CMOD_SIOM driver;
  std::mt19937 random(16);
  for (int i = 0; i < 200000; ++i) {
    const String16 text = randomText(random);
    SCOPED_TRACE(narrow(text));
    ASSERT_EQ(driver.ED_ValidatePortConfig(1, text.c_str()), referencePortCode(text.c_str()));
    ASSERT_EQ(driver.ED_ValidatePlcConfig(1, 0, text.c_str()), referenceNodeCode(text.c_str()));
  }
}

// Lines at the edge of the hundred characters, the key or the value taking
// the length, and a CR at the edge alone or before its LF.
TEST(SettingsReader, LinesNearAHundredCharactersGiveTheReplacedReadersCode) {
  CMOD_SIOM driver;
  const Lines defaults = {u"SIOType=1",  u"Speed=0192", u"Length=2",    u"Parity=2",
                          u"Stop=1",     u"Flow=1",     u"Timeout=003", u"Retry=002",
                          u"TxWait=003", u"DefTxVal=1", u"VCC=0"};
  for (std::size_t length = 95; length <= 102; ++length) {
    for (const String16& line :
         {String16(length - 2, u'k') + u"=1", u"Note=" + String16(length - 5, u'0'),
          u"VCC=" + String16(length - 4, u'0'), u"VCC=0" + String16(length - 6, u' ') + u"\r",
          String16(length, u'z')}) {
      for (const bool last : {false, true}) {
        Lines lines = defaults;
        if (last) {
          lines.push_back(line);
        } else {
          lines.insert(lines.begin() + 3, line);
        }
        const String16 text = join(lines);
        SCOPED_TRACE(narrow(text));
        EXPECT_EQ(driver.ED_ValidatePortConfig(1, text.c_str()), referencePortCode(text.c_str()));
      }
    }
  }
}

}  // namespace
