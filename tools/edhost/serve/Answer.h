// What a simulated slave answers to one request: the data of its store, a
// write taken into it, or the exception the protocol asks for. Every function
// is answered as its row says; one no row holds draws exception 1.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/edhost/protocol/Areas.h"
#include "tools/edhost/protocol/Functions.h"
#include "tools/edhost/protocol/Pdu.h"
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
  const protocol::FunctionRow* row = nullptr;  // nullptr: a function edhost does not know
  uint32_t address = 0;                        // the elements read, or written by a write
  uint32_t count = 0;                          // 0 for FC17 and unknown functions
  uint32_t writeAddress = 0;                   // every write's elements; FC23's apart from its read
  uint32_t writeCount = 0;
  uint16_t andMask = 0;  // FC22
  uint16_t orMask = 0;
  std::vector<std::string> tags;
  uint8_t exception = 0;  // 0: a regular answer
  std::string answer;     // "2 holding registers", "wrote 1 coil", "illegal data address"
  protocol::Pdu pdu;      // the answer's PDU
};

// The answer to a whole request PDU for `slave`, checked as the protocol orders it: the
// function (exception 1), the quantity (exception 3), then the addresses (exception 2).
// Under `strictMap` an element no tag names draws exception 2; otherwise it reads from
// the store. A write that draws an exception changes nothing.
Reply answerRequest(const ServedSlave& slave, Store& store, std::span<const uint8_t> request,
                    bool strictMap);

// A broadcast (slave 0): taken by every slave, each as answerRequest takes it, and answered
// by none. The reply of the last slave, for the log.
Reply takeBroadcast(std::span<const ServedSlave> slaves, Store& store,
                    std::span<const uint8_t> request, bool strictMap);

// What a frame off the line is, judged whole before any slave sees it: "" for a request
// to answer; else why it is none ("a bad CRC"), for the log.
std::string frameFault(std::span<const uint8_t> frame);

// One frame as serve takes it: judged, then answered by the slave it names, or taken by
// every slave when it is a broadcast.
struct Taken {
  std::string unanswered;  // not "": no slave took it, and why
  int slave = 0;           // 0: a broadcast, taken and answered by none
  Reply reply;
};
Taken takeFrame(std::span<const ServedSlave> slaves, Store& store, std::span<const uint8_t> frame,
                bool strictMap);

}  // namespace edhost::serve
