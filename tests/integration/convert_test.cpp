// An old project converted through the module's exports, with the old data
// built byte by byte from its stored layout and placed flush against a guard
// page, so that a read past the node block or the port record faults.
#include <gtest/gtest.h>

#include <string>

#include "convert/old_project.h"
#include "support/guarded_buffer.h"
#include "support/loaded_module.h"
#include "support/test_support.h"

using namespace convert_test;
using test_support::GuardedBuffer;
using test_support::narrow;

namespace {

// The host's buffers for the converted texts, NUL included.
constexpr std::size_t kPortTextUnits = ED_CVT_PORT_TEXT_UNITS;
constexpr std::size_t kNodeTextUnits = ED_CVT_NODE_TEXT_UNITS;

class Conversion : public test_support::LoadedModule {
 protected:
  bool initialize(CEdDriver* driver, uint16_t sourceModel) {
    auto* portRecord = portBuffer.place<uint8_t>(14);
    const auto record = port.bytes();
    std::copy(record.begin(), record.end(), portRecord);
    auto* oldData = oldBuffer.place<uint8_t>(old.bytes.size());
    std::copy(old.bytes.begin(), old.bytes.end(), oldData);
    return MOD_SIOM_EXPORT(CVT_Initialize)(driver, sourceModel, &data1, &data2, portRecord,
                                           oldData);
  }
  // The node text written flush against the guard page, or "(none)".
  std::string nodeText(CEdDriver* driver, uint8_t index, uint16_t convertMode, std::size_t room) {
    u16char* text = textBuffer.place<u16char>(room);
    if (!MOD_SIOM_EXPORT(CVT_GetNodeSetting)(driver, index, ED_CONNECT_SERIAL, convertMode, text)) {
      EXPECT_TRUE(test_support::isMarkerFilled(text, room * sizeof(u16char)));
      return "(none)";
    }
    return narrow(text);
  }

  OldPort port;
  OldData old;
  uint16_t data1 = 0;
  uint16_t data2 = 0;
  GuardedBuffer portBuffer{64};
  GuardedBuffer oldBuffer{512};
  GuardedBuffer textBuffer{512};
};

TEST_F(Conversion, ThreeOldNodesAndTheirPortBecomeCurrentSettingsTexts) {
  port.baudrate100 = 12;  // no counterpart: 19200 bit/s and warning 0
  port.retry = 300;
  port.timeout = 0;
  port.flowControl = 2;
  old.setNodeCount(3);
  old.setNode(0, 1, kPackedOneToSix);
  old.setNode(1, 2, {0x01, 0x01, 0x00, 0x01, 0x01});
  old.setNode(2, 247, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  CEdDriver* driver = createDriver();
  ASSERT_TRUE(initialize(driver, kOldFormatModel));
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfNodes)(driver, 0), 3);

  u16char* text = textBuffer.place<u16char>(kPortTextUnits);
  u16char name[8];
  uint16_t word = 0xA5A5;
  ASSERT_TRUE(MOD_SIOM_EXPORT(CVT_GetPortSetting)(driver, ED_CONNECT_SERIAL, name, &word, text));
  EXPECT_EQ(narrow(text),
            "SIOType=1\r\nSpeed=0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=1\r\n"
            "Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=0\r\nVCC=0");
  EXPECT_EQ(narrow(name), "COM1");
  EXPECT_EQ(word, 0);

  EXPECT_EQ(nodeText(driver, 0, 1, kNodeTextUnits),
            "Model=08\r\nSlvAddr=001\r\nRdCoil=0080\r\nWtCoil=096\r\nRdDI=0064\r\nRdIR=001\r\n"
            "RdHR=002\r\nWtHR=003\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0");
  EXPECT_EQ(nodeSizes(nodeText(driver, 1, 1, kNodeTextUnits)), defaultSizes("002"));
  // The longest node text fills its room exactly.
  EXPECT_EQ(nodeSizes(nodeText(driver, 2, 9, kNodeTextUnits)),
            (NodeSizes{"247", "2032", "1008", "2032", "127", "127", "063"}));
  EXPECT_EQ(nodeText(driver, 3, 1, kNodeTextUnits), "(none)");

  ASSERT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfWarnings)(driver), 1);
  u16char warning[128];
  EXPECT_GT(MOD_SIOM_EXPORT(CVT_GetWarningMessages)(driver, 0, warning), 0);
  EXPECT_NE(narrow(warning).find("19200 bit/s"), std::string::npos);
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(driver));
}

// The converted texts are texts of the current form: the driver's own
// validation takes them, through the property store, when the old values are
// accepted ones, and refuses sizes beyond the node limits.
TEST_F(Conversion, ConvertedTextsOfAcceptedValuesValidate) {
  port.baudrate100 = 1152;
  port.sioType = 4;
  port.flowControl = 2;
  old.setNodeCount(2);
  old.setNode(0, 247, kPackedMixed);
  old.setNode(1, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  CEdDriver* driver = createDriver();
  ASSERT_TRUE(initialize(driver, kOldFormatModel));
  auto setProperty = MOD_SIOM_EXPORT(SetProperty);

  u16char text[kPortTextUnits];
  u16char name[8];
  uint16_t word = 0;
  ASSERT_TRUE(MOD_SIOM_EXPORT(CVT_GetPortSetting)(driver, ED_CONNECT_SERIAL, name, &word, text));
  EXPECT_EQ(setProperty(driver, u"[port]", text), ED_RESULT_OK) << narrow(text);
  u16char nodeText[kNodeTextUnits];
  for (const uint16_t convertMode : {uint16_t{0}, uint16_t{1}}) {
    SCOPED_TRACE(convertMode);
    ASSERT_TRUE(
        MOD_SIOM_EXPORT(CVT_GetNodeSetting)(driver, 0, ED_CONNECT_SERIAL, convertMode, nodeText));
    EXPECT_EQ(setProperty(driver, u"[node]", nodeText), ED_RESULT_OK) << narrow(nodeText);
  }
  // RdCoil 2032 on the line with index 2 is beyond the limit of 2000.
  ASSERT_TRUE(MOD_SIOM_EXPORT(CVT_GetNodeSetting)(driver, 1, ED_CONNECT_SERIAL, 1, nodeText));
  EXPECT_EQ(setProperty(driver, u"[node]", nodeText), ED_RESULT_NODE_LINE_BASE + 2u);
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(driver));
}

TEST_F(Conversion, OldAddressTextsLoseTheirNodeNumber) {
  CEdDriver* driver = createDriver();
  ASSERT_TRUE(initialize(driver, kOldFormatModel - 1));
  auto convert = MOD_SIOM_EXPORT(CVT_OldStringToNewString);
  GuardedBuffer oldText(64);
  uint8_t nodeIndex = test_support::kMarker;

  u16char* in = oldText.placeText(u"12_300001", 9);
  u16char* out = textBuffer.place<u16char>(7);
  ASSERT_TRUE(convert(driver, in, 1, &nodeIndex, out, false));
  EXPECT_EQ(nodeIndex, 11);
  EXPECT_EQ(narrow(out), "300001");

  // Without "_" in the node-numbered form: refused, read up to its NUL only.
  in = oldText.placeText(u"400001", 6);
  out = textBuffer.place<u16char>(7);
  nodeIndex = test_support::kMarker;
  EXPECT_FALSE(convert(driver, in, 1, &nodeIndex, out, false));
  EXPECT_EQ(nodeIndex, test_support::kMarker);
  EXPECT_TRUE(test_support::isMarkerFilled(out, 7 * sizeof(u16char)));

  EXPECT_TRUE(convert(driver, in, 0, &nodeIndex, out, false));
  EXPECT_EQ(nodeIndex, 0);
  EXPECT_EQ(narrow(out), "400001");
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(driver));
}

struct OldItemCase {
  const char* name;
  std::u16string oldText;
  bool bitMode;
  bool ok;
  uint8_t nodeIndex;
  uint32_t address;
  uint8_t bitNo;
};

// The base's way from an old text to an item: the driver's text conversion,
// then its address parser with convertFlag as bit mode.
TEST_F(Conversion, OldAddressTextsBecomeDeviceItems) {
  const OldItemCase cases[] = {
      {"bit of a holding register", u"3_400001,05", true, true, 2, 0, 5},
      {"holding register word", u"2_400010", false, true, 1, 9, 0},
      {"beyond the area", u"3_465537", false, false, 0, 0, 0},
      {"no node number", u"400001", false, false, 0, 0, 0},
  };
  CEdDriver* driver = createDriver();
  ASSERT_TRUE(initialize(driver, kOldFormatModel - 1));
  for (const OldItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string oldText = c.oldText;
    uint8_t nodeIndex = test_support::kMarker;
    auto item = test_support::markerFilled<TdaAT_Item>();
    ASSERT_EQ(MOD_SIOM_EXPORT(CVT_OldStringToNewItem)(driver, oldText.data(), 1, &nodeIndex, &item,
                                                      c.bitMode),
              c.ok);
    if (!c.ok) {
      EXPECT_EQ(nodeIndex, test_support::kMarker);
      EXPECT_TRUE(test_support::isMarkerFilled(item));
      continue;
    }
    EXPECT_EQ(nodeIndex, c.nodeIndex);
    EXPECT_EQ(item.deviceCode, 0);  // the holding registers
    EXPECT_EQ(item.address(), c.address);
    EXPECT_EQ(item.header.bitNo(), c.bitNo);
  }
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(driver));
}

TEST_F(Conversion, ADriverNeverConvertedHasOneNode) {
  CEdDriver* driver = createDriver();
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfNodes)(driver, 0), 1);
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(driver));
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfWarnings)(driver), 0);
}

// The node blocks of these conversions are released whatever the order of
// the calls; the sanitizer build's leak check tells.
TEST_F(Conversion, NodeBlocksAreReleasedInEveryOrderOfCalls) {
  old.setNodeCount(1);
  old.setNode(0, 1, kPackedOneToSix);

  CEdDriver* twice = createDriver();
  EXPECT_TRUE(initialize(twice, kOldFormatModel));
  EXPECT_TRUE(initialize(twice, kOldFormatModel));
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(twice));

  CEdDriver* thenOther = createDriver();
  EXPECT_TRUE(initialize(thenOther, kOldFormatModel));
  EXPECT_TRUE(initialize(thenOther, 0));
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfNodes)(thenOther, 0), 1);
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(thenOther));

  CEdDriver* failed = createDriver();
  old.setNodeCount(32);
  EXPECT_FALSE(initialize(failed, kOldFormatModel));
  EXPECT_TRUE(MOD_SIOM_EXPORT(CVT_Shutdown)(failed));

  // Released in the middle of a conversion, by the fixture's ReleaseDriver.
  CEdDriver* released = createDriver();
  old.setNodeCount(1);
  EXPECT_TRUE(initialize(released, kOldFormatModel));
}

}  // namespace
