// The serial link through libmodbus.
#include "tools/edhost/Link.h"

#include <fcntl.h>
#include <modbus.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "tools/edhost/Wire.h"

namespace edhost {
namespace {

struct Exception {
  int code;
  const char* name;
};
constexpr Exception kExceptions[] = {
    {MODBUS_EXCEPTION_ILLEGAL_FUNCTION, "illegal function"},
    {MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, "illegal data address"},
    {MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, "illegal data value"},
    {MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE, "slave device failure"},
    {MODBUS_EXCEPTION_ACKNOWLEDGE, "acknowledge"},
    {MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY, "slave device busy"},
    {MODBUS_EXCEPTION_NEGATIVE_ACKNOWLEDGE, "negative acknowledge"},
    {MODBUS_EXCEPTION_MEMORY_PARITY, "memory parity error"},
    {MODBUS_EXCEPTION_GATEWAY_PATH, "gateway path unavailable"},
    {MODBUS_EXCEPTION_GATEWAY_TARGET, "gateway target device failed to respond"},
};

// libmodbus reports a slave's exception as errno MODBUS_ENOBASE plus the exception code, with
// EMBXGTAR the highest. Its own errors, such as EMBBADCRC, lie above that and don't count.
// MODBUS_ENOBASE + 2 is therefore exception 2, illegal data address.
bool isException(int error) { return error > MODBUS_ENOBASE && error <= EMBXGTAR; }

// Code 9 lies within the range of isException but has no row in the table, so the fallback can be
// reached.
std::string exceptionName(int code) {
  for (const Exception& exception : kExceptions) {
    if (exception.code == code) return exception.name;
  }
  return "an exception of no known name";
}

// A speed_t is a termios code that need not equal the rate, so the rate is kept beside it.
struct Speed {
  speed_t code;
  int baud;
};
constexpr Speed kSpeeds[] = {{B2400, 2400},   {B4800, 4800},   {B9600, 9600},    {B19200, 19200},
                             {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

// Gives 0 for a speed outside the table, which appliedLine then prints as the rate.
int baudOf(speed_t code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.code == code) return speed.baud;
  }
  return 0;
}

// `error` need not come from errno: the constructor passes ENOTTY for a path that is no character
// device and EBUSY for a lock held elsewhere, to get the matching wording.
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
    case EINVAL:
      return device + " is not a serial port";
    default:
      return "cannot open " + device + ": " + std::strerror(error);
  }
}

// A signal handler may portably write only an object of this kind or a lock-free atomic. Nothing
// clears it, so one interrupt holds for the rest of the run.
volatile std::sig_atomic_t interrupt = 0;

extern "C" void onInterrupt(int) { interrupt = 1; }

}  // namespace

void catchInterrupt() {
  // The zeroed flags leave out SA_RESTART, so a signal can end a blocking system call with EINTR
  // instead of having it resumed.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return interrupt != 0; }

// Owns the libmodbus handle. The constructor's initializers build it before anything can throw in
// the body, so a failure halfway still closes the port and frees the handle. The port is closed
// first because modbus_free doesn't do it; closing also gives up the lock.
struct Link::Context {
  modbus_t* modbus = nullptr;
  ~Context() {
    if (modbus == nullptr) return;
    modbus_close(modbus);
    modbus_free(modbus);
  }
};

Link::Link(const std::string& device, const PortSettings& port, int slave)
    : device_(device), port_(port), slave_(slave), context_(std::make_unique<Context>()) {
  struct stat status {};
  // The path is checked before libmodbus sees it, so a missing device or an ordinary file gets a
  // plain message and is never opened as a port.
  if (::stat(device.c_str(), &status) != 0) throw LinkError(openFault(device, errno));
  if (!S_ISCHR(status.st_mode)) throw LinkError(openFault(device, ENOTTY));
  context_->modbus =
      modbus_new_rtu(device.c_str(), port.baud, port.parity, port.dataBits, port.stopBits);
  if (context_->modbus == nullptr) throw LinkError(openFault(device, errno));
  modbus_t* modbus = context_->modbus;
  modbus_set_slave(modbus, slave);
  modbus_set_response_timeout(modbus, static_cast<uint32_t>(port.timeoutSeconds), 0);
  if (modbus_connect(modbus) != 0) throw LinkError(openFault(device, errno));
  // The descriptor exists only after modbus_connect, so the lock, flow control and RS-485 steps
  // must follow it. The lock doesn't wait: a port held elsewhere fails at once.
  const int fd = modbus_get_socket(modbus);
  // Another program that locks the port (edhost, pyserial's exclusive mode) holds it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw LinkError(openFault(device, EBUSY));
  // The settings are read back and only the flow control flag is added, which keeps the speed and
  // framing that modbus_connect has just applied.
  if (port.rtsCts) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0) throw LinkError(openFault(device, errno));
    line.c_cflag |= CRTSCTS;
    if (::tcsetattr(fd, TCSANOW, &line) != 0) throw LinkError(openFault(device, errno));
  }
  if (port.sio == SioType::kRs485 && modbus_rtu_set_serial_mode(modbus, MODBUS_RTU_RS485) != 0) {
    throw LinkError(device +
                    " has no RS-485 mode of its own (SIOType=4): use SIOType=1 with an "
                    "adapter that switches direction itself");
  }
}

Link::~Link() = default;

// Always throws. An exception means the slave did answer, so that message leaves out the timeout
// and the tries; the rest are worded as no answer within the timeout.
void Link::fail(const Request& request, int error, int tries) const {
  const std::string what = functionName(request.function) + " address " +
                           std::to_string(request.first) + " count " +
                           std::to_string(request.count);
  if (isException(error)) {
    const int code = error - MODBUS_ENOBASE;
    throw LinkError("slave " + std::to_string(slave_) + " answered " + what + " with exception " +
                    std::to_string(code) + ", " + exceptionName(code));
  }
  std::string message = "slave " + std::to_string(slave_) + " did not answer on " + device_ +
                        " at " + lineName(port_) + " within " +
                        std::to_string(port_.timeoutSeconds) + " s, " + std::to_string(tries) +
                        (tries == 1 ? " try" : " tries") + " (" + what + ")";
  // The count is kept by the link across requests, so it can include answers to earlier ones.
  if (crcErrors_ != 0) message += "; " + std::to_string(crcErrors_) + " answers had a bad CRC";
  // A timeout and a bad CRC are already covered by the words above; other errors add libmodbus's
  // own text.
  if (error != ETIMEDOUT && error != EMBBADCRC)
    message += "; " + std::string(modbus_strerror(error));
  throw LinkError(message);
}

// Runs `call` until it succeeds, the slave answers with an exception or the tries run out.
// `request` serves only the error message; `call` holds the real arguments, so the two must agree.
// With 2 retries there are up to 3 tries, each after its own wait.
template <class Call>
void Link::transact(const Request& request, Call call) {
  const int tries = 1 + port_.retries;
  // This start value is reported only when negative retries leave no try at all.
  int error = ETIMEDOUT;
  for (int attempt = 0; attempt < tries; ++attempt) {
    // The first try goes ahead even after an interrupt; only repeats are given up.
    if (attempt != 0 && interruptRequested()) throw Interrupted{};
    std::this_thread::sleep_for(std::chrono::milliseconds(port_.txWaitMs));
    if (call(context_->modbus) >= 0) return;
    // Saved at once, since modbus_flush below may change errno.
    error = errno;
    // An exception is a valid answer from the slave, so the request isn't repeated.
    if (isException(error)) break;
    if (error == EMBBADCRC) ++crcErrors_;
    // Drops late or damaged bytes, which the next try would otherwise read as the start of its
    // answer.
    modbus_flush(context_->modbus);
  }
  fail(request, error, tries);
}

// Returns one byte, 0 or 1, for each bit. Any area but the coils is read as discrete inputs, so
// the caller must pass a bit area.
std::vector<uint8_t> Link::readBits(WireArea area, uint32_t first, uint32_t count) {
  std::vector<uint8_t> values(count);
  const bool coils = area == WireArea::kCoil;
  transact({wireAreaInfo(area).readFunction, first, count}, [&](modbus_t* modbus) {
    const int n = static_cast<int>(count);
    return coils ? modbus_read_bits(modbus, static_cast<int>(first), n, values.data())
                 : modbus_read_input_bits(modbus, static_cast<int>(first), n, values.data());
  });
  return values;
}

std::vector<uint16_t> Link::readRegisters(WireArea area, uint32_t first, uint32_t count) {
  // Sized in advance because libmodbus writes straight into the buffer; a failed read throws, so a
  // partly filled one is never returned.
  std::vector<uint16_t> values(count);
  // Any other area goes to the input registers, so a bit area must not be passed.
  const bool holding = area == WireArea::kHoldingRegister;
  transact({wireAreaInfo(area).readFunction, first, count}, [&](modbus_t* modbus) {
    const int n = static_cast<int>(count);
    return holding ? modbus_read_registers(modbus, static_cast<int>(first), n, values.data())
                   : modbus_read_input_registers(modbus, static_cast<int>(first), n, values.data());
  });
  return values;
}

void Link::writeCoils(uint32_t first, const std::vector<uint8_t>& values) {
  const auto count = static_cast<uint32_t>(values.size());
  // One coil goes out as function 5, several as 15. This choice must match the one in the lambda,
  // or an error would name a function that wasn't sent.
  const uint8_t function = count == 1 ? 5 : 15;
  transact({function, first, count}, [&](modbus_t* modbus) {
    const int address = static_cast<int>(first);
    return count == 1 ? modbus_write_bit(modbus, address, values[0])
                      : modbus_write_bits(modbus, address, static_cast<int>(count), values.data());
  });
}

void Link::writeRegisters(uint32_t first, const std::vector<uint16_t>& values) {
  const auto count = static_cast<uint32_t>(values.size());
  // The same split for registers: one value uses function 6, two or more use 16.
  const uint8_t function = count == 1 ? 6 : 16;
  transact({function, first, count}, [&](modbus_t* modbus) {
    const int address = static_cast<int>(first);
    return count == 1
               ? modbus_write_register(modbus, address, values[0])
               : modbus_write_registers(modbus, address, static_cast<int>(count), values.data());
  });
}

// Reads the settings back from the port instead of repeating port_, so it shows what the driver
// really applied, such as "19200 8E1, no flow control".
std::string Link::appliedLine() const {
  termios line{};
  if (::tcgetattr(modbus_get_socket(context_->modbus), &line) != 0) {
    throw LinkError(openFault(device_, errno));
  }
  // Sizes other than 7 and 8 bits show as 0.
  const int dataBits = (line.c_cflag & CSIZE) == CS7 ? 7 : (line.c_cflag & CSIZE) == CS8 ? 8 : 0;
  // PARODD has a meaning only while PARENB is set, so parity being on is tested first.
  const char parity = (line.c_cflag & PARENB) == 0 ? 'N' : (line.c_cflag & PARODD) ? 'O' : 'E';
  return std::to_string(baudOf(cfgetospeed(&line))) + " " + std::to_string(dataBits) + parity +
         ((line.c_cflag & CSTOPB) ? "2" : "1") +
         ((line.c_cflag & CRTSCTS) ? ", RTS/CTS flow control" : ", no flow control");
}

}  // namespace edhost
