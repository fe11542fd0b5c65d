// The node summary: eleven entries read back as properties of the node
// section, switches shown as words, a null result when a property is missing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"
#include "tests/cases/cases.h"

using test_support::narrow;

namespace {

// Checks how MakeSummary turns the stored node properties into one comma-separated string, and how
// it reports failure. The driver must be initialised and given the default node text before a
// summary is asked for. A non-null result means success, even with an empty summary for a section
// that has none; null means a property could not be read. A subclass of the driver overrides
// GetProperty to record each lookup and refuse a chosen one, which makes the order of the lookups
// and the stopping point visible.
class NodeSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.Initialize();
    ASSERT_EQ(driver.SetProperty(u"[node]", cases::kDefaultNodeText16), ED_RESULT_OK);
  }
  // The summary of section, started from a string that holds other text.
  std::pair<bool, std::string> summaryOf(const u16char* section) {
    // The old text must be gone afterwards, so MakeSummary has to clear the string and not append
    // to it.
    String16 summary = u"left over";
    const u16char* result = driver.MakeSummary(section, summary);
    if (result != nullptr) {
      // The result points into the caller's string, so it is valid only as long as that string
      // lives unchanged.
      EXPECT_EQ(result, summary.c_str());
    }
    return {result != nullptr, narrow(summary)};
  }
  CMOD_SIOM driver;
};

// In the default text BitWtHR is 1 and the two keys after it are 0, which gives ON, OFF and the
// low word text.
TEST_F(NodeSummary, TheNodeSectionInAnyCaseIsSummarised) {
  for (const u16char* section : {u"[node]", u"[NODE]", u"[Node]", u"[nOdE]"}) {
    SCOPED_TRACE(narrow(section));
    EXPECT_EQ(summaryOf(section),
              std::pair(true, std::string("08,001,2000,800,2000,125,125,100,ON,OFF,"
                                          "Low word first(L/H)")));
  }
}

// The section name must match as a whole: a missing bracket, a trailing blank or an added key
// makes it another section. These cases still return a non-null pointer.
TEST_F(NodeSummary, OtherSectionsHaveAnEmptySummary) {
  for (const u16char* section : {u"[port]", u"", u"node", u"[node],Model", u"[node] "}) {
    SCOPED_TRACE(narrow(section));
    EXPECT_EQ(summaryOf(section), std::pair(true, std::string()));
  }
  EXPECT_EQ(summaryOf(nullptr), std::pair(true, std::string()));
}

// A switch value other than 0 or 1 leaves its entry empty but keeps the comma, so later entries
// hold their position. The number is read up to the first character that is no digit: "1x" counts
// as 1, and "none" as 0. IECOdr=1 shows ON here although the node validator refuses that value,
// since the summary does not validate.
TEST_F(NodeSummary, SwitchesShowWordsForZeroAndOneAndNothingElse) {
  const struct {
    const char* name;
    std::vector<std::pair<const u16char*, const u16char*>> properties;
    std::string expected;
  } cases[] = {
      {"BitWtHR 2 leaves an empty entry",
       {{u"[node],BitWtHR", u"2"}},
       "08,001,2000,800,2000,125,125,100,,OFF,Low word first(L/H)"},
      {"DWOdr 2 leaves the last entry empty",
       {{u"[node],DWOdr", u"2"}},
       "08,001,2000,800,2000,125,125,100,ON,OFF,"},
      {"ones read ON and High word first",
       {{u"[node],BitWtHR", u"1"}, {u"[node],IECOdr", u"1"}, {u"[node],DWOdr", u"1"}},
       "08,001,2000,800,2000,125,125,100,ON,ON,High word first(H/L)"},
      {"switch texts read as decimals: blanks, sign, trailing text",
       {{u"[node],BitWtHR", u"  +0"}, {u"[node],IECOdr", u"1x"}, {u"[node],DWOdr", u"none"}},
       "08,001,2000,800,2000,125,125,100,OFF,ON,Low word first(L/H)"},
      {"entries 1 to 8 are copied as the host holds them",
       {{u"[node],Model", u" 7 "}, {u"[node],SlvAddr", u"abc"}, {u"[node],WtHR", u""}},
       " 7 ,abc,2000,800,2000,125,125,,ON,OFF,Low word first(L/H)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own driver, or the properties set by one row would show up in the next.
    CMOD_SIOM fresh;
    fresh.Initialize();
    ASSERT_EQ(fresh.SetProperty(u"[node]", cases::kDefaultNodeText16), ED_RESULT_OK);
    for (const auto& [key, value] : c.properties) {
      ASSERT_EQ(fresh.SetProperty(key, value), ED_RESULT_OK);
    }
    String16 summary;
    ASSERT_NE(fresh.MakeSummary(u"[node]", summary), nullptr);
    EXPECT_EQ(narrow(summary), c.expected);
  }
}

// A driver whose host cannot supply one property of the node section.
class MissingProperty : public CMOD_SIOM {
 public:
  explicit MissingProperty(std::u16string missingName) : missing(std::move(missingName)) {}
  uint32_t GetProperty(const u16char* key, u16char* value, uint16_t size) override {
    // The key is recorded before the refusal, so a refused lookup is the last entry of asked.
    asked.push_back(narrow(key));
    // This comparison minds case, so the name must be spelled as MakeSummary asks for it:
    // "[node],model", with a small m.
    if (missing == key) return ED_RESULT_NOT_FOUND;
    // MakeSummary must pass 1023 as the buffer size on each lookup that gets this far.
    EXPECT_EQ(size, 1023);
    return CMOD_SIOM::GetProperty(key, value, size);
  }
  std::u16string missing;
  std::vector<std::string> asked;
};

// Entries written before the failure stay in the string, with their trailing comma: without RdCoil
// it holds "08,001,". Callers must therefore go by the null result and not by the text.
TEST(NodeSummaryFailure, AMissingPropertyEndsTheSummaryWithNull) {
  const struct {
    const u16char* missing;
    std::string kept;
  } cases[] = {
      {u"[node],model", ""},
      {u"[node],RdCoil", "08,001,"},
      {u"[node],DWOdr", "08,001,2000,800,2000,125,125,100,ON,OFF,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.missing));
    MissingProperty driver(c.missing);
    driver.Initialize();
    ASSERT_EQ(driver.SetProperty(u"[node]", cases::kDefaultNodeText16), ED_RESULT_OK);
    String16 summary = u"left over";
    EXPECT_EQ(driver.MakeSummary(u"[node]", summary), nullptr);
    EXPECT_EQ(narrow(summary), c.kept);
    // The refused key being the last one asked shows that no further property is read after a
    // failure.
    EXPECT_EQ(driver.asked.back(), narrow(c.missing));
  }
}

TEST(NodeSummaryFailure, PropertiesAreAskedInEntryOrder) {
  MissingProperty driver(u"");
  driver.Initialize();
  ASSERT_EQ(driver.SetProperty(u"[node]", cases::kDefaultNodeText16), ED_RESULT_OK);
  String16 summary;
  ASSERT_NE(driver.MakeSummary(u"[node]", summary), nullptr);
  const std::vector<std::string> expected = {"[node],model",  "[node],SlvAddr", "[node],RdCoil",
                                             "[node],WtCoil", "[node],RdDI",    "[node],RdIR",
                                             "[node],RdHR",   "[node],WtHR",    "[node],BitWtHR",
                                             "[node],IECOdr", "[node],DWOdr"};
  // Comparing the whole list also catches a repeated or extra lookup, and shows that Initialize
  // and SetProperty do not go through GetProperty.
  EXPECT_EQ(driver.asked, expected);
}

}  // namespace
