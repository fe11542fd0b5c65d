// Connecting, listening and naming, the same on every platform: POSIX and
// Winsock spell these calls alike; what differs is in SocketPosix.cpp and
// SocketWindows.cpp.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <memory>

#include "tools/edhost/transport/Socket.h"

namespace edhost::sockets {
namespace {

// Turns a host and port into a connected or listening socket, and names the addresses at either
// end. connectTo and listenOn both start from resolve, whose address list frees itself, and report
// through Opened: a handle, the resolver's reason or a socket error. connectTo goes through the
// addresses until one connects, while listenOn takes the first alone. A socket that fails on the
// way is closed here; one handed back is the caller's to close.
struct FreeAddresses {
  void operator()(addrinfo* found) const { ::freeaddrinfo(found); }
};
using Addresses = std::unique_ptr<addrinfo, FreeAddresses>;

// The host's addresses for a stream socket; empty with the resolver's reason when none.
Addresses resolve(const std::string& host, uint16_t port, bool passive, std::string& fault) {
  // Must come first: getaddrinfo is itself a Winsock call.
  startSockets();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is always digits, so no service name needs looking up.
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
    fault = resolverText(code);
    return nullptr;
  }
  return Addresses(found);
}

void setOn(Handle socket, int level, int option) {
  const int on = 1;
  ::setsockopt(socket, level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

// Each request and answer goes out whole at once, never held back for more.
void noDelay(Handle socket) { setOn(socket, IPPROTO_TCP, TCP_NODELAY); }

// The error a connect left on the socket (SO_ERROR).
Error pendingError(Handle socket) {
  // Stays 0 when the connect succeeded, which errorOf turns into Fault::kNone.
  int code = 0;
  socklen_t size = sizeof code;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0) {
    return lastError();
  }
  return errorOf(code);
}

// One address: connected, or the error.
Error attempt(Handle socket, const addrinfo& address, std::chrono::milliseconds wait) {
  if (::connect(socket, address.ai_addr, static_cast<socklen_t>(address.ai_addrlen)) == 0) {
    return {};
  }
  Error error = lastError();
  // A non-blocking connect goes on in the background: EINPROGRESS, or WSAEWOULDBLOCK.
  if (error.fault == Fault::kWouldBlock || error.fault == Fault::kInterrupted) {
    // The socket turns writable when the connect ends, whether it succeeded or failed, so being
    // ready proves nothing yet: pendingError tells which it was.
    Wait writable{socket, true};
    const int ready = waitFor(std::span(&writable, 1), wait);
    if (ready < 0) return lastError();
    if (ready == 0) return {Fault::kTimedOut, 0};
    error = pendingError(socket);
  }
  return error;
}

std::string nameOf(const sockaddr* address, socklen_t size) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (::getnameinfo(address, size, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  const std::string text = host;
  return (text.find(':') == std::string::npos ? text : "[" + text + "]") + ":" + port;
}

}  // namespace

Opened connectTo(const std::string& host, uint16_t port, std::chrono::milliseconds wait) {
  Opened opened;
  const Addresses found = resolve(host, port, false, opened.unresolved);
  if (!found) return opened;
  opened.error = {Fault::kTimedOut, 0};
  // The wait applies to each address anew: two silent ones at 1000 ms take about 2 seconds. Each
  // attempt overwrites the error, so the last one's is reported.
  for (const addrinfo* at = found.get(); at != nullptr; at = at->ai_next) {
    const Handle socket = openSocket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (socket == kNoSocket) {
      opened.error = lastError();
      continue;
    }
    opened.error = attempt(socket, *at, wait);
    if (opened.error.fault == Fault::kNone) {
      noDelay(socket);
      opened.handle = socket;
      return opened;
    }
    closeSocket(socket);
  }
  return opened;
}

Opened listenOn(const std::string& host, uint16_t port, int backlog) {
  Opened opened;
  const Addresses found = resolve(host, port, true, opened.unresolved);
  if (!found) return opened;
  const Handle socket = openSocket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (socket == kNoSocket) {
    opened.error = lastError();
    return opened;
  }
  // Has to precede bind, which is where the option takes effect.
  ownPort(socket);
  if (::bind(socket, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen)) != 0 ||
      ::listen(socket, backlog) != 0) {
    // Read before closeSocket, which may overwrite the thread's last error.
    opened.error = lastError();
    closeSocket(socket);
    return opened;
  }
  opened.handle = socket;
  return opened;
}

Handle acceptClient(Handle listening, std::string& peer) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  const Handle client = ::accept(listening, reinterpret_cast<sockaddr*>(&address), &size);
  if (client == kNoSocket) return kNoSocket;
  // An accepted socket does not reliably take over the listener's non-blocking mode, so it is set
  // again.
  nonBlocking(client);
  noDelay(client);
  peer = nameOf(reinterpret_cast<sockaddr*>(&address), size);
  return client;
}

std::string boundName(Handle socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  // After binding port 0 this shows the port the system picked.
  return nameOf(reinterpret_cast<sockaddr*>(&address), size);
}

}  // namespace edhost::sockets
