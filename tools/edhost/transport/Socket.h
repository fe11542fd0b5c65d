// TCP sockets on every platform: POSIX sockets or Winsock behind one handle,
// one error value and one poll, so that the TCP device and serve's listener are
// written once. Every socket made here is non-blocking.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace edhost::sockets {

#ifdef _WIN32
using Handle = std::uintptr_t;  // Winsock's SOCKET
#else
using Handle = int;
#endif
// No socket: -1 on POSIX, INVALID_SOCKET (all bits set) on Windows.
inline constexpr Handle kNoSocket = static_cast<Handle>(-1);

// What a failed call meant, the same on every platform.
enum class Fault { kNone, kWouldBlock, kInterrupted, kRefused, kTimedOut, kReset, kOther };

struct Error {
  Fault fault = Fault::kNone;
  int code = 0;  // errno, or WSAGetLastError()'s
  // The system's own sentence for the code.
  std::string text() const;
};

// The error a code names (errno's, or Winsock's).
Error errorOf(int code);
// The calling thread's last socket error.
Error lastError();

// A socket opened on a host's first address that takes it, or why none did.
struct Opened {
  Handle handle = kNoSocket;
  std::string unresolved;  // the resolver's reason when the host has no address; else ""
  Error error;             // why the last address failed; kTimedOut when none answered in time
};

// Connected, waiting at most `wait` an address; TCP_NODELAY set.
Opened connectTo(const std::string& host, uint16_t port, std::chrono::milliseconds wait);
// Bound and listening, a restarted program taking its port back at once.
Opened listenOn(const std::string& host, uint16_t port, int backlog);
// A waiting client, TCP_NODELAY set, and its name ("ADDRESS:PORT"); kNoSocket when none waits.
Handle acceptClient(Handle listening, std::string& peer);
// "ADDRESS:PORT" the socket is bound to.
std::string boundName(Handle socket);

// The bytes taken, or -1 (lastError says why); never raises SIGPIPE.
std::ptrdiff_t sendSome(Handle socket, std::span<const uint8_t> bytes);
// The bytes received, 0 when the far end closed, or -1 (lastError says why).
std::ptrdiff_t receiveSome(Handle socket, std::span<uint8_t> room);
void closeSocket(Handle socket) noexcept;

// One socket waited for: readable (or closed, or failed), or writable with `write`.
struct Wait {
  Handle socket = kNoSocket;
  bool write = false;
  bool ready = false;  // set by waitFor
};
// Waits at most `wait` (to the millisecond, rounded up, where the system counts no finer) for
// any of them; the count ready, or -1 (lastError says why).
int waitFor(std::span<Wait> sockets, std::chrono::microseconds wait);

// What the platforms spell differently lives in SocketPosix.cpp and SocketWindows.cpp: the
// errors, sending, receiving, closing, waiting and the calls below. connectTo, listenOn,
// acceptClient and boundName are written once on them, in Socket.cpp.

// Winsock wants WSAStartup once before any other call; POSIX nothing.
void startSockets();
// A non-blocking socket no child program inherits; kNoSocket with lastError when refused.
Handle openSocket(int family, int type, int protocol);
void nonBlocking(Handle socket);
// A listening socket's hold on its port: POSIX takes back at once one that a closed connection
// still holds (TIME_WAIT); Windows lets no other program bind it beside this one.
void ownPort(Handle socket);
// The resolver's (getaddrinfo's) reason for its code.
std::string resolverText(int code);

}  // namespace edhost::sockets
