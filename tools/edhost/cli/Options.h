// The one way edhost declares a command's options: a helper for each kind
// (a number, a unit, a model, a tag list's columns, a file), so that every
// number is read by the same decimal reader and every refusal reads alike.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/edhost/LinkRun.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/Text.h"

namespace edhost {

// One option's number, read and checked; CLI::ValidationError naming the option.
template <typename T>
void takeNumber(const std::string& name, const std::string& text, int64_t min, int64_t max,
                T& value) {
  int64_t number = 0;
  const std::string fault = numberFault(text, min, max, number);
  if (!fault.empty()) throw CLI::ValidationError(name, fault);
  value = static_cast<T>(number);
}

// A decimal number read as text and checked as given: no octal, no hex, no
// blanks, no empty value; nothing beyond the range is wrapped or cut to fit.
template <typename T>
CLI::Option* addNumber(CLI::App* command, const std::string& name, T& value,
                       const std::string& description,
                       int64_t min = static_cast<int64_t>(std::numeric_limits<T>::min()),
                       int64_t max = static_cast<int64_t>(std::numeric_limits<T>::max())) {
  auto* option = command->add_option_function<std::string>(
      name,
      [&value, name, min, max](const std::string& text) {
        takeNumber(name, text, min, max, value);
      },
      description);
  option->type_name("NUMBER");
  return option;
}

// A comma list of decimal numbers, each checked as addNumber checks one.
template <typename T>
CLI::Option* addNumberList(CLI::App* command, const std::string& name, std::vector<T>& values,
                           const std::string& description, int64_t min, int64_t max) {
  auto* option = command->add_option_function<std::vector<std::string>>(
      name,
      [&values, name, min, max](const std::vector<std::string>& texts) {
        values.clear();
        for (const std::string& text : texts) {
          int64_t number = 0;
          const std::string fault = numberFault(text, min, max, number);
          if (!fault.empty()) throw CLI::ValidationError(name, fault);
          values.push_back(static_cast<T>(number));
        }
      },
      description);
  option->delimiter(',')->type_name("LIST");
  return option;
}

void addModelOption(CLI::App* command, uint16_t& model);
void addUnitOption(CLI::App* command, std::string& unit, const std::string& description);
void addTagListOptions(CLI::App* command, TagListOptions& list);
void addAreaArgument(CLI::App* command, std::string& area);
// --baud, --parity, --data-bits, --stop-bits, --timeout, --retries, --tx-wait.
void addLineOptions(CLI::App* command, LineOptions& line);
// The link commands' options: the device; the port file, --strict and the line options; the
// node file, --slave and --model; all three.
void addDeviceOption(CLI::App* command, LinkOptions& options);
void addPortOptions(CLI::App* command, LinkOptions& options);
// --slave takes 0, the broadcast, only where `broadcast` says (write); on tcp:// it is the unit
// identifier, 0 to 255 on every command. Added after addDeviceOption, whose value it reads.
void addNodeOptions(CLI::App* command, LinkOptions& options, bool broadcast = false);
void addLinkOptions(CLI::App* command, LinkOptions& options, bool broadcast = false);
// --word-order, --byte-swap and --order: how registers hold a value's bytes.
void addOrderOptions(CLI::App* command, LinkOptions& options);
// --as, the order options, --repeat, --interval, --gap and --plan of the commands that read.
void addValueOptions(CLI::App* command, LinkOptions& options);
// --bit and --unit of the commands that take address texts.
void addAddressFlags(CLI::App* command, LinkOptions& options);
// --trace FILE: every frame on the line, into a pcapng file.
void addTraceOption(CLI::App* command, std::string& path);
// A settings text file, or the driver's default text when absent; `purpose`
// says what the command takes from it, where that is not the whole text.
void addSettingsFileOption(CLI::App* command, const std::string& name, std::string& path,
                           const std::string& what, const std::string& purpose = "");

}  // namespace edhost
