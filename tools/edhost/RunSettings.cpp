// The run's settings: the port and node files, the line options over them.
#include "tools/edhost/RunSettings.h"

#include <map>
#include <vector>

#include "settings/SettingsKeys.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/protocol/Rtu.h"

namespace edhost {
namespace {

// Asks the driver for its default text of the given kind. A result other than ED_RESULT_OK becomes
// a Refusal, and its code is described in the port or the node context to match the kind asked
// for.
String16 defaultText(Driver& driver, const SettingsOptions& options) {
  String16 text;
  const uint32_t result = defaultSettingsText(driver, options, text);
  if (result != ED_RESULT_OK) {
    throw Refusal(std::string("default ") + settingsKindName(options.kind) + " settings: " +
                  describeResult(result, options.kind == SettingsKind::kPort ? CodeContext::kPort
                                                                             : CodeContext::kNode));
  }
  return text;
}

}  // namespace

SettingsOptions settingsOptions(SettingsKind kind, uint16_t model, bool strict) {
  SettingsOptions options;
  options.kind = kind;
  options.model = model;
  options.strict = strict;
  return options;
}

// A settings text the driver accepts, from its file or the driver's default.
String16 acceptedText(Driver& driver, const SettingsOptions& options, const std::string& path) {
  // An empty path means no file was given. The driver's default is then returned as it is, without
  // going through settingsFault.
  if (path.empty()) return defaultText(driver, options);
  const String16 text = settingsText(readInput(path), false, inputName(path));
  // An empty fault means the driver accepts the text. Otherwise the refusal names the kind and the
  // file, so that a run with both a port and a node file tells which one is wrong.
  const std::string fault = settingsFault(driver, options, text);
  if (!fault.empty())
    throw Refusal(std::string(settingsKindName(options.kind)) + " settings " + inputName(path) +
                  ": " + fault);
  return text;
}

namespace {

// A settings file the link goes by: what `check` would warn of is said once, or
// under --strict refused.
String16 linkSettingsText(Driver& driver, const Output& output, const SettingsOptions& options,
                          const std::string& path) {
  // A text the driver refuses has already thrown here, so only what it accepts with warnings is
  // left to look at.
  const String16 text = acceptedText(driver, options, path);
  // The driver's default text is never checked for warnings, not even under --strict.
  if (path.empty()) return text;
  const std::vector<std::string> warnings = settingsWarnings(driver, options, text);
  if (warnings.empty()) return text;
  const std::string subject =
      std::string(settingsKindName(options.kind)) + " settings " + inputName(path);
  // Under --strict every warning goes into one message before the throw, so that the user sees
  // them all in one run and not one per attempt.
  if (options.strict) {
    std::string message = subject + " refused under --strict, " +
                          counted(warnings.size(), "fault") + " the driver lets pass";
    for (const std::string& warning : warnings) message += "\nedhost:   " + warning;
    throw Refusal(message);
  }
  for (const std::string& warning : warnings)
    output.err << "edhost: warning: " << subject << ": " << warning << '\n';
  return text;
}

}  // namespace

namespace {

// Where each key's value came from: the file when it holds the key, else the driver's default.
LineOrigins fileOrigins(const std::string& path, const String16& text) {
  // The file is parsed over an empty text, not over the defaults: the map must hold just the keys
  // the file itself gives, or each key would seem to come from the file. With no file it stays
  // empty and each origin is the driver's default.
  const std::map<std::string, int> inFile =
      path.empty() ? std::map<std::string, int>{} : settingsValues(String16{}, text);
  const auto origin = [&](const char* key) {
    return std::string(inFile.contains(key) ? "the port file" : "the driver's default");
  };
  // The list fills LineOrigins by position, so its order must follow the struct's members. A
  // swapped pair of these strings would still compile and name the wrong origin.
  return {origin("Speed"),   origin("Length"), origin("Parity"), origin("Stop"),
          origin("Timeout"), origin("Retry"),  origin("TxWait")};
}

// The key must be a row of kPortKeys, since the pointer found is used without a test. The value is
// the one the text would hold, already scaled from baud or milliseconds.
bool portTextHolds(const char16_t* key, int value) {
  return settings_text::findKey(settings_text::kPortKeys, key)->accepted.accepts(value);
}

// The line options in place of their keys, each named as the origin of its setting.
void applyLineOptions(const Output& output, const LineOptions& line, PortSettings& port) {
  // The value and its origin change together or not at all. An option not given leaves what the
  // file or the default set, along with its origin.
  const auto given = [](int value, int& setting, std::string& from, const char* option) {
    if (value == kNotGiven) return;
    setting = value;
    from = option;
  };
  given(line.baud, port.baud, port.from.baud, "--baud");
  given(line.dataBits, port.dataBits, port.from.dataBits, "--data-bits");
  given(line.stopBits, port.stopBits, port.from.stopBits, "--stop-bits");
  given(line.timeoutMs, port.timeoutMs, port.from.timeout, "--timeout");
  given(line.retries, port.retries, port.from.retries, "--retries");
  given(line.txWaitMs, port.txWaitMs, port.from.txWait, "--tx-wait");
  if (!line.parity.empty()) {
    // A text other than "none" and "even" is taken as odd, so the option's spelling has to be
    // settled before this point.
    port.parity = line.parity == "none" ? 'N' : line.parity == "even" ? 'E' : 'O';
    port.from.parity = "--parity";
  }
  // Retries, TxWait, data bits, parity and stop bits are taken only within what the text holds.
  std::vector<std::string> unheld;
  // Speed is checked in hundreds of baud: 9600 is looked up as 96. The remainder is tested first,
  // since 9650 would also divide to 96 and pass for a speed the text can hold.
  if (line.baud != kNotGiven && (port.baud % 100 != 0 || !portTextHolds(u"Speed", port.baud / 100)))
    unheld.push_back("--baud " + std::to_string(port.baud) + " (no Speed code)");
  // Timeout is checked the same way in whole seconds: 2000 ms is looked up as 2, while 1500 ms
  // leaves a remainder of 500 and is noted.
  if (line.timeoutMs != kNotGiven &&
      (port.timeoutMs % 1000 != 0 || !portTextHolds(u"Timeout", port.timeoutMs / 1000)))
    unheld.push_back(
        "--timeout " + std::to_string(port.timeoutMs) + " ms" +
        " (Timeout holds whole seconds, up to " +
        std::to_string(settings_text::findKey(settings_text::kPortKeys, u"Timeout")->accepted.max) +
        ")");
  // A value the text cannot hold still applies to this run. It only draws a note, since settings
  // written out as text could not repeat it.
  if (unheld.empty()) return;
  std::string list;
  for (const std::string& item : unheld) list += (list.empty() ? "" : ", ") + item;
  writeNote(output, list +
                        ": the port settings text cannot hold it; the project's text will not "
                        "reproduce this line");
}

// Modbus TCP frames by its header over a connection: a serial line's settings mean nothing there.
void refuseLineOnModbusTcp(const LinkOptions& options) {
  if (!modbusTcpDevice(options.device)) return;
  const LineOptions& line = options.line;
  std::string given;
  // Only the four options that shape characters on a serial line are gathered. --timeout,
  // --retries and --tx-wait are not looked at here and stay allowed over Modbus TCP.
  const auto note = [&](bool isGiven, const char* option) {
    if (isGiven) given += (given.empty() ? "" : ", ") + std::string(option);
  };
  note(line.baud != kNotGiven, "--baud");
  note(!line.parity.empty(), "--parity");
  note(line.dataBits != kNotGiven, "--data-bits");
  note(line.stopBits != kNotGiven, "--stop-bits");
  if (given.empty()) return;
  throw InputError(given + ": " + options.device +
                   " is Modbus TCP, which has no serial line to set; a serial line behind a "
                   "device server is rtu-over-tcp://HOST:PORT");
}

}  // namespace

PortSettings portOf(Driver& driver, const Output& output, const LinkOptions& options) {
  const SettingsOptions kind = settingsOptions(SettingsKind::kPort, 0, options.strict);
  const String16 text = linkSettingsText(driver, output, kind, options.portFile);
  refuseLineOnModbusTcp(options);
  // The driver's default text lies under the file's, so a port file may hold only some of the
  // keys.
  PortSettings port = readPortSettings(settingsValues(defaultText(driver, kind), text));
  // The origins are set before the line options are applied, because applyLineOptions writes the
  // option's name over the origin of each setting it replaces. The other way round, those names
  // would be lost.
  port.from = fileOrigins(options.portFile, text);
  applyLineOptions(output, options.line, port);
  return port;
}

NodeSettings nodeOf(Driver& driver, const Output& output, const LinkOptions& options) {
  const SettingsOptions kind =
      settingsOptions(SettingsKind::kNode, options.address.model, options.strict);
  NodeSettings node = readNodeSettings(settingsValues(
      defaultText(driver, kind), linkSettingsText(driver, output, kind, options.nodeFile)));
  // Slave 0 counts as given, since kNotGiven is -1, and so it replaces the node's own address.
  if (options.slave != kNotGiven) node.slave = options.slave;
  node.reads.gap = options.gap;
  return node;
}

bool broadcastSlave(const LinkOptions& options, int slave) {
  return slave == protocol::rtu::kBroadcast && !modbusTcpDevice(options.device);
}

std::unique_ptr<Link> openLink(const LinkOptions& options, const PortSettings& port,
                               const NodeSettings& node) {
  if (options.device.empty()) throw InputError("no device: give --device PATH");
  // The trace's records are RTU frames, as Wireshark is told to decode them.
  if (!options.trace.empty() && modbusTcpDevice(options.device)) {
    throw InputError(
        "--trace records RTU frames: a Modbus TCP device's frames are traced by "
        "a capture of the connection (tshark -i lo)");
  }
  // Both refusals above come before this call, so a command with wrong options ends without
  // touching signals, the trace or the device.
  catchInterrupt();
  // The trace is opened as an argument, so before the Link is constructed: if opening it throws,
  // no Link is made.
  return std::make_unique<Link>(options.device, port, node.slave,
                                trace::openTrace(options.trace, options.device));
}

ValueOrder commandOrder(const LinkOptions& options, const NodeSettings& node) {
  // --order settles both word and byte order, and --word-order and --byte-swap are then ignored.
  if (!options.order.empty()) return orderNamed(options.order);
  // A given word order wins over the node's setting in both directions: "low" yields false even
  // where the node puts the high word first.
  return {options.wordOrder.empty() ? node.highWordFirst : options.wordOrder == "high",
          options.byteSwap};
}

}  // namespace edhost
