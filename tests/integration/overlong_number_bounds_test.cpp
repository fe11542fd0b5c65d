// Numbers beyond the 32-bit range in settings texts and node properties never
// wrap into an accepted value: 2^32 + v and v - 2^32 are refused wherever v
// itself is accepted, and a summary switch shows nothing for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/loaded_module.h"
#include "support/test_support.h"
#include "tests/cases/cases.h"

namespace {

using test_support::narrow;

String16 widen(const std::string& text) { return String16(text.begin(), text.end()); }

// The default text with the value of its line `index` replaced.
std::string withValue(const std::string& text, int index, const std::string& value) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find("\r\n", start) + 2;
  const std::size_t equals = text.find('=', start);
  const std::size_t end = text.find("\r\n", equals);
  return text.substr(0, equals + 1) + value + (end == std::string::npos ? "" : text.substr(end));
}

// Accepted values that 2^32 away must not wrap into, and the wrapped texts.
struct Overlong {
  int line;
  long long accepted;
};

std::string beyond(long long value, long long shift) { return std::to_string(value + shift); }

constexpr long long kTwoToThe32 = 4294967296LL;

class OverlongNumbers : public test_support::LoadedModule {};

TEST_F(OverlongNumbers, PortValuesAreRefused) {
  // Lines 0 to 9; the eleventh line's fault code is the incomplete one.
  const Overlong cases[] = {{0, 1}, {1, 192}, {2, 2}, {3, 4},   {4, 1},
                            {5, 4}, {6, 127}, {7, 0}, {8, 255}, {9, 1}};
  CEdDriver* driver = createDriver();
  for (const Overlong& c : cases) {
    for (const long long shift : {kTwoToThe32, -kTwoToThe32}) {
      const String16 text =
          widen(withValue(cases::kDefaultPortText, c.line, beyond(c.accepted, shift)));
      SCOPED_TRACE(narrow(text));
      EXPECT_EQ(driver->ED_ValidatePortConfig(1, text.c_str()),
                ED_RESULT_PORT_LINE_BASE + static_cast<uint32_t>(c.line));
    }
  }
}

TEST_F(OverlongNumbers, NodeValuesAreRefused) {
  const Overlong cases[] = {{0, 8},   {1, 1}, {2, 2000}, {3, 1}, {4, 16},
                            {5, 125}, {6, 1}, {7, 100},  {8, 1}, {9, 0}};
  CEdDriver* driver = createDriver();
  for (const Overlong& c : cases) {
    for (const long long shift : {kTwoToThe32, -kTwoToThe32}) {
      const String16 text =
          widen(withValue(cases::kDefaultNodeText, c.line, beyond(c.accepted, shift)));
      SCOPED_TRACE(narrow(text));
      EXPECT_EQ(driver->ED_ValidatePlcConfig(1, 0, text.c_str()),
                ED_RESULT_NODE_LINE_BASE + static_cast<uint32_t>(c.line));
    }
  }
}

TEST_F(OverlongNumbers, SummarySwitchesShowNothing) {
  struct Switch {
    const char16_t* key;
    const char* value;
  };
  const Switch cases[] = {{u"[node],BitWtHR", "4294967297"},
                          {u"[node],IECOdr", "-4294967296"},
                          {u"[node],DWOdr", "4294967297"}};
  CEdDriver* driver = createDriver();
  const String16 node = widen(cases::kDefaultNodeText);
  ASSERT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, u"[node]", node.c_str()), ED_RESULT_OK);
  ASSERT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, u"[node],model", u"8"), ED_RESULT_OK);
  for (const Switch& c : cases) {
    SCOPED_TRACE(narrow(c.key));
    String16 before;
    driver->MakeSummary(u"[node]", before);
    ASSERT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, c.key, widen(c.value).c_str()), ED_RESULT_OK);
    String16 summary;
    ASSERT_NE(driver->MakeSummary(u"[node]", summary), nullptr);
    // The switch's entry is empty: the summary loses exactly that word.
    EXPECT_LT(summary.size(), before.size());
    EXPECT_EQ(std::count(summary.begin(), summary.end(), u','), 10);
    ASSERT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, c.key, u"0"), ED_RESULT_OK);
  }
}

}  // namespace
