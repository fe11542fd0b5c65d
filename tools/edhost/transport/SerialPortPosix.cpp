// The serial port on POSIX: libmodbus opens the device and sets the line (and
// puts it back at close); edhost reads and writes the descriptor itself, so
// that every byte that arrives is seen, framed and checked above this seam.
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/edhost/transport/SerialPort.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost {
namespace {

struct Speed {
  speed_t code;
  int baud;
};
// The speeds both termios and libmodbus set. libmodbus takes 9600 bit/s for a
// speed it does not know, without a word: any other is refused before it is asked.
constexpr Speed kSpeeds[] = {
    {B110, 110},         {B300, 300},         {B600, 600},         {B1200, 1200},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
    {B38400, 38400},     {B57600, 57600},     {B115200, 115200},
#ifdef B230400
    {B230400, 230400},
#endif
#ifdef B460800
    {B460800, 460800},   {B500000, 500000},   {B576000, 576000},   {B921600, 921600},
    {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2500000, 2500000},
    {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
#endif
};

int baudOf(speed_t code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.code == code) return speed.baud;
  }
  return 0;
}

speed_t codeOf(int baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) return speed.code;
  }
  return B0;
}

std::string openFault(const std::string& device, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no device " + device;
    case EBUSY:
      return "device " + device + " is busy: another program holds it";
    case EACCES:
      return "no permission to open " + device;
    case ENOTTY:
      return device + " is not a serial port";
    case EIO:
    case ENXIO:
    case ENODEV:
      return "device " + device + " is gone (" + std::strerror(error) + ")";
    default:
      return "cannot open " + device + ": " + std::strerror(error);
  }
}

// One line setting as termios holds it, and its name in a refusal.
struct LineStep {
  const char* name;
  void (*apply)(termios&, const PortSettings&);
};
const LineStep kLineSteps[] = {
    {"the speed",
     [](termios& t, const PortSettings& p) {
       cfsetispeed(&t, codeOf(p.baud));
       cfsetospeed(&t, codeOf(p.baud));
     }},
    {"the data bits",
     [](termios& t, const PortSettings& p) {
       t.c_cflag = (t.c_cflag & ~tcflag_t{CSIZE}) | (p.dataBits == 7 ? CS7 : CS8);
     }},
    {"the parity",
     [](termios& t, const PortSettings& p) {
       t.c_cflag &= ~tcflag_t{PARENB | PARODD};
       if (p.parity != 'N') t.c_cflag |= PARENB;
       if (p.parity == 'O') t.c_cflag |= PARODD;
     }},
    {"the stop bits",
     [](termios& t, const PortSettings& p) {
       t.c_cflag = p.stopBits == 2 ? t.c_cflag | CSTOPB : t.c_cflag & ~tcflag_t{CSTOPB};
     }},
};

// Which line setting the device refuses, found by applying them one at a time on a
// descriptor of edhost's own; the device's settings are put back after.
std::string refusedSetting(const std::string& device, const PortSettings& port) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "";
  termios found{};
  std::string refused;
  if (::tcgetattr(fd, &found) == 0) {
    termios line = found;
    for (const LineStep& step : kLineSteps) {
      step.apply(line, port);
      if (::tcsetattr(fd, TCSANOW, &line) != 0) {
        refused = step.name;
        break;
      }
    }
    ::tcsetattr(fd, TCSANOW, &found);
  }
  ::close(fd);
  return refused;
}

std::string lineText(const PortSettings& port) {
  return std::to_string(port.baud) + " " + std::to_string(port.dataBits) + port.parity +
         std::to_string(port.stopBits);
}

class PosixPort final : public SerialPort {
 public:
  PosixPort(const std::string& device, const PortSettings& port) : device_(device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) throw LinkError(openFault(device, errno));
    if (!S_ISCHR(status.st_mode)) throw LinkError(openFault(device, ENOTTY));
    if (codeOf(port.baud) == B0) {
      throw LinkError(device + ": " + std::to_string(port.baud) +
                      " bit/s is not a speed this platform and libmodbus can set");
    }
    // The lock first: a device another program holds is busy, whatever line settings it has
    // left that the kernel would refuse to change.
    lockFd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (lockFd_ < 0) throw LinkError(openFault(device, errno));
    // Another program that locks the port (edhost, pyserial's exclusive mode) holds it.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      closeLock();
      throw LinkError(openFault(device, EBUSY));
    }
    found_ = ::tcgetattr(lockFd_, &foundLine_) == 0;
    modbus_ = modbus_new_rtu(device.c_str(), port.baud, port.parity, port.dataBits, port.stopBits);
    if (modbus_ == nullptr) {
      closeLock();
      throw LinkError(openFault(device, errno));
    }
    if (modbus_connect(modbus_) != 0) {
      const int error = errno;
      modbus_free(modbus_);
      modbus_ = nullptr;
      closeLock();
      if (error == EINVAL) throw LinkError(lineRefusal(port));
      throw LinkError(openFault(device, error));
    }
    fd_ = modbus_get_socket(modbus_);
    if (port.rtsCts) setFlowControl();
    if (port.sio == SioType::kRs485 && modbus_rtu_set_serial_mode(modbus_, MODBUS_RTU_RS485) != 0) {
      fail(device +
           " has no RS-485 mode of its own (SIOType=4): use SIOType=1 with an adapter that "
           "switches direction itself");
    }
    restoreOnSignal(this);
  }

  ~PosixPort() override { close(); }

  void send(std::span<const uint8_t> frame) override {
    // libmodbus adds no bytes to a raw frame but its CRC: send the frame without ours.
    const int rc =
        modbus_send_raw_request(modbus_, frame.data(), static_cast<int>(frame.size() - 2));
    if (rc < 0) throw gone(errno);
  }

  void sendRaw(std::span<const uint8_t> bytes) override {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (put <= 0) throw gone(put < 0 ? errno : EIO);
      done += static_cast<std::size_t>(put);
    }
  }

  std::size_t receive(std::span<uint8_t> room, std::chrono::microseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd entry{fd_, POLLIN, 0};
      // ppoll() waits to the microsecond: the line's silences are a few milliseconds.
      const timespec timeout{static_cast<time_t>(left.count() / 1'000'000),
                             static_cast<long>(left.count() % 1'000'000) * 1000};
      const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
      if (ready < 0) {
        if (errno == EINTR) continue;  // a signal: the request on the line still finishes
        throw gone(errno);
      }
      if (ready == 0) continue;
      if (entry.revents & (POLLERR | POLLNVAL)) throw gone(EIO);
      const ssize_t got = ::read(fd_, room.data(), room.size());
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // A hung-up line (the far end closed, the adapter unplugged) reads as end of file or EIO.
      throw gone(got == 0 ? EIO : errno);
    }
  }

  std::size_t discardInput() override {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
    ::tcflush(fd_, TCIFLUSH);
    return waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
  }

  AppliedLine applied() const override {
    termios line{};
    if (::tcgetattr(fd_, &line) != 0) throw LinkError(openFault(device_, errno));
    const tcflag_t size = line.c_cflag & CSIZE;
    AppliedLine applied;
    applied.baud = baudOf(cfgetospeed(&line));
    applied.dataBits = size == CS7 ? 7 : size == CS8 ? 8 : 0;
    applied.parity = (line.c_cflag & PARENB) == 0 ? 'N' : (line.c_cflag & PARODD) ? 'O' : 'E';
    applied.stopBits = (line.c_cflag & CSTOPB) ? "2" : "1";
    applied.rtsCts = (line.c_cflag & CRTSCTS) != 0;
    return applied;
  }

  void restoreLine() noexcept override {
    if (found_ && fd_ >= 0) ::tcsetattr(fd_, TCSANOW, &foundLine_);
  }

 private:
  void closeLock() noexcept {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  std::string lineRefusal(const PortSettings& port) const {
    const std::string setting = refusedSetting(device_, port);
    if (setting.empty()) {
      return device_ + " refused the line settings " + lineText(port) + " (" +
             std::strerror(EINVAL) + ")";
    }
    return device_ + " refused " + setting + " of " + lineText(port) + " (" +
           std::strerror(EINVAL) + ")";
  }

  void setFlowControl() {
    termios line{};
    if (::tcgetattr(fd_, &line) != 0) fail(openFault(device_, errno));
    line.c_cflag |= CRTSCTS;
    if (::tcsetattr(fd_, TCSANOW, &line) != 0) fail(device_ + " refused RTS/CTS flow control");
  }

  DeviceGone gone(int error) const {
    return DeviceGone("device " + device_ + " went away (" + std::strerror(error) + ")");
  }

  [[noreturn]] void fail(const std::string& message) {
    close();
    throw LinkError(message);
  }

  void close() noexcept {
    if (modbus_ == nullptr) return;
    restoreOnSignal(nullptr);
    restoreLine();
    modbus_close(modbus_);
    modbus_free(modbus_);
    modbus_ = nullptr;
    fd_ = -1;
    closeLock();
  }

  std::string device_;
  modbus_t* modbus_ = nullptr;
  int fd_ = -1;
  int lockFd_ = -1;  // holds the flock for as long as the port is open
  bool found_ = false;
  termios foundLine_{};
};

}  // namespace

bool SerialPort::pseudoTerminal(const std::string& device) {
  // Linux names the pseudo-terminals' far ends /dev/pts/N; socat's links point there.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(device, error);
  return !error && path.string().starts_with("/dev/pts/");
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string& device, const PortSettings& port) {
  if (const std::optional<TcpDevice> tcp = tcpDevice(device)) return openTcpPort(*tcp, port);
  return std::make_unique<PosixPort>(device, port);
}

}  // namespace edhost
