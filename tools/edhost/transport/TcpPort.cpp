// A TCP device: the bytes of a connection through the same seam as a serial
// port's, on every platform. A connection lost fails the try it happened in; the
// next send connects again, so that each try gets at most one reconnect.
#include <algorithm>

#include "tools/edhost/transport/SerialPort.h"
#include "tools/edhost/transport/Socket.h"

namespace edhost {
namespace {

using Clock = std::chrono::steady_clock;
using sockets::Fault;
using std::chrono::microseconds;

// The longest edhost waits for a connection: the time-out, but no less than this.
constexpr std::chrono::milliseconds kShortestConnect{1000};

class TcpPort final : public SerialPort {
 public:
  TcpPort(const TcpDevice& device, const PortSettings& port)
      : device_(device),
        name_(device.host + ":" + std::to_string(device.port)),
        line_(port),
        connectWait_(std::max<std::chrono::milliseconds>(
            kShortestConnect, std::chrono::milliseconds(port.timeoutMs))) {
    connect();
  }

  ~TcpPort() override { disconnect(); }

  void send(std::span<const uint8_t> frame) override { sendRaw(frame); }

  void sendRaw(std::span<const uint8_t> bytes) override {
    if (socket_ == sockets::kNoSocket) connect();
    for (std::size_t done = 0; done < bytes.size();) {
      const std::ptrdiff_t put = sockets::sendSome(socket_, bytes.subspan(done));
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      // Nothing taken: the connection is gone, as a reset says.
      const sockets::Error error = put < 0 ? sockets::lastError() : sockets::Error{Fault::kReset};
      if (error.fault == Fault::kInterrupted) continue;
      throw lost(error);
    }
  }

  std::size_t receive(std::span<uint8_t> room, microseconds wait) override {
    if (socket_ == sockets::kNoSocket) return 0;
    const auto deadline = Clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return 0;
      sockets::Wait readable{socket_};
      const int ready = sockets::waitFor(std::span(&readable, 1), left);
      if (ready < 0 && sockets::lastError().fault == Fault::kInterrupted) continue;
      if (ready < 0) throw lost(sockets::lastError());
      if (ready == 0) continue;
      const std::ptrdiff_t got = sockets::receiveSome(socket_, room);
      if (got > 0) return static_cast<std::size_t>(got);
      if (got == 0) throw closed();
      const sockets::Error error = sockets::lastError();
      if (error.fault == Fault::kWouldBlock || error.fault == Fault::kInterrupted) continue;
      throw lost(error);
    }
  }

  std::size_t discardInput() override {
    std::size_t dropped = 0;
    uint8_t room[512];
    while (socket_ != sockets::kNoSocket) {
      const std::ptrdiff_t got = sockets::receiveSome(socket_, room);
      if (got > 0) {
        dropped += static_cast<std::size_t>(got);
        continue;
      }
      const Fault fault = got < 0 ? sockets::lastError().fault : Fault::kNone;
      if (fault == Fault::kInterrupted) continue;
      // The far end closed while idle: the next send connects again.
      if (fault != Fault::kWouldBlock) disconnect();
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
    const sockets::Opened opened = sockets::connectTo(device_.host, device_.port, connectWait_);
    if (!opened.unresolved.empty()) {
      throw LinkError("cannot find host " + device_.host + " (" + opened.unresolved + ")");
    }
    if (opened.handle == sockets::kNoSocket) throw ConnectionLost(connectFault(opened.error));
    socket_ = opened.handle;
  }

  std::string connectFault(const sockets::Error& error) const {
    switch (error.fault) {
      case Fault::kRefused:
        return "connection to " + name_ + " refused: nothing listens there";
      case Fault::kTimedOut:
        return "connection to " + name_ + " timed out";
      default:
        return "cannot connect to " + name_ + ": " + error.text();
    }
  }

  ConnectionLost closed() {
    disconnect();
    return ConnectionLost("the connection to " + name_ + " was closed by the far end");
  }

  ConnectionLost lost(const sockets::Error& error) {
    disconnect();
    if (error.fault == Fault::kReset)
      return ConnectionLost("the connection to " + name_ + " was reset");
    return ConnectionLost("the connection to " + name_ + " failed: " + error.text());
  }

  void disconnect() noexcept {
    if (socket_ != sockets::kNoSocket) sockets::closeSocket(socket_);
    socket_ = sockets::kNoSocket;
  }

  TcpDevice device_;
  std::string name_;
  PortSettings line_;
  std::chrono::milliseconds connectWait_;
  sockets::Handle socket_ = sockets::kNoSocket;
};

}  // namespace

std::unique_ptr<SerialPort> openTcpPort(const TcpDevice& device, const PortSettings& port) {
  return std::make_unique<TcpPort>(device, port);
}

}  // namespace edhost
