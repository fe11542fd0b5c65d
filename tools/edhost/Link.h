// The serial link to one Modbus slave, through libmodbus: the port opened
// with edhost's reading of the port settings, every request tried once and
// retried as often as they say, and every failure told in plain words.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/edhost/LinkSettings.h"
#include "tools/edhost/Plan.h"

namespace edhost {

// The link failed: the device, no answer, an exception. Ends the command with kExitLink.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ctrl-C, once caught, ends a polling loop after its current request rather
// than the program at once.
void catchInterrupt();
bool interruptRequested();
// Thrown by a request that Ctrl-C cut short between its tries.
struct Interrupted {};

class Link {
 public:
  // Opens and sets up the device; LinkError when it is missing, busy or no serial port.
  Link(const std::string& device, const PortSettings& port, int slave);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // FC01 or FC02: one value (0 or 1) an element.
  std::vector<uint8_t> readBits(WireArea area, uint32_t first, uint32_t count);
  // FC03 or FC04.
  std::vector<uint16_t> readRegisters(WireArea area, uint32_t first, uint32_t count);
  // FC05 for one coil, FC15 for more.
  void writeCoils(uint32_t first, const std::vector<uint8_t>& values);
  // FC06 for one register, FC16 for more.
  void writeRegisters(uint32_t first, const std::vector<uint16_t>& values);

  // Answers refused for a bad CRC so far, each retried.
  unsigned crcErrors() const { return crcErrors_; }
  // "19200 8E1, no flow control": the line settings read back from the device.
  std::string appliedLine() const;
  const std::string& device() const { return device_; }

 private:
  struct Request {
    uint8_t function;
    uint32_t first;
    uint32_t count;
  };
  template <class Call>
  void transact(const Request& request, Call call);
  [[noreturn]] void fail(const Request& request, int error, int tries) const;

  std::string device_;
  PortSettings port_;
  int slave_;
  struct Context;
  std::unique_ptr<Context> context_;
  unsigned crcErrors_ = 0;
};

}  // namespace edhost
