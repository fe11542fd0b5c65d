// TCP device names: which are TCP at all, the host and port each gives, and
// the names refused before a connection is tried.
#include <gtest/gtest.h>

#include <string>

#include "tools/edhost/transport/SerialPort.h"

namespace {

using edhost::LinkError;
using edhost::tcpDevice;

TEST(TcpDevice, NamesTheHostThePortAndTheFraming) {
  struct Case {
    const char* name;
    const char* host;
    uint16_t port;
    bool modbusTcp;
  };
  const Case cases[] = {
      {"tcp://127.0.0.1", "127.0.0.1", 502, true},
      {"tcp://plc.local:1502", "plc.local", 1502, true},
      {"rtu-over-tcp://10.0.0.7:4001", "10.0.0.7", 4001, false},
      {"tcp://[::1]:5020", "::1", 5020, true},
      {"tcp://[::1]", "::1", 502, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto device = tcpDevice(c.name);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->host, c.host);
    EXPECT_EQ(device->port, c.port);
    EXPECT_EQ(device->modbusTcp, c.modbusTcp);
  }
}

TEST(TcpDevice, ASerialDeviceIsNoTcpOne) {
  for (const char* name : {"/dev/ttyUSB0", "COM5", "tcp:/127.0.0.1", "/tmp/tcp://x"}) {
    EXPECT_FALSE(tcpDevice(name).has_value()) << name;
  }
}

TEST(TcpDevice, RefusesANameWithoutAHostOrAPortNumber) {
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"tcp://", "no host"},
      {"tcp://:502", "no host"},
      {"rtu-over-tcp://10.0.0.7", "no port"},
      {"tcp://host:", "no number from 1 to 65535"},
      {"tcp://host:0", "no number from 1 to 65535"},
      {"tcp://host:65536", "no number from 1 to 65535"},
      {"tcp://host:50x", "no number from 1 to 65535"},
      {"tcp://host:-1", "no number from 1 to 65535"},
  };
  for (const auto& c : cases) {
    try {
      tcpDevice(c.name);
      ADD_FAILURE() << c.name << " taken";
    } catch (const LinkError& error) {
      EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

}  // namespace
