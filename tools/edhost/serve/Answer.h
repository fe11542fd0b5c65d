// What a simulated slave answers to one request: the data of its store, a
// write taken into it, or the exception the protocol asks for.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/edhost/Plan.h"
#include "tools/edhost/link/Rtu.h"
#include "tools/edhost/serve/Store.h"

namespace edhost::serve {

struct ServedSlave {
  int address = 0;
  std::string report;  // FC17's text: "edhost serve NODEFILE"
  // The tags that name each element, by area and wire address.
  std::array<std::map<uint16_t, std::vector<std::string>>, kWireAreas> names;
};

// A request as the log shows it, and its answer.
struct Reply {
  uint8_t function = 0;
  uint32_t address = 0;
  uint32_t count = 0;  // 0 for FC17 and unknown functions
  std::vector<std::string> tags;
  uint8_t exception = 0;  // 0: a regular answer
  std::string answer;     // "2 registers", "wrote 1 coil", "illegal data address"
  rtu::Frame frame;
};

// The answer to a whole request with a good CRC for `slave`. Under `strictMap`
// an element no tag names draws exception 2; otherwise it reads from the store.
Reply answerRequest(const ServedSlave& slave, Store& store, std::span<const uint8_t> request,
                    bool strictMap);

}  // namespace edhost::serve
