// Frames written as the tables write them: bytes in hex, an RTU frame with its CRC appended.
#pragma once

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tools/edhost/protocol/Rtu.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

// "11 03 00 6B": the bytes.
inline Bytes hex(const std::string& text) {
  std::istringstream in(text);
  Bytes bytes;
  for (std::string byte; in >> byte;)
    bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return bytes;
}

// Slave and PDU in hex, the CRC appended.
inline Bytes framed(const std::string& text) {
  const Bytes bytes = hex(text);
  return edhost::protocol::rtu::frame(bytes[0], std::span(bytes).subspan(1));
}

}  // namespace test_support
