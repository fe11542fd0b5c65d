// edhost: loads a driver module the way the editor does (by file name, its
// exports found by name, one driver object created and released) and puts the
// editor's questions to it from the command line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/edhost/Console.h"
#include "tools/edhost/ModulePath.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/commands/Completion.h"

namespace {

using namespace edhost;

bool outputFailureReported = false;

void reportOutputFailure(int error) {
  if (outputFailureReported) return;
  outputFailureReported = true;
  std::cerr << "edhost: cannot write standard output"
            << (error != 0 ? ": " + std::generic_category().message(error) : std::string()) << '\n';
}

// Runs a command on a driver object of the module; module failures end with exit code 3.
int withDriver(const std::string& modulePath, bool verbose,
               const std::function<int(Driver&)>& command) {
  try {
    const Module module(modulePath);
    if (verbose) {
      std::error_code error;
      const std::filesystem::path loaded = std::filesystem::absolute(modulePath, error);
      std::cerr << "edhost: loaded the module " << loaded.lexically_normal().string() << '\n';
    }
    Driver driver(module);
    return command(driver);
  } catch (const ModuleError& error) {
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitModule;
  } catch (const InputError& error) {
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitUsage;
  } catch (const OutputFailed& failed) {
    reportOutputFailure(failed.error);
    return kExitUsage;
  } catch (const std::exception& error) {
    // Nothing edhost expects; say what it was rather than end without a word.
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitRefused;
  }
}

// CLI11's messages are longer than a text, but name what was typed and so are bounded too.
constexpr std::size_t kShownMessage = 300;

// Letters to change to turn one word into the other.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "(commands: ...)" or "(address commands: ...)", and the nearest of them when it is near.
std::string commandsOf(const CLI::App& parent, const std::string& prefix, const std::string& word) {
  std::string list;
  std::string nearest;
  std::size_t nearestDistance = word.size() / 2 + 1;
  for (const CLI::App* command : parent.get_subcommands([](const CLI::App*) { return true; })) {
    list += (list.empty() ? "" : ", ") + command->get_name();
    const std::size_t distance = editDistance(word, command->get_name());
    if (!word.empty() && distance < nearestDistance) {
      nearestDistance = distance;
      nearest = command->get_name();
    }
  }
  std::string text;
  if (!nearest.empty()) text += "; did you mean " + prefix + nearest + "?";
  return text + " (" + prefix + "commands: " + list + ")";
}

const CLI::Option* optionNamed(const CLI::App* app, const std::string& name) {
  for (; app != nullptr; app = app->get_parent()) {
    if (const CLI::Option* option = app->get_option_no_throw(name)) return option;
  }
  return nullptr;
}

// "edhost read" for the command at `prefix` ("read "), "edhost" for the program.
std::string commandName(const std::string& prefix) {
  return "edhost" + (prefix.empty() ? "" : " " + prefix.substr(0, prefix.size() - 1));
}

// "--devcie is not an option of read; did you mean --device? (see edhost read --help)":
// the nearest of the options the command takes, its own and those of the commands above it.
std::string unknownOption(const CLI::App* app, const std::string& prefix, const std::string& name) {
  std::string nearest;
  std::size_t nearestDistance = name.size() / 2 + 1;
  for (const CLI::App* at = app; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      for (const std::string& known : option->get_lnames()) {
        const std::size_t distance = editDistance(name, "--" + known);
        if (distance < nearestDistance) {
          nearestDistance = distance;
          nearest = "--" + known;
        }
      }
    }
  }
  std::string text = shown(name) + " is not an option of " +
                     (prefix.empty() ? "edhost" : prefix.substr(0, prefix.size() - 1));
  if (!nearest.empty()) text += "; did you mean " + nearest + "?";
  return text + " (see " + commandName(prefix) + " --help)";
}

// An option of one value that CLI11 refuses to take twice (a flag may be repeated).
bool takenOnce(const CLI::Option& option) {
  return option.get_items_expected_max() == 1 &&
         option.get_multi_option_policy() == CLI::MultiOptionPolicy::Throw;
}

// A word that starts with "-" but is a value: standard input, a negative number.
bool isValue(const std::string& arg) {
  return arg == "-" || std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.';
}

// What is wrong with the words of a line that CLI11 would say in its own
// terms, "" when nothing: a word where a command is expected that names none,
// a command left out, an option the command lacks, one given twice.
std::string commandFault(const CLI::App& app, int argc, char** argv) {
  const CLI::App* current = &app;
  std::string prefix;
  std::set<const CLI::Option*> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--") return "";
    if (arg.starts_with("-") && !isValue(arg)) {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = optionNamed(current, name);
      if (option == nullptr) return unknownOption(current, prefix, name);
      if (takenOnce(*option) && !given.insert(option).second) {
        return option->get_name() + " is given twice; give it once";
      }
      if (option->get_items_expected_max() > 0 && arg.find('=') == std::string::npos) ++i;
      continue;
    }
    // An argument of the command: its options may still follow.
    if (current->get_subcommands([](const CLI::App*) { return true; }).empty()) continue;
    const CLI::App* next = nullptr;
    for (const CLI::App* command : current->get_subcommands([](const CLI::App*) { return true; })) {
      if (command->get_name() == arg) next = command;
    }
    if (next == nullptr) {
      return prefix + shown(arg) + " is not a command" + commandsOf(*current, prefix, arg);
    }
    current = next;
    prefix += arg + " ";
  }
  if (current->get_subcommands([](const CLI::App*) { return true; }).empty()) return "";
  return "A subcommand is required" + commandsOf(*current, prefix, "");
}

// What was written and not reported would pass for a whole answer: a full
// disk or a closed pipe ends the run with a message and a failing exit code.
int checkedOutput(int exit) {
  errno = 0;
  std::cout.flush();
  if (std::cout.good()) return exit;
  reportOutputFailure(errno);
  return exit == kExitOk ? kExitUsage : exit;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  try {
    arguments = setUpConsole(argc, argv);
  } catch (const InputError& error) {
    std::cerr << "edhost: " << error.what() << '\n';
    return kExitUsage;
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  argc = static_cast<int>(pointers.size());
  pointers.push_back(nullptr);
  argv = pointers.data();
#ifdef SIGPIPE
  // A closed pipe is then a write error edhost reports, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  CommandLine line;
  CLI::App& app = line.app;
  app.set_version_flag("--version", "edhost " EDHOST_VERSION);
  app.require_subcommand(1);
  // Options are --name on every platform: on Windows "/x" is a path, not an option.
  app.allow_windows_style_options(false);
  // --module, --json, --quiet and --verbose may follow the command too.
  app.fallthrough();
  line.modulePath = defaultModulePath();
  app.add_option("--module", line.modulePath, "the module file to load")->capture_default_str();
  app.add_flag("--json", line.json, "answer in JSON, for scripts (query commands)");
  app.add_flag("--quiet", line.quiet,
               "leave out notes; warnings and errors still go to standard error");
  bool verbose = false;
  app.add_flag("--verbose", verbose, "name the module file loaded, on standard error");

  for (const auto addFamily : kCommandFamilies) addFamily(line);

  if (const std::string fault = commandFault(app, argc, argv); !fault.empty()) {
    std::cerr << "edhost: " << fault << '\n';
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version go to standard output as CLI11 writes them.
    if (error.get_exit_code() == 0) return checkedOutput(app.exit(error));
    std::cerr << "edhost: " << shown(error.what(), kShownMessage) << "; see --help\n";
    return kExitUsage;
  }
  if (line.json && app.got_subcommand("tour")) {
    std::cerr << "edhost: tour has no JSON form\n";
    return kExitUsage;
  }
  return checkedOutput(withDriver(line.modulePath, verbose, line.run));
}
