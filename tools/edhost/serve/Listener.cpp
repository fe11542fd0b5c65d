// The listening address, the same on every platform.
#include "tools/edhost/serve/Listener.h"

#include "tools/edhost/Report.h"

namespace edhost::serve {

ListenAddress listenAddressOf(const std::string& text) {
  ListenAddress address;
  const std::size_t colon = text.rfind(':');
  std::string port = text;
  if (colon != std::string::npos) {
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (address.host.empty()) throw InputError("--listen " + text + ": no host before the ':'");
  }
  const bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(port) > 65535) {
    throw InputError("--listen " + text + ": the port is a number from 0 to 65535");
  }
  address.port = static_cast<uint16_t>(std::stoul(port));
  return address;
}

}  // namespace edhost::serve
