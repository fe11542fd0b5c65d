// The base class's side of a conversion: the old port record it reads, the
// numbered warnings with their texts, and old address texts made items by way
// of the driver's text conversion and address parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/old_project.h"
#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"

using namespace convert_test;
using test_support::narrow;

namespace {

// Warning texts fit a host buffer of this many units, NUL included.
constexpr std::size_t kWarningTextUnits = 128;

// Opens the base's conversion readers, and answers the address parser with
// a fixed item while recording what it was asked.
class ConvertingDriver : public CMOD_SIOM {
 public:
  using CEdDriver::CVT_AddWarning;
  using CEdDriver::CVT_GetBaudrate100;
  using CEdDriver::CVT_GetDataLength;
  using CEdDriver::CVT_GetFlowControl;
  using CEdDriver::CVT_GetMachineNo;
  using CEdDriver::CVT_GetParity;
  using CEdDriver::CVT_GetRetry;
  using CEdDriver::CVT_GetSioType;
  using CEdDriver::CVT_GetStopBit;
  using CEdDriver::CVT_GetTimeout;
  using CEdDriver::CVT_GetTxWait;
  using CEdDriver::SetCurrentModel;

  // Notes the request before answering, so a refused parse is counted as well. The item is written
  // only on success, which lets a test see whether a caller passes on an unwritten one.
  uint32_t ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text,
                                 TdaAT_Item* item) override {
    ++parses;
    parsedModel = model;
    parsedBitMode = bitMode;
    parsedText = narrow(text);
    if (parseResult == ED_RESULT_OK) *item = parsedItem;
    return parseResult;
  }

  int parses = 0;
  // Starts at a value that no test sets as the model, so a parser that was never asked is
  // recognizable.
  uint16_t parsedModel = 0xFFFF;
  bool parsedBitMode = false;
  std::string parsedText;
  uint32_t parseResult = ED_RESULT_OK;
  TdaAT_Item parsedItem = {{5}, 4, 0x1234, 0};
};

class BaseConversion : public ::testing::Test {
 protected:
  // The bytes are copied into the fixture because the port getters are read after this call
  // returns; a local array would be gone by then. No old data is passed, as these tests need only
  // the port record.
  bool initialize(const OldPort& port) {
    portBytes = port.bytes();
    return driver.CVT_Initialize(226, &data1, &data2, portBytes.data(), nullptr);
  }
  // The buffer has one unit more than the promised room. That unit, at index 128, must keep its #,
  // which catches a text written too long. The answered length must equal the text without its
  // NUL.
  std::string warningText(uint16_t index, uint16_t expectedLength) {
    std::vector<u16char> text(kWarningTextUnits + 1, u'#');
    EXPECT_EQ(driver.CVT_GetWarningMessages(index, text.data()), expectedLength);
    EXPECT_EQ(text[kWarningTextUnits], u'#');
    const std::string written = narrow(text.data());
    EXPECT_EQ(written.size(), expectedLength);
    return written;
  }

  ConvertingDriver driver;
  std::array<uint8_t, 14> portBytes{};
  uint16_t data1 = 0;
  uint16_t data2 = 0;
};

TEST_F(BaseConversion, ReadsThePortRecordByteByByteLittleEndian) {
  OldPort port;
  // Four different bytes make any wrong byte order visible. The single-byte fields below each hold
  // another value, so swapped offsets show too, and all are above 0x7F, so a sign-extended read
  // would not match.
  port.baudrate100 = 0x12345678;
  port.retry = -2;
  port.flowControl = 0x81;
  port.timeout = 0x82;
  port.txWait = 0x83;
  port.stopBit = 0x84;
  port.parity = 0x85;
  port.dataLength = 0x86;
  port.sioType = 0x87;
  port.machineNo = 0x88;
  // The record at an odd address: nothing is read through a cast.
  std::array<uint8_t, 15> unaligned{};
  const auto bytes = port.bytes();
  std::copy(bytes.begin(), bytes.end(), unaligned.begin() + 1);
  ASSERT_TRUE(driver.CVT_Initialize(226, &data1, &data2, unaligned.data() + 1, nullptr));

  EXPECT_EQ(driver.CVT_GetBaudrate100(), 0x12345678u);
  EXPECT_EQ(driver.CVT_GetRetry(), -2);
  EXPECT_EQ(driver.CVT_GetFlowControl(), 0x81);
  EXPECT_EQ(driver.CVT_GetTimeout(), 0x82);
  EXPECT_EQ(driver.CVT_GetTxWait(), 0x83);
  EXPECT_EQ(driver.CVT_GetStopBit(), 0x84);
  EXPECT_EQ(driver.CVT_GetParity(), 0x85);
  EXPECT_EQ(driver.CVT_GetDataLength(), 0x86);
  EXPECT_EQ(driver.CVT_GetSioType(), 0x87);
  EXPECT_EQ(driver.CVT_GetMachineNo(), 0x88);

  // Valid until the shutdown only.
  driver.CVT_Shutdown();
  EXPECT_EQ(driver.CVT_GetBaudrate100(), 0u);
  EXPECT_EQ(driver.CVT_GetMachineNo(), 0);
}

TEST_F(BaseConversion, WarningsKeepTheirNumbersInOrderWithReadableTexts) {
  ASSERT_TRUE(initialize(OldPort{}));
  // Number 0 has a text of its own and 7 has none. The second 0 must be kept as a third entry, not
  // merged with the first.
  driver.CVT_AddWarning(0);
  driver.CVT_AddWarning(7);
  driver.CVT_AddWarning(0);
  ASSERT_EQ(driver.CVT_GetNumOfWarnings(), 3);

  const std::string speed =
      "Warning 0: The old baud rate has no counterpart; 19200 bit/s was taken.";
  // Even without a known text the number itself is shown.
  const std::string unknown = "Warning 7: No text is known for this warning.";
  EXPECT_EQ(warningText(0, static_cast<uint16_t>(speed.size())), speed);
  EXPECT_EQ(warningText(1, static_cast<uint16_t>(unknown.size())), unknown);
  EXPECT_EQ(warningText(2, static_cast<uint16_t>(speed.size())), speed);

  // Past the last warning, or without a buffer: 0, nothing written.
  u16char text[4] = {u'#'};
  EXPECT_EQ(driver.CVT_GetWarningMessages(3, text), 0);
  EXPECT_EQ(driver.CVT_GetWarningMessages(0xFFFF, text), 0);
  EXPECT_EQ(driver.CVT_GetWarningMessages(0, nullptr), 0);
  EXPECT_EQ(text[0], u'#');

  // They outlast the shutdown and are cleared when the next conversion begins,
  // but not by one that is refused.
  driver.CVT_Shutdown();
  EXPECT_EQ(driver.CVT_GetNumOfWarnings(), 3);
  // The missing port record is what gets this call refused; the other arguments are those of the
  // accepted call.
  EXPECT_FALSE(driver.CVT_Initialize(226, &data1, &data2, nullptr, nullptr));
  EXPECT_EQ(driver.CVT_GetNumOfWarnings(), 3);
  ASSERT_TRUE(initialize(OldPort{}));
  EXPECT_EQ(driver.CVT_GetNumOfWarnings(), 0);
}

TEST_F(BaseConversion, WarningCountStopsAtItsSixteenBitLimit) {
  ASSERT_TRUE(initialize(OldPort{}));
  // 70000 exceeds the 16-bit range: a count that wrapped round would read 4464 instead of 65535.
  for (int i = 0; i < 70000; ++i) driver.CVT_AddWarning(0);
  EXPECT_EQ(driver.CVT_GetNumOfWarnings(), 0xFFFF);
  // With 65535 warnings kept, 0xFFFE is the last valid index. The temporary buffer lives until the
  // end of the whole expression, long enough for the call.
  EXPECT_NE(driver.CVT_GetWarningMessages(0xFFFE, std::vector<u16char>(kWarningTextUnits).data()),
            0);
}

TEST_F(BaseConversion, OldTextBecomesAnItemByWayOfTheDriversTextAndTheParser) {
  ASSERT_TRUE(initialize(OldPort{}));
  // Differs from the 226 given to the initialization, so the check on the parsed model shows that
  // the parser receives the current model.
  driver.SetCurrentModel(5);
  u16char oldText[] = u"3_400001,05";
  uint8_t nodeIndex = test_support::kMarker;
  auto item = test_support::markerFilled<TdaAT_Item>();
  ASSERT_TRUE(driver.CVT_OldStringToNewItem(oldText, 1, &nodeIndex, &item, true));
  // The prefix counts nodes from 1 and the index from 0, so 3_ becomes 2, and only the rest of the
  // text reaches the parser.
  EXPECT_EQ(nodeIndex, 2);
  EXPECT_EQ(driver.parsedText, "400001,05");
  EXPECT_EQ(driver.parsedModel, 5);
  EXPECT_TRUE(driver.parsedBitMode);
  EXPECT_EQ(item.deviceCode, 4);
  EXPECT_EQ(item.addressLow, 0x1234);

  // In mode 0 the text is not split: the prefix goes to the parser with the rest, and the node
  // index is 0.
  ASSERT_TRUE(driver.CVT_OldStringToNewItem(oldText, 0, &nodeIndex, &item, false));
  EXPECT_EQ(nodeIndex, 0);
  EXPECT_EQ(driver.parsedText, "3_400001,05");
  EXPECT_FALSE(driver.parsedBitMode);
}

struct RefusedItemCase {
  const char* name;
  std::u16string oldText;
  uint16_t convertMode;
  uint32_t parseResult;
  // Tells where the refusal has to happen: 1 when the parser itself refuses, 0 when the text or
  // mode is turned down before the parser is asked.
  int parses;
};

TEST_F(BaseConversion, RefusedOldTextsWriteNeitherNodeIndexNorItem) {
  // In the last three rows the parser would answer OK, so the refusal must come from the steps
  // before it. The last text is 2 + 62 = 64 units long.
  const RefusedItemCase cases[] = {
      {"parser refuses", u"3_499999", 1, ED_RESULT_RANGE, 1},
      {"convert mode 16", u"3_400001", 16, ED_RESULT_OK, 0},
      {"no separator", u"400001", 1, ED_RESULT_OK, 0},
      {"longer than any address text", u"1_" + std::u16string(62, u'4'), 1, ED_RESULT_OK, 0},
  };
  ASSERT_TRUE(initialize(OldPort{}));
  for (const RefusedItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    driver.parses = 0;
    driver.parseResult = c.parseResult;
    // A copy, because the conversion takes a pointer to writable units and the table is const.
    std::u16string oldText = c.oldText;
    uint8_t nodeIndex = test_support::kMarker;
    auto item = test_support::markerFilled<TdaAT_Item>();
    EXPECT_FALSE(
        driver.CVT_OldStringToNewItem(oldText.data(), c.convertMode, &nodeIndex, &item, false));
    EXPECT_EQ(driver.parses, c.parses);
    // The node index has to stay unwritten even in the first row, where the prefix is valid and
    // only the parser refuses.
    EXPECT_EQ(nodeIndex, test_support::kMarker);
    EXPECT_TRUE(test_support::isMarkerFilled(item));
  }
  u16char oldText[] = u"1_400001";
  uint8_t nodeIndex = 0;
  TdaAT_Item item{};
  EXPECT_FALSE(driver.CVT_OldStringToNewItem(nullptr, 1, &nodeIndex, &item, false));
  EXPECT_FALSE(driver.CVT_OldStringToNewItem(oldText, 1, nullptr, &item, false));
  EXPECT_FALSE(driver.CVT_OldStringToNewItem(oldText, 1, &nodeIndex, nullptr, false));
}

}  // namespace
