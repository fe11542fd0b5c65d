// The listening socket and its clients on POSIX: one poll() loop, every socket
// non-blocking, so that no client can hold up another.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/serve/Listener.h"

namespace edhost::serve {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace mbap = protocol::mbap;

// How often the loop looks for a signal and for idle clients.
constexpr milliseconds kLoopWait{100};
// How long a client may leave an answer untaken before it is dropped.
constexpr int kSendWaitMs = 1000;
constexpr int kBacklog = 16;

struct Client {
  int fd = -1;
  std::string name;            // "ADDRESS:PORT"
  std::vector<uint8_t> bytes;  // what came and is no whole frame yet
  Clock::time_point heard;
};

std::string systemError() { return std::strerror(errno); }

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

void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The whole answer, or false when the client does not take it in time.
bool sendAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, kSendWaitMs) <= 0) return false;
  }
  return true;
}

}  // namespace

struct Listener::State {
  int fd = -1;
  std::string name;
  ClientLimits limits;
  std::vector<Client> clients;

  void drop(std::size_t index, const std::string& why, const ConnectionNote& note) {
    note("client " + clients[index].name + " " + why);
    ::close(clients[index].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void acceptAll(const ConnectionNote& note) {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const int client = ::accept(fd, reinterpret_cast<sockaddr*>(&peer), &size);
      if (client < 0) return;
      const std::string peerName = nameOf(reinterpret_cast<sockaddr*>(&peer), size);
      if (clients.size() >= limits.maxClients) {
        note("client " + peerName + " refused: " + counted(limits.maxClients, "client") +
             " connected already (--max-clients)");
        ::close(client);
        continue;
      }
      nonBlocking(client);
      // Every answer is one small segment: it goes at once.
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      clients.push_back({client, peerName, {}, Clock::now()});
      note("client " + peerName + " connected");
    }
  }

  // What client `index` sent: each whole frame answered in turn; a header no Modbus
  // frame has drops the client.
  void take(std::size_t index, const FrameHandler& handle, const ConnectionNote& note) {
    Client& client = clients[index];
    uint8_t room[mbap::kMaxFrame];
    const ssize_t got = ::recv(client.fd, room, sizeof room, 0);
    if (got == 0) return drop(index, "closed the connection", note);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      return drop(index, "dropped: " + systemError(), note);
    }
    client.heard = Clock::now();
    client.bytes.insert(client.bytes.end(), room, room + got);
    const StreamFrames taken = takeFrames(client.bytes);
    for (const std::vector<uint8_t>& request : taken.frames) {
      const std::vector<uint8_t> answer = handle(request, client.name);
      if (!answer.empty() && !sendAll(client.fd, answer)) {
        return drop(index, "disconnected: it did not take its answer", note);
      }
    }
    if (!taken.fault.empty()) drop(index, "disconnected: it sent " + taken.fault, note);
  }

  void closeIdle(const ConnectionNote& note) {
    const auto now = Clock::now();
    for (std::size_t i = clients.size(); i-- > 0;) {
      if (now - clients[i].heard >= limits.idle) {
        drop(i, "closed: idle for " + std::to_string(limits.idle.count()) + " ms (--idle-timeout)",
             note);
      }
    }
  }
};

Listener::Listener(const ListenAddress& address, const ClientLimits& limits)
    : state_(std::make_unique<State>()) {
  state_->limits = limits;
  const std::string asked = address.host + ":" + std::to_string(address.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (const int fault = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found)) {
    throw InputError("--listen " + asked + ": " + ::gai_strerror(fault));
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  const int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd < 0) throw InputError("--listen " + asked + ": " + systemError());
  state_->fd = fd;
  // A restarted serve takes its port back at once, not after TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
    const std::string why = systemError();
    ::close(fd);
    throw InputError("--listen " + asked + ": cannot listen there: " + why);
  }
  nonBlocking(fd);
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  state_->name = nameOf(reinterpret_cast<sockaddr*>(&bound), size);
}

Listener::~Listener() {
  for (const Client& client : state_->clients) ::close(client.fd);
  if (state_->fd >= 0) ::close(state_->fd);
}

std::string Listener::name() const { return state_->name; }

void Listener::run(const FrameHandler& handle, const ConnectionNote& note,
                   const std::atomic<bool>& ending) {
  State& state = *state_;
  while (!ending) {
    std::vector<pollfd> ready{{state.fd, POLLIN, 0}};
    for (const Client& client : state.clients) ready.push_back({client.fd, POLLIN, 0});
    const int count = ::poll(ready.data(), static_cast<nfds_t>(ready.size()),
                             static_cast<int>(kLoopWait.count()));
    if (count < 0 && errno != EINTR) throw std::runtime_error("--listen: poll: " + systemError());
    // From the last: dropping a client leaves the ones before it where they were.
    for (std::size_t i = state.clients.size(); i-- > 0;) {
      if (ready[i + 1].revents != 0) state.take(i, handle, note);
    }
    state.closeIdle(note);
    if ((ready[0].revents & POLLIN) != 0) state.acceptAll(note);
  }
}

std::thread signalFreeThread(std::function<void()> body) {
  sigset_t signals;
  sigset_t before;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The new thread inherits the mask from its start: no signal can reach it in between.
  pthread_sigmask(SIG_BLOCK, &signals, &before);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace edhost::serve
