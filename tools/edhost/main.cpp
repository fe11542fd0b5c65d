// edhost: loads a driver module the way the editor does (by file name, its
// exports found by name, one driver object created and released) and puts the
// editor's questions to it from the command line.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <iostream>

#include "tools/edhost/Commands.h"

namespace {

using namespace edhost;

// The module built beside edhost.
std::string moduleBeside(const char* argv0) {
  std::filesystem::path program(argv0);
  std::error_code error;
  if (!program.has_parent_path() && std::filesystem::exists("/proc/self/exe", error)) {
    program = std::filesystem::read_symlink("/proc/self/exe", error);
  }
  return (program.parent_path() / "MOD_SIOM.w32").string();
}

void addModelOption(CLI::App* command, uint16_t& model) {
  command->add_option("--model", model, "model value passed to the driver (0 to 15)")
      ->capture_default_str();
}

void addUnitOption(CLI::App* command, std::string& unit) {
  command->add_option("--unit", unit, "access unit; the area's own unit when absent")
      ->check(CLI::IsMember({"bit", "word", "dword", "qword"}));
}

// Runs a command on a driver object of the module; module failures end with exit code 3.
int withDriver(const std::string& modulePath, const std::function<int(Driver&)>& command) {
  try {
    const Module module(modulePath);
    Driver driver(module);
    return command(driver);
  } catch (const ModuleError& error) {
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitModule;
  } catch (const InputError& error) {
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& error) {
    // Nothing edhost expects; say what it was rather than end without a word.
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitRefused;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads a driver module as the editor does and puts the editor's questions to it.",
               "edhost"};
  app.set_version_flag("--version", "edhost " EDHOST_VERSION);
  app.require_subcommand(1);
  // --module and --json may follow the command too.
  app.fallthrough();
  std::string modulePath = moduleBeside(argv[0]);
  app.add_option("--module", modulePath, "the module file to load")->capture_default_str();
  bool json = false;
  app.add_flag("--json", json, "answer in JSON, for scripts (query commands)");
  // The chosen command, set by its callback once the whole line is parsed.
  std::function<int(Driver&)> run;
  const auto output = [&] { return Output{std::cout, std::cerr, json}; };

  auto* tourCommand = app.add_subcommand("tour", "walk every capability on built-in examples");
  tourCommand->callback([&] { run = [&](Driver& d) { return tour(d, std::cout); }; });

  auto* infoCommand = app.add_subcommand("info", "identity entries and versions");
  infoCommand->callback([&] { run = [&](Driver& d) { return info(d, output()); }; });

  // address ...
  auto* address = app.add_subcommand("address", "address texts and device items");
  address->require_subcommand(1);
  AddressOptions addressOptions;
  std::vector<std::string> texts;
  auto* parse = address->add_subcommand("parse", "read address texts as device items");
  parse->add_option("TEXT", texts, "address texts")->required();
  parse->add_flag("--bit", addressOptions.bit, "the texts name single bits");
  addModelOption(parse, addressOptions.model);
  parse->callback(
      [&] { run = [&](Driver& d) { return addressParse(d, output(), addressOptions, texts); }; });

  std::string item;
  auto* format = address->add_subcommand("format", "write a device item as address text");
  format->add_option("ITEM", item, "16 hex digits (the stored bytes) or AREA:ADDRESS[.BIT]")
      ->required();
  format->add_flag("--bit", addressOptions.bit, "write the item as a bit address");
  addModelOption(format, addressOptions.model);
  format->callback(
      [&] { run = [&](Driver& d) { return addressFormat(d, output(), addressOptions, item); }; });

  std::string area;
  for (const bool last : {false, true}) {
    auto* command = address->add_subcommand(last ? "last" : "first",
                                            last ? "the last address of an area for a unit"
                                                 : "the first address of an area for a unit");
    command->add_option("AREA", area, "coil, input, ireg, hreg or a prefix digit")->required();
    addUnitOption(command, addressOptions.unit);
    addModelOption(command, addressOptions.model);
    command->callback([&, last] {
      run = [&, last](Driver& d) {
        return addressFirstLast(d, output(), addressOptions, last, area);
      };
    });
  }

  std::string text1;
  std::string text2;
  int32_t offset = 0;
  auto* step = address->add_subcommand("step", "an address moved by an offset in a unit");
  step->add_option("TEXT", text1, "address text")->required();
  step->add_option("OFFSET", offset, "number of units, negative to step back")->required();
  step->add_flag("--bit", addressOptions.bit, "read the text as a bit address");
  addUnitOption(step, addressOptions.unit);
  addModelOption(step, addressOptions.model);
  step->callback([&] {
    run = [&](Driver& d) { return addressStep(d, output(), addressOptions, text1, offset); };
  });

  auto* distance = address->add_subcommand("distance", "TEXT1 minus TEXT2 counted in a unit");
  distance->add_option("TEXT1", text1, "address text")->required();
  distance->add_option("TEXT2", text2, "address text")->required();
  distance->add_flag("--bit", addressOptions.bit, "read the texts as bit addresses");
  addUnitOption(distance, addressOptions.unit);
  addModelOption(distance, addressOptions.model);
  distance->callback([&] {
    run = [&](Driver& d) { return addressDistance(d, output(), addressOptions, text1, text2); };
  });

  // map
  MapOptions mapOptions;
  auto* map = app.add_subcommand("map", "the device map of an area");
  map->add_option("AREA", area, "coil, input, ireg, hreg or a prefix digit")->required();
  addUnitOption(map, mapOptions.address.unit);
  map->add_option("--columns", mapOptions.columns, "columns a row; 0: the driver's default")
      ->check(CLI::Range(0, 255));
  map->add_option("--rows", mapOptions.rows, "rows A-B, counted from 0 (default: the first 16)");
  addModelOption(map, mapOptions.address.model);
  map->callback([&] { run = [&](Driver& d) { return deviceMap(d, output(), mapOptions, area); }; });

  // port and node settings
  std::string file;
  SettingsOptions settingsOptions;
  const auto addSettings = [&](CLI::App* parent, const char* name, const char* description,
                               const std::function<int(Driver&)>& action, bool reads) {
    auto* command = parent->add_subcommand(name, description);
    if (reads) command->add_option("FILE", file, "settings text file; standard input if absent");
    command->add_flag("--raw", settingsOptions.raw,
                      "take and give the text as it is (CR LF lines, no final line end)");
    command->callback([&, action] { run = action; });
    return command;
  };
  auto* port = app.add_subcommand("port", "port settings texts");
  port->require_subcommand(1);
  port->preparse_callback([&](std::size_t) { settingsOptions.kind = SettingsKind::kPort; });
  addSettings(
      port, "default", "print the default port settings text",
      [&](Driver& d) { return settingsDefault(d, output(), settingsOptions); }, false);
  addSettings(
      port, "check", "check a port settings text",
      [&](Driver& d) { return settingsCheck(d, output(), settingsOptions, file); }, true);

  auto* node = app.add_subcommand("node", "node settings texts");
  node->require_subcommand(1);
  node->preparse_callback([&](std::size_t) { settingsOptions.kind = SettingsKind::kNode; });
  for (auto* command :
       {addSettings(
            node, "default", "print the default node settings text",
            [&](Driver& d) { return settingsDefault(d, output(), settingsOptions); }, false),
        addSettings(
            node, "check", "check a node settings text",
            [&](Driver& d) { return settingsCheck(d, output(), settingsOptions, file); }, true),
        addSettings(
            node, "summary", "the summary line of a node settings text",
            [&](Driver& d) { return nodeSummary(d, output(), settingsOptions, file); }, true)}) {
    addModelOption(command, settingsOptions.model);
  }

  // tags
  TagsOptions tagsOptions;
  auto* tags = app.add_subcommand("tags", "files of address texts");
  tags->require_subcommand(1);
  auto* tagsCheckCommand = tags->add_subcommand("check", "check every address text of a file");
  tagsCheckCommand->add_option("FILE", file, "one address text a line, or a CSV file")->required();
  tagsCheckCommand->add_option("--column", tagsOptions.list.column,
                               "the CSV column (from 1) that holds the address text");
  tagsCheckCommand->add_option("--unit-column", tagsOptions.list.unitColumn,
                               "the CSV column (from 1) that holds the unit");
  tagsCheckCommand->add_flag("--header", tagsOptions.list.header,
                             "the first line names the columns (name, address, unit)");
  tagsCheckCommand->add_flag("--bit", tagsOptions.address.bit, "the texts name single bits");
  addModelOption(tagsCheckCommand, tagsOptions.address.model);
  tagsCheckCommand->callback(
      [&] { run = [&](Driver& d) { return tagsCheck(d, output(), tagsOptions, file); }; });

  // convert
  ConvertOptions convertOptions;
  auto* convertCommand = app.add_subcommand("convert", "carry over an old project");
  convertCommand->add_option("OLD_PROJECT", file, "old project file")->required();
  convertCommand->add_option("--addresses", convertOptions.addresses,
                             "file of old address texts, one a line");
  convertCommand
      ->add_option("--convert-mode", convertOptions.convertMode,
                   "convert mode; default 1 for a node-numbered (model 227) project, else 0")
      ->check(CLI::Range(0, 65535));
  convertCommand->callback(
      [&] { run = [&](Driver& d) { return convert(d, output(), convertOptions, file); }; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  if (json && tourCommand->parsed()) {
    std::cerr << "edhost: tour has no JSON form\n";
    return kExitUsage;
  }
  return withDriver(modulePath, run);
}
