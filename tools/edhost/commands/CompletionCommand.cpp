// The bash completion script, written from the command tree at run time:
// each command's subcommands and options, and for each value what may go
// there (file names, a folder, areas, the members of a fixed set).
#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "tools/edhost/Items.h"
#include "tools/edhost/commands/Completion.h"

namespace edhost {
namespace {

// Values that name a file or a folder, by the option's or argument's name.
constexpr const char* kFileValues[] = {"FILE",   "OLD_PROJECT", "--module", "--tags",  "--port",
                                       "--node", "--addresses", "--device", "--store", "--csv"};
constexpr const char* kFolderValues[] = {"--out"};

template <std::size_t N>
bool named(const std::string& name, const char* const (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The members of a fixed set a value is checked against ("{bit,word}" in
// its type name), as words separated by blanks; empty when there is none.
std::string choices(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  const std::size_t open = type.find(":{");
  const std::size_t close = type.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  std::string words = type.substr(open + 2, close - open - 2);
  std::replace(words.begin(), words.end(), ',', ' ');
  return words;
}

// What completes a value: "file", "folder", "words W..." or "" for nothing.
std::string valueKind(const CLI::Option& option) {
  const std::string name = option.get_positional() ? option.get_name(true) : option.get_name();
  if (named(name, kFileValues)) return "file";
  if (named(name, kFolderValues)) return "folder";
  if (name == "AREA") {
    std::string words = "words";
    for (const std::string& area : areaWords()) words += " " + area;
    return words;
  }
  if (const std::string words = choices(option); !words.empty()) return "words " + words;
  return "";
}

std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<const CLI::App*> subcommandsOf(const CLI::App& command) {
  return command.get_subcommands([](const CLI::App*) { return true; });
}

// The options a command takes: its own, then those of each parent it lets
// unknown options fall through to.
std::vector<const CLI::Option*> optionsOf(const CLI::App& command) {
  std::vector<const CLI::Option*> options;
  std::set<std::string> seen;
  for (const CLI::App* app = &command; app != nullptr;
       app = app->get_fallthrough() ? app->get_parent() : nullptr) {
    for (const CLI::Option* option : app->get_options()) {
      if (option->get_positional() || option->get_lnames().empty()) continue;
      if (seen.insert(option->get_name()).second) options.push_back(option);
    }
  }
  return options;
}

// One entry of the tables, keyed by the command's path ("edhost map") and,
// for a value, the option or the argument's position ("edhost map/#0").
void entry(std::ostream& out, const std::string& table, const std::string& key,
           const std::string& value) {
  out << "  " << table << "[" << quoted(key) << "]=" << quoted(value) << "\n";
}

void describe(std::ostream& out, const CLI::App& command, const std::string& path) {
  std::string commands;
  for (const CLI::App* sub : subcommandsOf(command)) commands += " " + sub->get_name();
  entry(out, "_edhost_commands", path, commands.empty() ? commands : commands.substr(1));
  std::string options;
  for (const CLI::Option* option : optionsOf(command)) {
    options += " " + option->get_name();
    if (option->get_items_expected_max() > 0) {
      entry(out, "_edhost_values", path + "/" + option->get_name(), valueKind(*option));
    }
  }
  entry(out, "_edhost_options", path, options.empty() ? options : options.substr(1));
  // Arguments by position; one that takes many stands for every later one.
  int index = 0;
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) continue;
    const bool many = option->get_items_expected_max() > 1;
    entry(out, "_edhost_values", path + "/#" + (many ? "*" : std::to_string(index++)),
          valueKind(*option));
    if (many) break;
  }
  for (const CLI::App* sub : subcommandsOf(command)) {
    describe(out, *sub, path + " " + sub->get_name());
  }
}

// Reads the words before the cursor as edhost does: command words make the
// path, an option that takes a value takes the next word, the rest are
// arguments. Words bash splits at "=" or ":" are joined again first.
constexpr const char* kCompletionFunction = R"(
_edhost_reply() {
  local kind=$1 cur=$2
  case $kind in
    file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    folder) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    words\ *) mapfile -t COMPREPLY < <(compgen -W "${kind#words }" -- "$cur") ;;
  esac
}

_edhost() {
  local cur=${COMP_WORDS[COMP_CWORD]} words=() word i value=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((${#words[@]})) && [[ $word == [=:] || ${COMP_WORDS[i - 1]} == [=:] ]]; then
      words[-1]+=$word
    else
      words+=("$word")
    fi
  done
  # The value of --option=, the cursor right after the "=".
  if ((${#words[@]})) && [[ $cur == = || ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
    [[ $cur == = ]] && cur=
    value=${words[-1]%=}
  fi
  local path=edhost taking= count=0
  for word in "${words[@]}"; do
    if [[ -n $taking ]]; then
      taking=
    elif [[ $word == -* ]]; then
      [[ $word != *=* && -n ${_edhost_values["$path/$word"]+set} ]] && taking=$word
    elif ((count == 0)) && [[ " ${_edhost_commands[$path]} " == *" $word "* ]]; then
      path+=" $word"
    else
      ((count++))
    fi
  done
  [[ -z $value ]] && value=$taking
  COMPREPLY=()
  if [[ -n $value ]]; then
    _edhost_reply "${_edhost_values["$path/$value"]-}" "$cur"
  elif [[ $cur == -* ]]; then
    _edhost_reply "words ${_edhost_options[$path]}" "$cur"
  else
    _edhost_reply "${_edhost_values["$path/#$count"]-${_edhost_values["$path/#*"]-}}" "$cur"
    if ((count == 0)); then
      mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "${_edhost_commands[$path]}" -- "$cur")
    fi
  fi
}
complete -F _edhost edhost
)";

}  // namespace

std::string bashCompletion(const CLI::App& app) {
  std::ostringstream out;
  out << "# bash completion for edhost, written by `edhost completion bash`.\n"
      << "# Each command path lists its subcommands and options; each value what completes it.\n"
      << "declare -gA _edhost_commands=() _edhost_options=() _edhost_values=()\n"
      << "_edhost_tables() {\n";
  describe(out, app, app.get_name());
  out << "}\n_edhost_tables\nunset -f _edhost_tables\n" << kCompletionFunction;
  return out.str();
}

void addCompletionCommand(CommandLine& line) {
  auto* command = line.app.add_subcommand(
      "completion", "print the shell completion script (bash: source it, or install it)");
  auto shell = std::make_shared<std::string>();
  command->add_option("SHELL", *shell, "the shell: bash")
      ->required()
      ->check(CLI::IsMember({"bash"}));
  // The shell's storage lives as long as the callback.
  command->callback([&line, shell] {
    std::cout << bashCompletion(line.app);
    // Answered while the line is parsed, as --help is: no module is loaded.
    throw CLI::Success();
  });
}

}  // namespace edhost
