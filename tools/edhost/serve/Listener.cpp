// The listening address, the same on every platform.
#include "tools/edhost/serve/Listener.h"

#include "tools/edhost/Report.h"
#include "tools/edhost/protocol/Mbap.h"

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

StreamFrames takeFrames(std::vector<uint8_t>& bytes) {
  namespace mbap = protocol::mbap;
  StreamFrames taken;
  std::size_t at = 0;
  while (bytes.size() - at >= mbap::kHeader) {
    const std::span<const uint8_t> rest = std::span<const uint8_t>(bytes).subspan(at);
    taken.fault = mbap::headerFault(mbap::headerOf(rest));
    if (!taken.fault.empty()) break;
    const std::size_t length = mbap::frameLength(rest);
    if (rest.size() < length) break;
    taken.frames.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    at += length;
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return taken;
}

}  // namespace edhost::serve
