// serve's Modbus TCP side: a listening socket and its clients, each its own
// connection, served from one poll() loop. Requests go to a handler; what
// happens to a connection (accepted, refused, closed, dropped) goes to a note.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace edhost::serve {

// [HOST:]PORT: the host 127.0.0.1 when not given, since Modbus has no authentication.
struct ListenAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: one the system picks
};
// Refusal (InputError) for no port, a port out of 0-65535 or an empty host.
ListenAddress listenAddressOf(const std::string& text);

// The whole frames at the head of a client's stream, taken out of `bytes` (what came and
// was no whole frame yet): measured by their MBAP headers, each frameLength's bytes. A header
// no Modbus frame has ends the stream: nothing after it can be framed.
struct StreamFrames {
  std::vector<std::vector<uint8_t>> frames;
  std::string fault;  // headerFault's text for the header that ended it; "" for none
};
StreamFrames takeFrames(std::vector<uint8_t>& bytes);

struct ClientLimits {
  std::size_t maxClients = 16;
  std::chrono::milliseconds idle{60'000};
};

// The answer frame to a whole request frame from `client` ("ADDRESS:PORT"); empty: none.
using FrameHandler = std::function<std::vector<uint8_t>(std::span<const uint8_t> request,
                                                        const std::string& client)>;
// One line on what became of a connection.
using ConnectionNote = std::function<void(const std::string& line)>;

class Listener {
 public:
  // Binds and listens; refusal (InputError) for an address that cannot be.
  Listener(const ListenAddress& address, const ClientLimits& limits);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // "HOST:PORT" as bound: the port the system picked when 0 was asked.
  std::string name() const;
  // Serves every client until `ending` is set.
  void run(const FrameHandler& handle, const ConnectionNote& note, const std::atomic<bool>& ending);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs `body` on a thread of its own that takes no SIGINT or SIGTERM: they stay with the
// thread that watches for them, the only one that reads what they set.
std::thread signalFreeThread(std::function<void()> body);

}  // namespace edhost::serve
