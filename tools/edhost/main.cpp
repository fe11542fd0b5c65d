// edhost: loads a driver module the way the editor does (by file name, its
// exports found by name, one driver object created and released) and puts the
// editor's questions to it from the command line.
#include <filesystem>
#include <functional>
#include <iostream>

#include "tools/edhost/CommandLine.h"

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
  CommandLine line;
  CLI::App& app = line.app;
  app.set_version_flag("--version", "edhost " EDHOST_VERSION);
  app.require_subcommand(1);
  // --module and --json may follow the command too.
  app.fallthrough();
  line.modulePath = moduleBeside(argv[0]);
  app.add_option("--module", line.modulePath, "the module file to load")->capture_default_str();
  app.add_flag("--json", line.json, "answer in JSON, for scripts (query commands)");

  addTourCommand(line);
  addInfoCommand(line);
  addAddressCommands(line);
  addMapCommand(line);
  addSettingsCommands(line);
  addTagsCommands(line);
  addConvertCommand(line);
  addLinkCommands(line);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  if (line.json && app.got_subcommand("tour")) {
    std::cerr << "edhost: tour has no JSON form\n";
    return kExitUsage;
  }
  return withDriver(line.modulePath, line.run);
}
