// The socket calls POSIX spells its own way: errno, MSG_NOSIGNAL, ppoll to the
// microsecond, the flags a socket is made with.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/edhost/transport/Socket.h"

namespace edhost::sockets {

// Carries out the platform half of Socket.h with direct system calls. A failed call leaves its
// reason in errno, which lastError maps to a shared Fault, so it must be asked before another call
// changes errno.
void startSockets() {}

Handle openSocket(int family, int type, int protocol) {
  // Setting both flags at creation leaves no moment in which another thread's fork and exec could
  // inherit the socket.
  return ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
}

// The present flags are read first so that the others stay set.
void nonBlocking(Handle socket) { ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK); }

void ownPort(Handle socket) {
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

std::string resolverText(int code) { return ::gai_strerror(code); }

std::string Error::text() const { return std::strerror(code); }

Error errorOf(int code) {
  switch (code) {
    case 0:
      return {};
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second case label would not compile.
    case EWOULDBLOCK:
#endif
    // A connect under way counts as kWouldBlock, which makes attempt in Socket.cpp wait for it.
    case EINPROGRESS:
      return {Fault::kWouldBlock, code};
    case EINTR:
      return {Fault::kInterrupted, code};
    case ECONNREFUSED:
      return {Fault::kRefused, code};
    case ETIMEDOUT:
      return {Fault::kTimedOut, code};
    case ECONNRESET:
    case EPIPE:
      return {Fault::kReset, code};
    default:
      return {Fault::kOther, code};
  }
}

Error lastError() { return errorOf(errno); }

std::ptrdiff_t sendSome(Handle socket, std::span<const uint8_t> bytes) {
  return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::ptrdiff_t receiveSome(Handle socket, std::span<uint8_t> room) {
  return ::recv(socket, room.data(), room.size(), 0);
}

void closeSocket(Handle socket) noexcept { ::close(socket); }

int waitFor(std::span<Wait> sockets, std::chrono::microseconds wait) {
  std::vector<pollfd> entries;
  entries.reserve(sockets.size());
  for (const Wait& socket : sockets) {
    entries.push_back({socket.socket, static_cast<short>(socket.write ? POLLOUT : POLLIN), 0});
  }
  // A negative wait becomes 0, a poll that returns at once; 1,500,000 us splits into 1 s and
  // 500,000,000 ns.
  const long long micros = std::max<long long>(wait.count(), 0);
  const timespec timeout{static_cast<time_t>(micros / 1'000'000),
                         static_cast<long>(micros % 1'000'000) * 1000};
  const int ready = ::ppoll(entries.data(), entries.size(), &timeout, nullptr);
  // Errors and hang-ups also set revents, unasked, so a failed socket counts as ready.
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = entries[i].revents != 0;
  return ready;
}

}  // namespace edhost::sockets
