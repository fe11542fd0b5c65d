// Old project data written byte by byte from its stored layout, and a reader
// of settings texts for the checks of the conversion tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "convert/OldNodeBlock.h"
#include "support/test_support.h"

namespace convert_test {

using old_node_block::kOldFormatModel;

// The old port record the base reads from portData: u32 baud rate in units
// of 100 bit/s and i16 retry, both little-endian, then one byte each.
struct OldPort {
  uint32_t baudrate100 = 96;
  int16_t retry = 2;
  uint8_t flowControl = 1;
  uint8_t timeout = 3;
  uint8_t txWait = 3;
  uint8_t stopBit = 1;
  uint8_t parity = 2;
  uint8_t dataLength = 2;
  uint8_t sioType = 1;
  uint8_t machineNo = 1;

  std::array<uint8_t, 14> bytes() const {
    const auto retryBits = static_cast<uint16_t>(retry);
    return {static_cast<uint8_t>(baudrate100),
            static_cast<uint8_t>(baudrate100 >> 8),
            static_cast<uint8_t>(baudrate100 >> 16),
            static_cast<uint8_t>(baudrate100 >> 24),
            static_cast<uint8_t>(retryBits),
            static_cast<uint8_t>(retryBits >> 8),
            flowControl,
            timeout,
            txWait,
            stopBit,
            parity,
            dataLength,
            sioType,
            machineNo};
  }
};

using Packed = std::array<uint8_t, 5>;

// The old driver data: the node block covers bytes 66 to 263, node count at
// block offset 9, node entries of 6 bytes from block offset 12 (slave address,
// then the five packed bytes).
struct OldData {
  std::array<uint8_t, 264> bytes{};

  void setNodeCount(uint8_t count) { bytes[66 + 9] = count; }
  void setNode(std::size_t index, uint8_t slaveAddress, const Packed& packed) {
    const std::size_t entry = 66 + 12 + 6 * index;
    bytes[entry] = slaveAddress;
    for (std::size_t i = 0; i < packed.size(); ++i) bytes[entry + 1 + i] = packed[i];
  }
};

// Packed bytes of rdIR 1, rdHR 2, wtHR 3, rdDIBlocks 4, rdCoilBlocks 5,
// wtCoilBlocks 6, worked out by hand.
inline constexpr Packed kPackedOneToSix = {0x01, 0xC1, 0x40, 0x28, 0x18};
// rdIR 125, rdHR 100, wtHR 50, rdDIBlocks 125, rdCoilBlocks 7, wtCoilBlocks 50.
inline constexpr Packed kPackedMixed = {0x7D, 0xB2, 0xDC, 0x3F, 0xC8};

// The value texts of a settings text by key.
inline std::map<std::string, std::string> settingsValues(const std::string& all) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find("\r\n", start);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 2;
  }
  return values;
}

inline std::map<std::string, std::string> settingsValues(const u16char* text) {
  return settingsValues(test_support::narrow(text));
}

// The request sizes of a node settings text as written.
struct NodeSizes {
  std::string slvAddr, rdCoil, wtCoil, rdDI, rdIR, rdHR, wtHR;
  bool operator==(const NodeSizes&) const = default;
};

inline NodeSizes nodeSizes(const std::string& text) {
  auto values = settingsValues(text);
  return {values["SlvAddr"], values["RdCoil"], values["WtCoil"], values["RdDI"],
          values["RdIR"],    values["RdHR"],   values["WtHR"]};
}

inline NodeSizes nodeSizes(const u16char* text) { return nodeSizes(test_support::narrow(text)); }

inline std::ostream& operator<<(std::ostream& out, const NodeSizes& s) {
  return out << "SlvAddr=" << s.slvAddr << " RdCoil=" << s.rdCoil << " WtCoil=" << s.wtCoil
             << " RdDI=" << s.rdDI << " RdIR=" << s.rdIR << " RdHR=" << s.rdHR
             << " WtHR=" << s.wtHR;
}

// The request sizes of a node without sizes of its own.
inline NodeSizes defaultSizes(std::string slvAddr) {
  return {std::move(slvAddr), "0992", "640", "0992", "062", "062", "040"};
}

}  // namespace convert_test
