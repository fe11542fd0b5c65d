// The thread serve's sockets run on, on Windows: Ctrl-C comes to a console
// handler's thread of its own, so any thread will do.
#include "tools/edhost/serve/Listener.h"

namespace edhost::serve {

std::thread signalFreeThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace edhost::serve
