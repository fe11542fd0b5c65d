// The socket calls Winsock spells its own way: WSAStartup, WSAGetLastError,
// int lengths, WSAPoll to the millisecond, ioctlsocket for non-blocking.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "tools/WideText.h"
#include "tools/edhost/transport/Socket.h"

namespace edhost::sockets {

void startSockets() {
  // Once for the process, never undone: the sockets live until it ends.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  static_cast<void>(started);
}

Handle openSocket(int family, int type, int protocol) {
  const SOCKET socket = ::WSASocketW(family, type, protocol, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket != INVALID_SOCKET) nonBlocking(socket);
  return socket;
}

void nonBlocking(Handle socket) {
  u_long on = 1;
  // Winsock's own FIONBIO is an unsigned value its long parameter takes as it is.
  ::ioctlsocket(socket, static_cast<long>(FIONBIO), &on);
}

// Windows' SO_REUSEADDR would let another program bind the port beside this one, to share
// its clients: the port is held alone instead.
void ownPort(Handle socket) {
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
}

std::string resolverText(int code) { return wide_text::systemMessage(static_cast<DWORD>(code)); }

namespace {

// Winsock counts a call's bytes in an int: a larger span goes in parts.
int countOf(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

std::string Error::text() const { return wide_text::systemMessage(static_cast<DWORD>(code)); }

Error errorOf(int code) {
  switch (code) {
    case 0:
      return {};
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS:
      return {Fault::kWouldBlock, code};
    case WSAEINTR:
      return {Fault::kInterrupted, code};
    case WSAECONNREFUSED:
      return {Fault::kRefused, code};
    case WSAETIMEDOUT:
      return {Fault::kTimedOut, code};
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
      return {Fault::kReset, code};
    default:
      return {Fault::kOther, code};
  }
}

Error lastError() { return errorOf(::WSAGetLastError()); }

std::ptrdiff_t sendSome(Handle socket, std::span<const uint8_t> bytes) {
  return ::send(socket, reinterpret_cast<const char*>(bytes.data()), countOf(bytes.size()), 0);
}

std::ptrdiff_t receiveSome(Handle socket, std::span<uint8_t> room) {
  return ::recv(socket, reinterpret_cast<char*>(room.data()), countOf(room.size()), 0);
}

void closeSocket(Handle socket) noexcept { ::closesocket(socket); }

int waitFor(std::span<Wait> sockets, std::chrono::microseconds wait) {
  std::vector<WSAPOLLFD> entries;
  entries.reserve(sockets.size());
  for (const Wait& socket : sockets) {
    entries.push_back({socket.socket, static_cast<short>(socket.write ? POLLOUT : POLLIN), 0});
  }
  // Rounded up: a wait of 300 us is no poll that returns at once.
  const long long millis = std::clamp<long long>((wait.count() + 999) / 1000, 0, INT_MAX);
  const int ready =
      ::WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), static_cast<INT>(millis));
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = entries[i].revents != 0;
  return ready == SOCKET_ERROR ? -1 : ready;
}

}  // namespace edhost::sockets
