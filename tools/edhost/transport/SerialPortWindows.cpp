// The serial port on Windows, opened with Windows' own calls: libmodbus keeps
// its handle to the port private, and the link above this seam must see every
// byte that arrives. The line settings are applied as on POSIX and put back
// at close.
#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <algorithm>

#include "tools/WideText.h"
#include "tools/edhost/transport/SerialPort.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost {
namespace {

// "COM3" and "com12" name devices, reached as \\.\COM3 (the only form that works from
// COM10 on); a name that is a path or already in that form is taken as it is.
std::wstring devicePath(const std::string& device) {
  const std::wstring name = wide_text::toWide(device);
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  return L"\\\\.\\" + name;
}

// The device's fault in the words of the POSIX build, where edhost knows it
// (the same texts on both, for scripts too); Windows' own sentence otherwise.
std::string openFault(const std::string& device, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no device " + device;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      // Windows opens a COM port for one program alone and refuses a second.
      return "device " + device + " is busy: another program holds it";
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_HANDLE:
      return device + " is not a serial port";
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
      return "device " + device + " is gone: " + wide_text::systemMessage(error);
    default:
      return "cannot open " + device + ": " + wide_text::systemMessage(error);
  }
}

// One line setting as a DCB holds it, and its name in a refusal.
struct LineStep {
  const char* name;
  void (*apply)(DCB&, const PortSettings&);
};
const LineStep kLineSteps[] = {
    {"the speed", [](DCB& d, const PortSettings& p) { d.BaudRate = static_cast<DWORD>(p.baud); }},
    {"the data bits",
     [](DCB& d, const PortSettings& p) { d.ByteSize = static_cast<BYTE>(p.dataBits); }},
    {"the parity",
     [](DCB& d, const PortSettings& p) {
       d.Parity = p.parity == 'E' ? EVENPARITY : p.parity == 'O' ? ODDPARITY : NOPARITY;
       d.fParity = p.parity != 'N';
     }},
    {"the stop bits",
     [](DCB& d, const PortSettings& p) {
       d.StopBits = p.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
     }},
    {"RTS/CTS flow control",
     [](DCB& d, const PortSettings& p) {
       d.fOutxCtsFlow = p.rtsCts;
       d.fRtsControl = p.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
     }},
};

// Raw bytes both ways: no software flow control, no characters replaced or
// dropped, and no error that stops the port until it is cleared.
void rawBytes(DCB& line) {
  line.fBinary = TRUE;
  line.fOutxDsrFlow = FALSE;
  line.fDtrControl = DTR_CONTROL_ENABLE;
  line.fDsrSensitivity = FALSE;
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fErrorChar = FALSE;
  line.fNull = FALSE;
  line.fAbortOnError = FALSE;
}

std::string lineText(const PortSettings& port) {
  return std::to_string(port.baud) + " " + std::to_string(port.dataBits) + port.parity +
         std::to_string(port.stopBits);
}

// Sleeps to the millisecond while it lives, not to the 15.6 ms tick Windows
// keeps by default: the waits between and after frames are a few ms long.
class FineSleeps {
 public:
  FineSleeps() { ::timeBeginPeriod(1); }
  ~FineSleeps() { ::timeEndPeriod(1); }
  FineSleeps(const FineSleeps&) = delete;
  FineSleeps& operator=(const FineSleeps&) = delete;
};

class WindowsPort final : public SerialPort {
 public:
  WindowsPort(const std::string& device, const PortSettings& port) : device_(device) {
    handle_ = ::CreateFileW(devicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw LinkError(openFault(device, ::GetLastError()));
    if (::GetFileType(handle_) != FILE_TYPE_CHAR) fail(openFault(device, ERROR_INVALID_FUNCTION));
    found_.DCBlength = sizeof found_;
    if (!::GetCommState(handle_, &found_)) fail(openFault(device, ::GetLastError()));
    haveFound_ = true;
    if (port.sio == SioType::kRs485) {
      // Windows has no RS-485 mode a program can ask any port for.
      fail(device +
           " has no RS-485 mode of its own (SIOType=4): use SIOType=1 with an adapter that "
           "switches direction itself");
    }
    applyLine(port);
    setTimeouts(port);
    restoreOnSignal(this);
    // Whatever an earlier program or a late slave left waiting is no answer of ours.
    discardInput();
  }

  ~WindowsPort() override { close(); }

  void send(std::span<const uint8_t> frame) override {
    DWORD written = 0;
    if (!::WriteFile(handle_, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr)) {
      throw gone(::GetLastError());
    }
    if (written != frame.size()) {
      throw LinkError("device " + device_ + " took " + std::to_string(written) + " of the " +
                      std::to_string(frame.size()) +
                      " bytes of a request in the time they take on the line and a second more");
    }
  }

  // WriteFile sends the bytes as they are, a frame's CRC and a spoiled one alike.
  void sendRaw(std::span<const uint8_t> bytes) override { send(bytes); }

  std::size_t receive(std::span<uint8_t> room, std::chrono::microseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(handle_, room.data(), static_cast<DWORD>(room.size()), &got, nullptr)) {
        throw gone(::GetLastError());
      }
      if (got > 0) return got;
      if (std::chrono::steady_clock::now() >= deadline) return 0;
      // A read that waits for its first byte is not kept to by every port (wine's waits
      // its whole time-out): look again after the shortest sleep instead.
      ::Sleep(1);
    }
  }

  std::size_t discardInput() override {
    DWORD errors = 0;
    COMSTAT status{};
    const std::size_t waiting = ::ClearCommError(handle_, &errors, &status) ? status.cbInQue : 0;
    ::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT);
    return waiting;
  }

  AppliedLine applied() const override {
    DCB line{};
    line.DCBlength = sizeof line;
    if (!::GetCommState(handle_, &line)) {
      throw LinkError("cannot read the line settings of " + device_ + ": " +
                      wide_text::systemMessage(::GetLastError()));
    }
    AppliedLine applied;
    applied.baud = static_cast<int>(line.BaudRate);
    applied.dataBits = line.ByteSize;
    applied.parity = line.Parity == EVENPARITY ? 'E' : line.Parity == ODDPARITY ? 'O' : 'N';
    applied.stopBits = line.StopBits == TWOSTOPBITS    ? "2"
                       : line.StopBits == ONE5STOPBITS ? "1.5"
                                                       : "1";
    applied.rtsCts = line.fOutxCtsFlow != 0;
    return applied;
  }

  void restoreLine() noexcept override {
    if (haveFound_ && handle_ != INVALID_HANDLE_VALUE) ::SetCommState(handle_, &found_);
  }

 private:
  // All settings in one call; when it is refused, one at a time from the
  // settings found, to name the one the device refuses.
  void applyLine(const PortSettings& port) {
    DCB line = found_;
    rawBytes(line);
    for (const LineStep& step : kLineSteps) step.apply(line, port);
    if (::SetCommState(handle_, &line)) return;
    const DWORD error = ::GetLastError();
    line = found_;
    rawBytes(line);
    std::string refused = "the line settings";
    for (const LineStep& step : kLineSteps) {
      step.apply(line, port);
      if (!::SetCommState(handle_, &line)) {
        refused = step.name;
        break;
      }
    }
    restoreLine();
    fail(device_ + " refused " + refused + " of " + lineText(port) +
         (port.rtsCts ? " RTS/CTS" : "") + ": " + wide_text::systemMessage(error));
  }

  // ReadFile returns at once with what has arrived; a write that cannot finish
  // (flow control held) ends a second after its bytes would have gone out, at
  // the 12 bits a character has at the most.
  void setTimeouts(const PortSettings& port) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    const int baud = std::max(port.baud, 1);
    timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>((12'000 + baud - 1) / baud);
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!::SetCommTimeouts(handle_, &timeouts)) fail(openFault(device_, ::GetLastError()));
  }

  DeviceGone gone(DWORD error) const {
    return DeviceGone("device " + device_ + " went away: " + wide_text::systemMessage(error));
  }

  [[noreturn]] void fail(const std::string& message) {
    close();
    throw LinkError(message);
  }

  void close() noexcept {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    restoreOnSignal(nullptr);
    restoreLine();
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  FineSleeps fineSleeps_;
  std::string device_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool haveFound_ = false;
  DCB found_{};
};

}  // namespace

// Windows has no pseudo-terminal that poses as a COM port.
bool SerialPort::pseudoTerminal(const std::string&) { return false; }

std::unique_ptr<SerialPort> SerialPort::open(const std::string& device, const PortSettings& port) {
  if (const std::optional<TcpDevice> tcp = tcpDevice(device)) return openTcpPort(*tcp, port);
  return std::make_unique<WindowsPort>(device, port);
}

}  // namespace edhost
