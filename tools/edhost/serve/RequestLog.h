// The log of a serve run: one line a request (or one JSON object under
// --json) on standard output, and the summary at the end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "tools/edhost/serve/Answer.h"
#include "tools/edhost/serve/Faults.h"

namespace edhost::serve {

class RequestLog {
 public:
  RequestLog(std::ostream& out, bool json) : out_(out), json_(json) {}

  // A request of a served slave (0: a broadcast), its answer and the fault done to it;
  // `client` the TCP client that sent it ("ADDRESS:PORT"), "" on the serial line.
  void served(std::chrono::system_clock::time_point when, int slave, const Reply& reply,
              Fault fault, const std::string& client = "");
  // A request left unanswered before any slave took it: unparsed, or for no slave served here.
  void unanswered(std::chrono::system_clock::time_point when, std::size_t bytes,
                  const std::string& why, const std::string& client = "");
  // Requests by slave and function, exceptions, faults and what was left unanswered.
  void summary(std::ostream& err) const;

 private:
  void write(const std::string& line);

  std::ostream& out_;
  bool json_;
  uint64_t requests_ = 0;
  uint64_t unanswered_ = 0;
  std::map<int, std::map<uint8_t, uint64_t>> byFunction_;
  std::map<uint8_t, uint64_t> exceptions_;
  std::array<uint64_t, kFaultKinds> faults_{};
};

}  // namespace edhost::serve
