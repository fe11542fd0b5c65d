// The option helpers shared by every command family.
#include "tools/edhost/Options.h"

#include "host/EdTypes.h"

namespace edhost {

// The help names the driver's range, but the parser takes any 16-bit number, so a model of
// ED_MODEL_LIMIT or more passes here and its refusal is left to the driver.
void addModelOption(CLI::App* command, uint16_t& model) {
  addNumber(command, "--model", model,
            "model value passed to the driver (0 to " + std::to_string(ED_MODEL_LIMIT - 1) +
                "; default 0)",
            0, UINT16_MAX);
}

// A word outside the list is a usage error; without the option, `unit` keeps what the caller put
// in it.
void addUnitOption(CLI::App* command, std::string& unit, const std::string& description) {
  command->add_option("--unit", unit, description)
      ->check(CLI::IsMember({"bit", "word", "dword", "qword"}));
}

// Columns count from 1 and 0 is refused, so code that indexes from 0 must subtract one.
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

// Only the path is stored here; reading the file comes later.
void addSettingsFileOption(CLI::App* command, const std::string& name, std::string& path,
                           const std::string& what) {
  command->add_option(name, path, what + " file (default: the driver's default text)");
}

}  // namespace edhost
