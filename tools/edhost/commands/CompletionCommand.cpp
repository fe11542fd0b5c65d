// The bash and zsh completion scripts, written from the command tree at run
// time: each command's subcommands and options, and for each value what may
// go there (file names, a folder, areas, the members of a fixed set). Both
// shells read the same tables; each has its own function that walks them.
#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "tools/edhost/Items.h"
#include "tools/edhost/commands/Completion.h"
#include "tools/edhost/serve/Faults.h"

namespace edhost {
namespace {

// Values that name a file or a folder, by the option's or argument's name.
constexpr const char* kFileValues[] = {"FILE",    "OLD_PROJECT", "--module",    "--tags",
                                       "--port",  "--node",      "--addresses", "--device",
                                       "--store", "--csv",       "--trace"};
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

// serve's --fault KIND=...: the kinds of serve's own list, each with its "=".
std::string faultWords() {
  std::string words = "words";
  for (std::size_t kind = 0; kind < serve::kFaultKinds; ++kind) {
    words += std::string(" ") + serve::faultName(static_cast<serve::Fault>(kind)) + "=";
  }
  return words;
}

// What completes a value: "file", "folder", "file=file" (a file, or two
// joined by "="), "words W..." (a word ending in "=" takes more after it)
// or "" for nothing.
std::string valueKind(const CLI::Option& option) {
  const std::string name = option.get_positional() ? option.get_name(true) : option.get_name();
  if (named(name, kFileValues)) return "file";
  if (named(name, kFolderValues)) return "folder";
  if (name == "NODE[=TAGS]") return "file=file";
  if (name == "--fault") return faultWords();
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

// Where the tables are written, and for which shell.
struct Tables {
  std::ostream& out;
  bool zsh;
};

// One entry of the tables, keyed by the command's path ("edhost map") and,
// for a value, the option or the argument's position ("edhost map/#0"). zsh
// would keep a subscript's quotes in the key: it is given key and value as a pair.
void entry(const Tables& tables, const std::string& table, const std::string& key,
           const std::string& value) {
  if (tables.zsh) {
    tables.out << "  " << table << "+=(" << quoted(key) << " " << quoted(value) << ")\n";
  } else {
    tables.out << "  " << table << "[" << quoted(key) << "]=" << quoted(value) << "\n";
  }
}

void describe(const Tables& out, const CLI::App& command, const std::string& path) {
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

// Both functions read the words before the cursor as edhost does: command
// words make the path, an option that takes a value takes the next word, the
// rest are arguments. After an "=", the word is an option's value
// (--unit=word) or the second half of a pair (NODE=TAGS, KIND=PERCENT).

// bash splits words at "=" and ":"; they are joined again first.
constexpr const char* kBashFunctions = R"(
_edhost_reply() {
  local kind=$1 cur=$2
  case $kind in
    file | file=file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    folder) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    words\ *)
      mapfile -t COMPREPLY < <(compgen -W "${kind#words }" -- "$cur")
      [[ " ${COMPREPLY[*]} " == *"= "* ]] && compopt -o nospace 2>/dev/null ;;
  esac
}

_edhost() {
  local cur=${COMP_WORDS[COMP_CWORD]} words=() word i value= pair=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((${#words[@]})) && [[ $word == [=:] || ${COMP_WORDS[i - 1]} == [=:] ]]; then
      words[-1]+=$word
    else
      words+=("$word")
    fi
  done
  if ((${#words[@]})) && [[ $cur == = || ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
    [[ $cur == = ]] && cur=
    value=${words[-1]%=}
    if [[ $value != -* ]]; then
      pair=$value value=
      unset 'words[-1]'
    fi
  fi
  local path=edhost taking= count=0 kind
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
  if [[ -n $value ]]; then
    kind=${_edhost_values["$path/$value"]-}
  elif [[ $cur == -* && -z $pair ]]; then
    kind="words ${_edhost_options[$path]}"
  else
    kind=${_edhost_values["$path/#$count"]-${_edhost_values["$path/#*"]-}}
  fi
  # The second half of a pair is a file in a pair of files, nothing else.
  if [[ -n $pair ]]; then
    [[ $kind == file=file ]] && kind=file || kind=
  fi
  COMPREPLY=()
  _edhost_reply "$kind" "$cur"
  if [[ -z $value && -z $pair && $cur != -* ]] && ((count == 0)); then
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "${_edhost_commands[$path]}" -- "$cur")
  fi
}
complete -F _edhost edhost
)";

// zsh keeps "--unit=d" one word; what precedes its "=" is set aside with
// compset. `path` is zsh's own, hence `command_path`.
constexpr const char* kZshFunctions = R"(
_edhost_reply() {
  local -a choices=(${=${1#words }})
  case $1 in
    file | file=file) _files ;;
    folder) _files -/ ;;
    words\ *)
      compadd -- ${choices:#*=}
      compadd -S '' -- ${(M)choices:#*=} ;;
  esac
}

_edhost() {
  local cur=${words[CURRENT]} command_path=edhost word value= pair= taking= kind
  local -i count=0
  if [[ $cur == *=* ]]; then
    if [[ $cur == -* ]]; then value=${cur%%=*}; else pair=${cur%=*}; fi
    compset -P '*='
  fi
  for word in "${(@)words[2,CURRENT-1]}"; do
    if [[ -n $taking ]]; then
      taking=
    elif [[ $word == -* ]]; then
      [[ $word != *=* && -n ${_edhost_values[$command_path/$word]+set} ]] && taking=$word
    elif ((count == 0)) && [[ " ${_edhost_commands[$command_path]} " == *" $word "* ]]; then
      command_path+=" $word"
    else
      count+=1
    fi
  done
  [[ -z $value ]] && value=$taking
  if [[ -n $value ]]; then
    kind=${_edhost_values[$command_path/$value]-}
  elif [[ $cur == -* ]]; then
    kind="words ${_edhost_options[$command_path]}"
  else
    kind=${_edhost_values[$command_path/#$count]-${_edhost_values[$command_path/#*]-}}
  fi
  if [[ -n $pair ]]; then
    [[ $kind == file=file ]] && kind=file || kind=
  fi
  _edhost_reply "$kind"
  if [[ -z $value && -z $pair && $cur != -* ]] && ((count == 0)); then
    compadd -- ${=_edhost_commands[$command_path]}
  fi
}

# Loaded from the fpath, the file is _edhost's body; sourced, it registers it.
if [[ ${funcstack[1]-} == _edhost ]]; then
  _edhost "$@"
else
  compdef _edhost edhost
fi
)";

// The script of a shell: its first lines, the tables, its functions.
std::string completionScript(const CLI::App& app, const std::string& shell) {
  const bool zsh = shell == "zsh";
  std::ostringstream out;
  out << (zsh ? "#compdef edhost\n" : "") << "# " << shell
      << " completion for edhost, written by `edhost completion " << shell << "`.\n"
      << "# Each command path lists its subcommands and options; each value what completes it.\n"
      << (zsh ? "typeset" : "declare")
      << " -gA _edhost_commands=() _edhost_options=() _edhost_values=()\n"
      << "_edhost_tables() {\n";
  describe({out, zsh}, app, app.get_name());
  out << "}\n_edhost_tables\n"
      << (zsh ? "unfunction _edhost_tables\n" : "unset -f _edhost_tables\n")
      << (zsh ? kZshFunctions : kBashFunctions);
  return out.str();
}

}  // namespace

std::string bashCompletion(const CLI::App& app) { return completionScript(app, "bash"); }

std::string zshCompletion(const CLI::App& app) { return completionScript(app, "zsh"); }

void addCompletionCommand(CommandLine& line) {
  auto* command = line.app.add_subcommand(
      "completion", "print the shell completion script (bash or zsh: source it, or install it)");
  auto shell = std::make_shared<std::string>();
  command->add_option("SHELL", *shell, "the shell: bash or zsh")
      ->required()
      ->check(CLI::IsMember({"bash", "zsh"}));
  // The shell's storage lives as long as the callback.
  command->callback([&line, shell] {
    std::cout << (*shell == "zsh" ? zshCompletion(line.app) : bashCompletion(line.app));
    // Answered while the line is parsed, as --help is: no module is loaded.
    throw CLI::Success();
  });
}

}  // namespace edhost
