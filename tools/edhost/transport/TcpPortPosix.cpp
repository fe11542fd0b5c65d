// A TCP device on POSIX sockets: the bytes of a connection through the same
// seam as a serial port's. A connection lost fails the try it happened in; the
// next send connects again, so that each try gets at most one reconnect.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/edhost/transport/SerialPort.h"

namespace edhost {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// The longest edhost waits for a connection: the time-out, but no less than this.
constexpr std::chrono::milliseconds kShortestConnect{1000};

// Owns one socket, and fd_ alone tells its state: -1 means no connection, anything else an open
// descriptor. sendRaw is the one operation that reconnects; receive and discardInput work only on
// a connection that is already there. A failure on the socket goes through lost, which closes it
// before the exception leaves.
class TcpPort final : public SerialPort {
 public:
  TcpPort(const TcpDevice& device, const PortSettings& port)
      : device_(device),
        name_(device.host + ":" + std::to_string(device.port)),
        line_(port),
        connectWait_(std::max<std::chrono::milliseconds>(
            kShortestConnect, std::chrono::milliseconds(port.timeoutMs))) {
    // A failure here throws out of the constructor, so a finished object starts connected. The
    // destructor does not run in that case, but attempt has already closed each descriptor that
    // failed.
    connect();
  }

  ~TcpPort() override { disconnect(); }

  void send(std::span<const uint8_t> frame) override { sendRaw(frame); }

  void sendRaw(std::span<const uint8_t> bytes) override {
    // Runs even for an empty span, which then connects and sends nothing.
    if (fd_ < 0) connect();
    // The kernel may take only part of the bytes: of 10 with 6 taken, done becomes 6 and the next
    // round offers the last 4.
    for (std::size_t done = 0; done < bytes.size();) {
      // Without MSG_NOSIGNAL, writing to a connection the far end has closed would raise SIGPIPE
      // and by default end the process.
      const ssize_t put = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw lost(put < 0 ? errno : EPIPE);
      done += static_cast<std::size_t>(put);
    }
  }

  // Returns as soon as some bytes are there, not when room is full; 0 means that none came in
  // time. Room must not be empty, since a read of zero bytes returns 0 and would pass for a close
  // by the far end.
  std::size_t receive(std::span<uint8_t> room, microseconds wait) override {
    if (fd_ < 0) return 0;
    // A fixed deadline keeps interrupted or fruitless waits from stretching the total, as each
    // round waits only for what is left.
    const auto deadline = Clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return 0;
      pollfd entry{fd_, POLLIN, 0};
      // Splits microseconds into seconds and nanoseconds: 2,500,000 gives 2 s and 500,000,000 ns.
      const timespec timeout{static_cast<time_t>(left.count() / 1'000'000),
                             static_cast<long>(left.count() % 1'000'000) * 1000};
      const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) throw lost(errno);
      // The top of the loop decides whether time is up.
      if (ready == 0) continue;
      const ssize_t got = ::recv(fd_, room.data(), room.size(), 0);
      if (got > 0) return static_cast<std::size_t>(got);
      // Readiness is only a hint; the socket is non-blocking, so a read that finds nothing returns
      // here and waits again.
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      throw lost(got == 0 ? 0 : errno);
    }
  }

  std::size_t discardInput() override {
    std::size_t dropped = 0;
    uint8_t room[512];
    // Reads until the socket has nothing left, so stale bytes are not taken for the answer to the
    // next request.
    while (fd_ >= 0) {
      const ssize_t got = ::recv(fd_, room, sizeof room, MSG_DONTWAIT);
      if (got > 0) {
        dropped += static_cast<std::size_t>(got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // The far end closed while idle: the next send connects again.
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) disconnect();
      break;
    }
    return dropped;
  }

  // Behind a gateway the line is as the settings say: no device of edhost's reads it back.
  AppliedLine applied() const override {
    return {line_.baud, line_.dataBits, line_.parity, std::to_string(line_.stopBits), line_.rtsCts};
  }

  void restoreLine() noexcept override {}

 private:
  void connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(device_.port);
    if (const int error = ::getaddrinfo(device_.host.c_str(), service.c_str(), &hints, &found);
        error != 0) {
      throw LinkError("cannot find host " + device_.host + " (" + ::gai_strerror(error) + ")");
    }
    int error = ETIMEDOUT;
    // Stops at the first address that connects. If none does, the error of the last one tried is
    // reported. Each address gets the full connectWait_, so a host with two silent addresses can
    // take twice that.
    for (const addrinfo* at = found; at != nullptr && fd_ < 0; at = at->ai_next) {
      error = attempt(*at);
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) throw ConnectionLost(connectFault(error));
  }

  // One address: 0 once connected, else the error.
  int attempt(const addrinfo& address) {
    // Non-blocking so that poll can bound the connect; the socket stays so for its whole life.
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address.ai_protocol);
    if (fd < 0) return errno;
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        // The socket turns writable when the connect ends, whether well or badly, so SO_ERROR must
        // be read to tell which; it overwrites error, with 0 for success.
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(connectWait_.count()));
        socklen_t size = sizeof error;
        if (ready <= 0) {
          error = ETIMEDOUT;
        } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
          error = errno;
        }
      }
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    // Each request goes out whole at once, never held back for more.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    return 0;
  }

  std::string connectFault(int error) const {
    switch (error) {
      case ECONNREFUSED:
        return "connection to " + name_ + " refused: nothing listens there";
      case ETIMEDOUT:
        return "connection to " + name_ + " timed out";
      default:
        return "cannot connect to " + name_ + ": " + std::strerror(error);
    }
  }

  ConnectionLost lost(int error) {
    // The caller's errno was copied into error before this call, so closing cannot change the
    // reason reported.
    disconnect();
    if (error == 0)
      return ConnectionLost("the connection to " + name_ + " was closed by the far end");
    if (error == ECONNRESET || error == EPIPE)
      return ConnectionLost("the connection to " + name_ + " was reset");
    return ConnectionLost("the connection to " + name_ + " failed: " + std::strerror(error));
  }

  void disconnect() noexcept {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call harmless and lets the next sendRaw see that it must connect.
    fd_ = -1;
  }

  TcpDevice device_;
  std::string name_;
  PortSettings line_;
  std::chrono::milliseconds connectWait_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<SerialPort> openTcpPort(const TcpDevice& device, const PortSettings& port) {
  return std::make_unique<TcpPort>(device, port);
}

}  // namespace edhost
