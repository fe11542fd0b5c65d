// The old port values carried over into a port settings text: values without
// a counterpart replaced by the port defaults, warning 0 for a replaced speed.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/old_project.h"
#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"

using namespace convert_test;
using test_support::narrow;

namespace {

// The host's buffer for a converted port text: the longest (the one-digit
// codes passed on as three digits) and its NUL fill it.
constexpr std::size_t kPortTextUnits = ED_CVT_PORT_TEXT_UNITS;

// Converts an old port record with convert(), then reads the result through portText(), which also
// checks the port name, the word and the buffer's end on each call. Tests can therefore compare
// the text alone.
class PortSettings : public ::testing::Test {
 protected:
  void convert(const OldPort& oldPort) {
    portBytes = oldPort.bytes();
    // Source 226 has no node block, so the driver data may be null and only the port record
    // matters.
    ASSERT_TRUE(driver.CVT_Initialize(226, &data1, &data2, portBytes.data(), nullptr));
  }
  std::string portText() {
    std::vector<u16char> text(kPortTextUnits + 1, u'#');
    u16char name[8] = {u'#'};
    // Starts as a nonzero pattern, so the 0 expected below proves that the driver wrote the word.
    uint16_t word = 0xA5A5;
    EXPECT_TRUE(driver.CVT_GetPortSetting(ED_CONNECT_SERIAL, name, &word, text.data()));
    EXPECT_EQ(narrow(name), "COM1");
    EXPECT_EQ(word, 0);
    EXPECT_EQ(text[kPortTextUnits], u'#') << "written past the longest text";
    return narrow(text.data());
  }
  void TearDown() override { driver.CVT_Shutdown(); }

  CMOD_SIOM driver;
  std::array<uint8_t, 14> portBytes{};
  uint16_t data1 = 0;
  uint16_t data2 = 0;
};

TEST_F(PortSettings, OldValuesFillThePortTextInKeyOrder) {
  OldPort port;
  port.sioType = 4;
  // The record counts in units of 100 bit/s, so 96 stands for 9600 bit/s. The text keeps that unit
  // and pads it to four digits.
  port.baudrate100 = 96;
  port.dataLength = 1;
  port.parity = 4;
  port.stopBit = 2;
  port.flowControl = 4;
  port.timeout = 10;
  port.retry = 5;
  port.txWait = 7;
  convert(port);
  EXPECT_EQ(portText(),
            "SIOType=4\r\nSpeed=0096\r\nLength=1\r\nParity=4\r\nStop=2\r\nFlow=4\r\n"
            "Timeout=010\r\nRetry=005\r\nTxWait=007\r\nDefTxVal=0\r\nVCC=0");
  EXPECT_EQ(driver.CVT_GetNumOfWarnings(), 0);
}

// `set` changes one field of a default port, `key` names the setting to look up, and `warnings` is
// the count after a single read of the text.
struct ReplacementCase {
  const char* name;
  std::function<void(OldPort&)> set;
  const char* key;
  const char* value;
  uint16_t warnings;
};

// Only a replaced speed raises a warning; retry, time-out and flow control fall back silently.
// Retry is kept from 0 to 255 and time-out from 1 to 127. A speed given in bit/s, such as 19200,
// is no known value in units of 100 and becomes 0192 as well.
TEST_F(PortSettings, ValuesWithoutCounterpartAreReplaced) {
  const ReplacementCase cases[] = {
      // speed
      {"speed 24", [](OldPort& p) { p.baudrate100 = 24; }, "Speed", "0024", 0},
      {"speed 1152", [](OldPort& p) { p.baudrate100 = 1152; }, "Speed", "1152", 0},
      {"speed 12", [](OldPort& p) { p.baudrate100 = 12; }, "Speed", "0192", 1},
      {"speed 0", [](OldPort& p) { p.baudrate100 = 0; }, "Speed", "0192", 1},
      {"speed in bit/s", [](OldPort& p) { p.baudrate100 = 19200; }, "Speed", "0192", 1},
      {"speed 2^32-1", [](OldPort& p) { p.baudrate100 = 0xFFFFFFFF; }, "Speed", "0192", 1},
      // retry
      {"retry -1", [](OldPort& p) { p.retry = -1; }, "Retry", "002", 0},
      {"retry 300", [](OldPort& p) { p.retry = 300; }, "Retry", "002", 0},
      {"retry 0", [](OldPort& p) { p.retry = 0; }, "Retry", "000", 0},
      {"retry 255", [](OldPort& p) { p.retry = 255; }, "Retry", "255", 0},
      // time-out
      {"timeout 0", [](OldPort& p) { p.timeout = 0; }, "Timeout", "003", 0},
      {"timeout 128", [](OldPort& p) { p.timeout = 128; }, "Timeout", "003", 0},
      {"timeout 200", [](OldPort& p) { p.timeout = 200; }, "Timeout", "003", 0},
      {"timeout 127", [](OldPort& p) { p.timeout = 127; }, "Timeout", "127", 0},
      // flow control
      {"flow 2", [](OldPort& p) { p.flowControl = 2; }, "Flow", "1", 0},
      {"flow 3", [](OldPort& p) { p.flowControl = 3; }, "Flow", "3", 0},
      // passed on as they are
      {"txWait 255", [](OldPort& p) { p.txWait = 255; }, "TxWait", "255", 0},
      {"stop 9", [](OldPort& p) { p.stopBit = 9; }, "Stop", "9", 0},
      {"parity 0", [](OldPort& p) { p.parity = 0; }, "Parity", "0", 0},
      {"length 3", [](OldPort& p) { p.dataLength = 3; }, "Length", "3", 0},
      {"sio type 200", [](OldPort& p) { p.sioType = 200; }, "SIOType", "200", 0},
  };
  for (const ReplacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    OldPort port;
    c.set(port);
    // The driver is shared by all cases. Each conversion resets the warning count, so no case sees
    // the warnings of the one before.
    convert(port);
    // Read once and kept: another portText() call would add a second warning for a replaced speed
    // and break the count below.
    const auto values = settingsValues(portText());
    EXPECT_EQ(values.at(c.key), c.value);
    EXPECT_EQ(values.at("DefTxVal"), "0");
    EXPECT_EQ(values.at("VCC"), "0");
    EXPECT_EQ(driver.CVT_GetNumOfWarnings(), c.warnings);
  }
}

TEST_F(PortSettings, AReplacedSpeedWarnsOnEveryCall) {
  OldPort port;
  port.baudrate100 = 12;
  convert(port);
  // The warning is raised while the text is made, not during the conversion, so the count equals
  // the number of calls: 1, 2, 3.
  for (int call = 1; call <= 3; ++call) {
    portText();
    EXPECT_EQ(driver.CVT_GetNumOfWarnings(), call);
  }
  // A new conversion starts with no warnings.
  convert(OldPort{});
  EXPECT_EQ(driver.CVT_GetNumOfWarnings(), 0);
}

TEST_F(PortSettings, TheLongestConvertedTextFitsItsBuffer) {
  OldPort port;
  port.baudrate100 = 1152;
  port.retry = 255;
  // These codes are printed without padding, so three digits lengthen the text: SIOType=1 grows by
  // two units as SIOType=255. TxWait and Retry are padded to three digits anyway.
  port.flowControl = port.txWait = port.stopBit = port.parity = port.dataLength = port.sioType =
      255;
  // 127 is the highest time-out that is kept; 255 would be replaced by 003.
  port.timeout = 127;
  convert(port);
  // The unit count includes the NUL, which size() leaves out, hence the minus one. A longer key or
  // value in the port text needs a larger constant.
  EXPECT_EQ(portText().size(), kPortTextUnits - 1);
}

TEST_F(PortSettings, RefusedArgumentsWriteNothing) {
  convert(OldPort{});
  u16char text[4] = {u'#'};
  u16char name[8] = {u'#'};
  uint16_t word = 0xA5A5;
  for (const uint16_t connectType : std::initializer_list<uint16_t>{0, 2, 5}) {
    SCOPED_TRACE(connectType);
    EXPECT_FALSE(driver.CVT_GetPortSetting(connectType, name, &word, text));
  }
  // One null output is enough to refuse the call, and the other two must then stay untouched, as
  // the checks at the end show.
  EXPECT_FALSE(driver.CVT_GetPortSetting(ED_CONNECT_SERIAL, nullptr, &word, text));
  EXPECT_FALSE(driver.CVT_GetPortSetting(ED_CONNECT_SERIAL, name, nullptr, text));
  EXPECT_FALSE(driver.CVT_GetPortSetting(ED_CONNECT_SERIAL, name, &word, nullptr));
  EXPECT_EQ(text[0], u'#');
  EXPECT_EQ(name[0], u'#');
  EXPECT_EQ(word, 0xA5A5);
}

}  // namespace
