// The base's settings texts on the driver: a node text written through the
// property store is what the node summary reads back, and nothing older.
#include <gtest/gtest.h>

#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"
#include "tests/cases/cases.h"

namespace {

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { driver.Initialize(); }
  void TearDown() override { driver.Terminate(); }
  CMOD_SIOM driver;
};

// Eleven valid lines that repeat SlvAddr and lack DWOdr: accepted, since the
// check counts lines.
constexpr const u16char* kNodeWithoutDWOdr =
    u"Model=08\r\nSlvAddr=001\r\nRdCoil=2000\r\nWtCoil=800\r\nRdDI=2000\r\nRdIR=125\r\n"
    u"RdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0\r\nSlvAddr=002";

TEST_F(SettingsStore, ANewNodeTextReplacesEveryKeyOfTheOldOne) {
  ASSERT_EQ(driver.SetProperty(u"[node]", cases::kDefaultNodeText16), ED_RESULT_OK);
  String16 summary;
  ASSERT_NE(driver.MakeSummary(u"[node]", summary), nullptr);

  ASSERT_EQ(driver.SetProperty(u"[node]", kNodeWithoutDWOdr), ED_RESULT_OK);
  u16char value[8];
  EXPECT_EQ(driver.GetProperty(u"[node],DWOdr", value, 8), ED_RESULT_NOT_FOUND);
  ASSERT_EQ(driver.GetProperty(u"[node],SlvAddr", value, 8), ED_RESULT_OK);
  EXPECT_EQ(test_support::narrow(value), "002");
  // The summary cannot be made from a node that has no DWOdr.
  EXPECT_EQ(driver.MakeSummary(u"[node]", summary), nullptr);
}

TEST_F(SettingsStore, ARefusedNodeTextKeepsTheStoredOne) {
  ASSERT_EQ(driver.SetProperty(u"[node]", cases::kDefaultNodeText16), ED_RESULT_OK);
  EXPECT_EQ(driver.SetProperty(u"[node]", u"Model=16"), ED_RESULT_NODE_LINE_BASE);
  u16char value[8];
  ASSERT_EQ(driver.GetProperty(u"[node],Model", value, 8), ED_RESULT_OK);
  EXPECT_EQ(test_support::narrow(value), "08");
}

}  // namespace
