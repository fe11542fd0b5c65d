// The option helpers shared by every command family.
#include "tools/edhost/cli/Options.h"

#include "host/EdTypes.h"
#include "modbus/Protocol.h"

namespace edhost {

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
  addNumber(command, "--column", list.column, "the CSV column (from 1) that holds the address text",
            1, UINT16_MAX);
  addNumber(command, "--unit-column", list.unitColumn,
            "the CSV column (from 1) that holds the unit", 1, UINT16_MAX);
  command->add_flag("--header", list.header,
                    "the first line names the columns (name, address, unit)");
}

void addAreaArgument(CLI::App* command, std::string& area) {
  command->add_option("AREA", area, "coil, input, ireg, hreg or a prefix digit")->required();
}

void addSettingsFileOption(CLI::App* command, const std::string& name, std::string& path,
                           const std::string& what) {
  command->add_option(name, path, what + " file (default: the driver's default text)");
}

void addDeviceOption(CLI::App* command, LinkOptions& options) {
  command->add_option("--device", options.device, "the serial device, e.g. /dev/ttyUSB0");
}

void addPortOptions(CLI::App* command, LinkOptions& options) {
  addSettingsFileOption(command, "--port", options.portFile, "port settings text");
  command->add_flag("--strict", options.strict,
                    "refuse settings files with what the driver lets pass (as check --strict)");
}

void addNodeOptions(CLI::App* command, LinkOptions& options) {
  addSettingsFileOption(command, "--node", options.nodeFile, "node settings text");
  addNumber(command, "--slave", options.slave, "slave address, in place of the node's SlvAddr",
            modbus_protocol::kFirstSlaveAddress, modbus_protocol::kLastSlaveAddress);
  addModelOption(command, options.address.model);
}

void addLinkOptions(CLI::App* command, LinkOptions& options) {
  addDeviceOption(command, options);
  addPortOptions(command, options);
  addNodeOptions(command, options);
}

void addValueOptions(CLI::App* command, LinkOptions& options) {
  command->add_option("--as", options.as, "how words and larger units are shown")
      ->check(CLI::IsMember({"unsigned", "signed", "hex", "float"}))
      ->capture_default_str();
  addNumber(command, "--repeat", options.repeat, "rounds to read; 0: until Ctrl-C (default 1)");
  addNumber(command, "--interval", options.intervalMs, "milliseconds between rounds (default 1000)",
            0, kLongestIntervalMs);
  command
      ->add_option_function<std::string>(
          "--gap",
          [&options](const std::string& text) {
            options.gapAuto = text == "auto";
            if (options.gapAuto) return;
            int64_t number = 0;
            const std::string fault = numberFault(text, 0, UINT16_MAX, number);
            if (!fault.empty()) throw CLI::ValidationError("--gap", fault + " or auto");
            options.gap = static_cast<uint32_t>(number);
          },
          "unused elements one request may read between two needed ones (default 0); auto: "
          "each hole bridged or not by what it costs on the line")
      ->type_name("N|auto");
  addNumber(command, "--turnaround", options.turnaroundMs,
            "milliseconds the slave takes to answer, for the plan's costs (default 1)", 0, 10000);
  command->add_flag("--plan", options.plan, "print the requests, open no device");
}

void addAddressFlags(CLI::App* command, LinkOptions& options) {
  command->add_flag("--bit", options.address.bit, "the texts name single bits");
  addUnitOption(command, options.address.unit,
                "access unit; absent: a bit of a coil or input, a register");
}

}  // namespace edhost
