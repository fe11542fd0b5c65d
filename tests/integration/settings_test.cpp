// Port and node settings through the loaded module: defaults read, written,
// validated by the driver's hooks and read back; a node's summary.
#include <gtest/gtest.h>

#include <string>

#include "support/loaded_module.h"
#include "support/test_support.h"
#include "tests/cases/cases.h"

using test_support::narrow;

namespace {

// MakeSummary is no export: the host calls it on the driver object. The type
// information of the class lives in the module, loaded at run time, so the
// sanitizer's check of virtual calls, which needs it at link time, is left out.
__attribute__((no_sanitize("vptr"))) const u16char* makeSummary(CEdDriver* driver,
                                                                const u16char* section,
                                                                String16& summary) {
  return driver->MakeSummary(section, summary);
}

// Both helpers read through the module's exports, with a buffer larger than the 226 and 236 the
// size hooks report, and narrow the text so that it compares with plain strings.
class Settings : public test_support::LoadedModule {
 protected:
  std::string propertyOf(CEdDriver* driver, const u16char* key) {
    u16char text[512];
    EXPECT_EQ(MOD_SIOM_EXPORT(GetProperty)(driver, key, text, 512), ED_RESULT_OK);
    return narrow(text);
  }
  std::string defaultOf(CEdDriver* driver, const u16char* key) {
    u16char text[512];
    EXPECT_EQ(MOD_SIOM_EXPORT(GetDefaultProperty)(driver, key, text, 512), ED_RESULT_OK);
    return narrow(text);
  }
};

TEST_F(Settings, TheSizeHooksAreReachedDirectly) {
  CEdDriver* driver = createDriver();
  uint16_t size = 0;
  EXPECT_EQ(MOD_SIOM_EXPORT(MaxPortConfigSize)(driver, 1, &size), ED_RESULT_OK);
  EXPECT_EQ(size, 226);
  EXPECT_EQ(MOD_SIOM_EXPORT(MaxPlcConfigSize)(driver, 1, 0, &size), ED_RESULT_OK);
  EXPECT_EQ(size, 236);
  // Model 16 is the first number past the accepted range; 15 is the highest the address tests use
  // with success.
  EXPECT_EQ(MOD_SIOM_EXPORT(MaxPlcConfigSize)(driver, 1, 16, &size), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(MOD_SIOM_EXPORT(MaxPortConfigSize)(driver, 4, &size), ED_RESULT_UNSUPPORTED);
  // The last accepted call left 236 here, so 0 shows that a refused call overwrites the caller's
  // figure instead of leaving a stale size.
  EXPECT_EQ(size, 0);
}

TEST_F(Settings, DefaultsAreWrittenValidatedAndReadBack) {
  const struct {
    const u16char* section;
    const u16char* defaultText;
  } cases[] = {{u"[port]", cases::kDefaultPortText16}, {u"[node]", cases::kDefaultNodeText16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.section));
    // A new driver for each section keeps the node case from leaning on what the port case stored.
    CEdDriver* driver = createDriver();
    const std::string text = defaultOf(driver, c.section);
    EXPECT_EQ(text, narrow(c.defaultText));
    EXPECT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, c.section, c.defaultText), ED_RESULT_OK);
    // The comparison is on the whole text, so key order, zero padding and line ends must survive
    // the write.
    EXPECT_EQ(propertyOf(driver, c.section), text);
  }
}

TEST_F(Settings, AFaultyTextIsRefusedWithItsCodeAndNotStored) {
  const struct {
    const char* name;
    const u16char* section;
    const u16char* text;
    uint32_t code;
    const u16char* stored;
  } cases[] = {
      {"port: Flow 2 on line 5", u"[port]",
       u"SIOType=1\r\nSpeed=0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=2\r\n"
       u"Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0",
       37, cases::kDefaultPortText16},
      {"port: a key missing", u"[port]", u"SIOType=1", 42, cases::kDefaultPortText16},
      {"node: RdCoil 25 on line 2", u"[node]",
       u"Model=08\r\nSlvAddr=001\r\nRdCoil=0025\r\nWtCoil=800\r\nRdDI=2000\r\nRdIR=125\r\n"
       u"RdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0",
       18, cases::kDefaultNodeText16},
      {"node: too short", u"[node]", u"Model=08", 26, cases::kDefaultNodeText16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEdDriver* driver = createDriver();
    // A valid text goes in first, since otherwise the read after the refusal could not show that
    // the old value was kept.
    ASSERT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, c.section, c.stored), ED_RESULT_OK);
    EXPECT_EQ(MOD_SIOM_EXPORT(SetProperty)(driver, c.section, c.text), c.code);
    EXPECT_EQ(propertyOf(driver, c.section), narrow(c.stored));
  }
}

TEST_F(Settings, AWrittenNodeTextGivesItsSummary) {
  CEdDriver* driver = createDriver();
  String16 summary = u"left over";
  EXPECT_EQ(makeSummary(driver, u"[node]", summary), nullptr);  // no node written yet

  ASSERT_EQ(MOD_SIOM_EXPORT(SetProperty)(
                driver, u"[node]",
                u"Model=12\r\nSlvAddr=017\r\nRdCoil=0016\r\nWtCoil=001\r\nRdDI=0032\r\n"
                u"RdIR=001\r\nRdHR=002\r\nWtHR=003\r\nBitWtHR=0\r\nIECOdr=0\r\nDWOdr=1"),
            ED_RESULT_OK);
  // The key is matched without regard to case, and the value comes back as written, with its
  // leading zero.
  EXPECT_EQ(propertyOf(driver, u"[node],slvaddr"), "017");
  const u16char* result = makeSummary(driver, u"[Node]", summary);
  ASSERT_NE(result, nullptr);
  // The first eight values appear in line order with their padding; the last three are switches
  // shown as words, so IECOdr=0 gives OFF and DWOdr=1 gives the word order.
  EXPECT_EQ(narrow(result), "12,017,0016,001,0032,001,002,003,OFF,OFF,High word first(H/L)");
  EXPECT_EQ(narrow(makeSummary(driver, u"[port]", summary)), "");
}

}  // namespace
