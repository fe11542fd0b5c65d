// No Modbus TCP server on Windows yet: refused before anything is served.
#include "tools/edhost/Report.h"
#include "tools/edhost/serve/Listener.h"

namespace edhost::serve {

struct Listener::State {};

Listener::Listener(const ListenAddress&, const ClientLimits&) {
  throw InputError("--listen: serve's Modbus TCP server is built for Linux only, not Windows");
}

Listener::~Listener() = default;

std::string Listener::name() const { return ""; }

void Listener::run(const FrameHandler&, const ConnectionNote&, const std::atomic<bool>&) {}

std::thread signalFreeThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace edhost::serve
