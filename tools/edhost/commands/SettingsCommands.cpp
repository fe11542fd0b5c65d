// The settings family: port and node settings texts. default prints the
// driver's text, check says which line is faulty and why, summary gives a
// node's summary line, explain what each line does on the link.
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/edhost/Items.h"
#include "tools/edhost/LinkRun.h"
#include "tools/edhost/LinkSettings.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"

namespace edhost {
namespace {

using nlohmann::json;

// The byte-order mark an editor put at the start of a file: skipped, and said once under --strict.
String16 settingsInput(const Output& output, const SettingsOptions& options,
                       const std::string& path) {
  const InputText input = readInputText(path);
  // The note goes to the same stream as the results, so it is held back under JSON, where an extra
  // line would spoil the document, and under quiet output.
  if (input.hadByteOrderMark && options.strict && !output.json && !output.quiet) {
    output.out << "note: " << inputName(path) << " starts with a UTF-8 byte-order mark, skipped\n";
  }
  return settingsText(input.text, options.raw, inputName(path));
}

// Raw text goes out exactly as it stands, with no line end added. Otherwise the text is split and
// each line gets its own '\n', the last one included, so a terminal prompt starts on a fresh line.
void writeText(const Output& output, const String16& text, bool raw) {
  if (raw) {
    output.out << toUtf8(text);
    return;
  }
  for (const String16& line : settingsLines(text)) output.out << toUtf8(line) << '\n';
}

// A refusal returns before anything is written as a result, so a caller that redirects the output
// never takes half a text for a default. JSON carries the text both whole and split into lines,
// and returns before writeText, so the raw switch there plays no part in it.
int settingsDefault(Driver& driver, const Output& output, const SettingsOptions& options) {
  String16 text;
  const uint32_t result = defaultSettingsText(driver, options, text);
  if (result != ED_RESULT_OK) {
    reportRefusal(output, std::string("default ") + settingsKindName(options.kind) + " settings",
                  result, settingsContext(options.kind));
    return kExitRefused;
  }
  if (output.json) {
    std::vector<std::string> lines;
    for (const String16& line : settingsLines(text)) lines.push_back(toUtf8(line));
    output.out << json{{"result", 0}, {"text", toUtf8(text)}, {"lines", lines}}.dump(2) << '\n';
    return kExitOk;
  }
  writeText(output, text, options.raw);
  return kExitOk;
}

// Has the same signature as nodeSummary, path included, so that both can stand in the command
// tables below. The exit code is whatever checkSettingsText returns.
int settingsCheck(Driver& driver, const Output& output, const SettingsOptions& options,
                  const std::string& path) {
  const String16 text = settingsInput(output, options, path);
  return checkSettingsText(driver, output, options, text);
}

int nodeSummary(Driver& driver, const Output& output, const SettingsOptions& options,
                const std::string& path) {
  const String16 text = settingsInput(output, options, path);
  // The text is checked before it is summed up, and a faulty one is handed to checkSettingsText,
  // so summary reports it just as check does, with the same exit code. Warnings count only under
  // --strict: without it, a text that has warnings but no fault goes on to its summary and the
  // warnings stay unsaid.
  if (!settingsFault(driver, options, text).empty() ||
      (options.strict && !settingsWarnings(driver, options, text).empty())) {
    return checkSettingsText(driver, output, options, text);
  }
  std::string summary;
  // The driver can still refuse here after the check has passed, so this result is tested on its
  // own and `summary` is printed only when it is ED_RESULT_OK.
  const uint32_t result = summarizeNode(driver, text, summary);
  if (result != ED_RESULT_OK) {
    reportRefusal(output, "node summary", result, CodeContext::kNode);
    return kExitRefused;
  }
  if (output.json) {
    output.out << json{{"result", 0}, {"summary", summary}}.dump(2) << '\n';
  } else {
    output.out << summary << '\n';
  }
  return kExitOk;
}

int explainCommand(Driver& driver, const Output& output, SettingsKind kind, uint16_t model,
                   const std::string& path) {
  return guarded(output, [&] {
    // FILE left out arrives as an empty path and is passed on as "-", the usual name for standard
    // input.
    const String16 text =
        acceptedText(driver, settingsOptions(kind, model, false), path.empty() ? "-" : path);
    // Both kinds give the same list of line and meaning pairs, so the JSON and the table below
    // need not know which kind was asked for.
    const std::vector<Explained> lines =
        kind == SettingsKind::kPort ? explainPort(text) : explainNode(text);
    if (output.json) {
      json answer = json::array();
      for (const Explained& line : lines)
        answer.push_back({{"line", line.line}, {"meaning", line.meaning}});
      output.out << answer.dump(2) << '\n';
      return kExitOk;
    }
    // Two passes: the first finds the longest line, the second pads to it. With lines of 5 and 9
    // characters the width is 9, the padding 6 and 2, and both meanings start after 11 characters.
    // As width is the maximum, the subtraction cannot wrap below zero.
    std::size_t width = 0;
    for (const Explained& line : lines) width = std::max(width, line.line.size());
    for (const Explained& line : lines) {
      output.out << line.line << std::string(width - line.line.size() + 2, ' ') << line.meaning
                 << '\n';
    }
    return kExitOk;
  });
}

// ---- the command line -------------------------------------------------------

// One settings command of the port or node family.
struct SettingsCommand {
  const char* name;
  const char* description;
  // Decides whether FILE and --strict are offered. When false, the action is still handed a path,
  // an empty one.
  bool readsFile;
  // A plain function pointer, so that the tables can be constexpr; every action must therefore
  // take the path, even one that reads no file.
  int (*action)(Driver&, const Output&, const SettingsOptions&, const std::string&);
};

// Fits settingsDefault, which takes no path, to the signature the table asks for.
int settingsDefaultCommand(Driver& driver, const Output& output, const SettingsOptions& options,
                           const std::string&) {
  return settingsDefault(driver, output, options);
}

constexpr SettingsCommand kPortCommands[] = {
    {"default", "print the default port settings text", false, settingsDefaultCommand},
    {"check", "check a port settings text", true, settingsCheck},
};
constexpr SettingsCommand kNodeCommands[] = {
    {"default", "print the default node settings text", false, settingsDefaultCommand},
    {"check", "check a node settings text", true, settingsCheck},
    {"summary", "the summary line of a node settings text", true, nodeSummary},
};

// Taking the table by reference to an array lets N be deduced, so a row added to a table becomes a
// command with no count to keep in step.
template <std::size_t N>
void addSettingsFamily(CommandLine& line, SettingsKind kind, const char* name,
                       const SettingsCommand (&commands)[N]) {
  CLI::App* settings = family(line, name);
  for (const SettingsCommand& entry : commands) {
    // Made anew for each command and held by shared_ptr: the parser fills them after this function
    // has returned, and the callback's copies keep them alive until the action has run. Locals
    // bound by reference would be gone by then.
    auto options = std::make_shared<SettingsOptions>();
    auto file = std::make_shared<std::string>();
    // No option sets the kind; it comes from the family, and the actions choose their wording and
    // checks by it.
    options->kind = kind;
    auto* command = settings->add_subcommand(entry.name, entry.description);
    if (entry.readsFile) {
      command->add_option("FILE", *file, "settings text file; standard input if absent");
      command->add_flag("--strict", options->strict,
                        "refuse what the driver lets pass: values that are not plain numbers, "
                        "unknown or repeated keys");
    }
    command->add_flag("--raw", options->raw,
                      "take and give the text as it is (CR LF lines, no final line end)");
    if (kind == SettingsKind::kNode) addModelOption(command, options->model);
    // Parsing only stores what to run; the driver comes in later, when line.run is called. The
    // action is copied out of `entry`, while `line` is held by reference and must outlive the run.
    command->callback([&line, options, file, action = entry.action] {
      line.run = [&line, options, file, action](Driver& d) {
        return action(d, line.output(), *options, *file);
      };
    });
  }
}

// Stands apart from the tables because explainCommand takes a kind and a model instead of
// SettingsOptions, and offers neither --strict nor --raw.
void addExplain(CommandLine& line, SettingsKind kind) {
  auto file = std::make_shared<std::string>();
  // Stays 0 for a port text, since --model is added for nodes only.
  auto model = std::make_shared<uint16_t>(0);
  const bool port = kind == SettingsKind::kPort;
  auto* command =
      family(line, port ? "port" : "node")
          ->add_subcommand("explain",
                           port ? "what each line of a port settings text does on the link"
                                : "what each line of a node settings text does on the link");
  command->add_option("FILE", *file, "settings text file; standard input if absent");
  if (!port) addModelOption(command, *model);
  onRun(line, command, [file, model, kind](Driver& d, const Output& output) {
    return explainCommand(d, output, kind, *model, *file);
  });
}

}  // namespace

void addSettingsCommands(CommandLine& line) {
  addSettingsFamily(line, SettingsKind::kPort, "port", kPortCommands);
  addSettingsFamily(line, SettingsKind::kNode, "node", kNodeCommands);
  addExplain(line, SettingsKind::kPort);
  addExplain(line, SettingsKind::kNode);
}

}  // namespace edhost
