// The option helpers shared by every command family.
#include "tools/edhost/cli/Options.h"

#include "host/EdTypes.h"
#include "modbus/Protocol.h"
#include "settings/SettingsKeys.h"
#include "tools/edhost/protocol/Rtu.h"
#include "tools/edhost/transport/SerialPort.h"

namespace edhost {

// Declares options on a CLI11 command and binds each to a field of the caller's option structs.
// The fields are held by reference and filled while the line is parsed, so the structs must
// outlive the parsing. Small helpers add one option or one related set, and addLinkOptions stacks
// the device, port and node sets in the order that --slave depends on. Fixed word choices are
// checked by CLI11 itself, numbers by the shared decimal reader; both refuse bad input during
// parsing, before a command's action runs.
void addModelOption(CLI::App* command, uint16_t& model) {
  addNumber(command, "--model", model,
            "model value passed to the driver (0 to " + std::to_string(ED_MODEL_LIMIT - 1) +
                "; default 0)",
            0, UINT16_MAX);
}

void addUnitOption(CLI::App* command, std::string& unit, const std::string& description) {
  command->add_option("--unit", unit, description)
      ->check(CLI::IsMember({"bit", "word", "dword", "qword"}));
}

void addTagListOptions(CLI::App* command, TagListOptions& list) {
  // Columns count from 1, so a 0 is refused while parsing and later code can subtract one without
  // wrapping.
  addNumber(command, "--column", list.column, "the CSV column (from 1) that holds the address text",
            1, UINT16_MAX);
  addNumber(command, "--unit-column", list.unitColumn,
            "the CSV column (from 1) that holds the unit", 1, UINT16_MAX);
  command->add_flag("--header", list.header,
                    "the first line names the columns (address, name, unit, as, order, value)");
}

void addAreaArgument(CLI::App* command, std::string& area) {
  // Stored as typed: only the argument's presence is checked here, not whether it names an area.
  command->add_option("AREA", area, "coil, input, ireg, hreg or a prefix digit")->required();
}

void addSettingsFileOption(CLI::App* command, const std::string& name, std::string& path,
                           const std::string& what, const std::string& purpose) {
  // The path stays as the caller left it when the option is absent, and an empty purpose leaves no
  // stray comma in the help.
  command->add_option(name, path,
                      what + " file" + (purpose.empty() ? "" : ", " + purpose) +
                          " (default: the driver's default text)");
}

void addDeviceOption(CLI::App* command, LinkOptions& options) {
  command->add_option("--device", options.device,
                      "the serial device, e.g. /dev/ttyUSB0; tcp://HOST[:PORT] for Modbus TCP "
                      "(port 502 unless given), rtu-over-tcp://HOST:PORT for RTU frames through "
                      "a serial device server");
}

void addTraceOption(CLI::App* command, std::string& path) {
  command
      ->add_option("--trace", path,
                   "record every frame on the line, either way, in FILE (pcapng, for Wireshark)")
      ->type_name("FILE");
}

namespace {

int32_t portKeyMax(const char16_t* key) {
  // The limits come from the same key table as the settings text, so an option takes no more than
  // the file would. The result is dereferenced unchecked: the key must be one that kPortKeys
  // holds.
  return settings_text::findKey(settings_text::kPortKeys, key)->accepted.max;
}

}  // namespace

void addLineOptions(CLI::App* command, LineOptions& line) {
  addNumber(command, "--baud", line.baud, "bit/s, in place of the port's Speed", 50, 4'000'000);
  command->add_option("--parity", line.parity, "in place of the port's Parity")
      ->check(CLI::IsMember({"none", "even", "odd"}));
  addNumber(command, "--data-bits", line.dataBits, "7 or 8, in place of the port's Length", 7, 8);
  addNumber(command, "--stop-bits", line.stopBits, "1 or 2, in place of the port's Stop", 1, 2);
  // The port's Timeout is scaled by 1000 to milliseconds, so a key maximum of 10 would allow 10000
  // here. TxWait below is already in milliseconds and is not scaled. A timeout of 0 is refused,
  // while zero retries and zero wait are allowed.
  addNumber(command, "--timeout", line.timeoutMs, "milliseconds, in place of the port's Timeout", 1,
            portKeyMax(u"Timeout") * 1000);
  addNumber(command, "--retries", line.retries, "in place of the port's Retry", 0,
            portKeyMax(u"Retry"));
  addNumber(command, "--tx-wait", line.txWaitMs, "milliseconds, in place of the port's TxWait", 0,
            portKeyMax(u"TxWait"));
}

void addPortOptions(CLI::App* command, LinkOptions& options) {
  addSettingsFileOption(command, "--port", options.portFile, "port settings text");
  command->add_flag("--strict", options.strict,
                    "refuse settings files with what the driver lets pass (as check --strict)");
  addLineOptions(command, options.line);
}

void addNodeOptions(CLI::App* command, LinkOptions& options, bool broadcast) {
  addSettingsFileOption(command, "--node", options.nodeFile, "node settings text");
  // CLI11 runs the callbacks in the order the options were added: --device is known here.
  command
      ->add_option_function<std::string>(
          "--slave",
          [&options, broadcast](const std::string& text) {
            // A gateway decides what units 0 and 248-255 mean; on a serial line 0 is the
            // broadcast and 248-255 are reserved.
            const bool unit = modbusTcpDevice(options.device);
            const int64_t first =
                unit || broadcast ? protocol::rtu::kBroadcast : modbus_protocol::kFirstSlaveAddress;
            const int64_t last = unit ? UINT8_MAX : modbus_protocol::kLastSlaveAddress;
            takeNumber("--slave", text, first, last, options.slave);
          },
          broadcast ? "slave address, in place of the node's SlvAddr; 0: a broadcast to every "
                      "slave on a serial line; on tcp:// the unit identifier, 0 to 255"
                    : "slave address, in place of the node's SlvAddr; on tcp:// the unit "
                      "identifier, 0 to 255")
      ->type_name("NUMBER");
  addModelOption(command, options.address.model);
}

void addLinkOptions(CLI::App* command, LinkOptions& options, bool broadcast) {
  // The device goes first and the node options last, so the check of --slave sees the device even
  // when the user typed --slave before it.
  addDeviceOption(command, options);
  addPortOptions(command, options);
  addNodeOptions(command, options, broadcast);
}

void addValueOptions(CLI::App* command, LinkOptions& options) {
  // The allowed words are built from kForms, so a new form is accepted here without another list
  // to edit. The default in the help is captured now, so options.as must already hold it.
  command->add_option("--as", options.as, "how words and larger units are shown")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kForms), std::end(kForms))))
      ->capture_default_str();
  addOrderOptions(command, options);
  // No range is given, so the field's own type sets the limits, and 0 stays valid as the endless
  // case.
  addNumber(command, "--repeat", options.repeat, "rounds to read; 0: until Ctrl-C (default 1)");
  addNumber(command, "--interval", options.intervalMs,
            "milliseconds from one round's start to the next (default 1000)", 0,
            kLongestIntervalMs);
  command
      ->add_option_function<std::string>(
          "--gap",
          [&options](const std::string& text) {
            // Set on both paths, so a number also switches the automatic choice off. With "auto"
            // the numeric gap is left untouched.
            options.gapAuto = text == "auto";
            if (options.gapAuto) return;
            int64_t number = 0;
            const std::string fault = numberFault(text, 0, UINT16_MAX, number);
            // The number's fault gets " or auto" added, so the refusal names the one word that
            // would also have been accepted.
            if (!fault.empty()) throw CLI::ValidationError("--gap", fault + " or auto");
            options.gap = static_cast<uint32_t>(number);
          },
          "unused elements one request may read between two needed ones; auto (the "
          "default): each hole bridged or not by what it costs on the line")
      ->type_name("N|auto");
  addNumber(command, "--turnaround", options.turnaroundMs,
            "milliseconds the slave takes to answer, for the plan's costs (default 1)", 0, 10000);
  addNumber(command, "--revive", options.reviveMs,
            "milliseconds between the probes of a slave put aside for not answering (default "
            "5000)",
            1, kLongestIntervalMs);
  command->add_flag("--plan", options.plan, "print the requests, open no device");
  command->add_flag("--timestamps", options.timestamps,
                    "begin each value line with its round's time (ISO 8601, UTC, milliseconds)");
  // After --repeat, whose count it asks: a table to watch polls until Ctrl-C unless told.
  command->add_flag_callback(
      "--live",
      [command, &options] {
        options.live = true;
        // A bare --live turns the default of one round into 0, which is endless, while --live with
        // --repeat 3 stops after three rounds.
        if (command->count("--repeat") == 0) options.repeat = 0;
      },
      "one table on the terminal, redrawn in place each round (until Ctrl-C unless --repeat)");
  command->add_option(
      "--csv", options.csv,
      "also log every round to FILE as CSV: time, node, slave, name, address, value, "
      "status");
}

void addOrderOptions(CLI::App* command, LinkOptions& options) {
  // The two option pointers are kept because --order has to exclude both.
  auto* words = command
                    ->add_option("--word-order", options.wordOrder,
                                 "registers of double and quad words, in place of DWOdr")
                    ->check(CLI::IsMember({"low", "high"}));
  auto* swap =
      command->add_flag("--byte-swap", options.byteSwap, "exchange the two bytes of each register");
  // A name such as CDAB fixes the word order and the byte swap together, so giving it with either
  // of the other two would state the same thing twice, possibly in conflict. CLI11 then refuses
  // the line.
  command->add_option("--order", options.order, "the byte order by name, A the highest byte")
      ->check(
          CLI::IsMember(std::vector<std::string>(std::begin(kOrderNames), std::end(kOrderNames))))
      ->excludes(words)
      ->excludes(swap);
}

void addAddressFlags(CLI::App* command, LinkOptions& options) {
  command->add_flag("--bit", options.address.bit, "the texts name single bits");
  // No default is shown, since the absent unit depends on the area: one bit in a bit area, one
  // register elsewhere.
  addUnitOption(command, options.address.unit,
                "access unit; absent: a bit of a coil or input, a register");
}

}  // namespace edhost
