// The commands of edhost as the command line names them: options, their
// ranges and the command each one runs.
#include "tools/edhost/CommandLine.h"

#include <memory>

#include "tools/edhost/Commands.h"
#include "tools/edhost/Options.h"
#include "tools/edhost/Text.h"

namespace edhost {
namespace {

// Address commands share one set of options: their storage lives as long as the callbacks.
using SharedAddress = std::shared_ptr<AddressOptions>;

// Pattern of the commands below: the options write into shared storage while the line is parsed,
// the callback then stores the work in line.run, and the work starts when run is called with a
// driver. The callback holds line by reference, so line must outlive it.
void addParse(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  // The option keeps only a reference to this vector. The shared pointer captured by the callback
  // keeps it alive after this function returns.
  auto texts = std::make_shared<std::vector<std::string>>();
  auto* command = address->add_subcommand("parse", "read address texts as device items");
  command->add_option("TEXT", *texts, "address texts")->required();
  command->add_flag("--bit", options->bit, "the texts name single bits");
  addModelOption(command, options->model);
  command->callback([&line, options, texts] {
    // The shared pointers are copied again, so run owns its arguments by itself. line.output() is
    // called inside run, after parsing, and therefore sees the final value of json.
    line.run = [&line, options, texts](Driver& d) {
      return addressParse(d, line.output(), *options, *texts);
    };
  });
}

// The item stays plain text here; addressFormat receives it unparsed, together with the shared
// options.
void addFormat(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  auto item = std::make_shared<std::string>();
  auto* command = address->add_subcommand("format", "write a device item as address text");
  command->add_option("ITEM", *item, "16 hex digits (the stored bytes) or AREA:ADDRESS[.BIT]")
      ->required();
  command->add_flag("--bit", options->bit, "write the item as a bit address");
  addModelOption(command, options->model);
  command->callback([&line, options, item] {
    line.run = [&line, options, item](Driver& d) {
      return addressFormat(d, line.output(), *options, *item);
    };
  });
}

// Called once for each of the two commands. Each call makes its own area storage, while the
// options object is the shared one. There is no --bit flag, so bit keeps its default of false for
// both.
void addFirstLast(CommandLine& line, CLI::App* address, const SharedAddress& options, bool last) {
  auto area = std::make_shared<std::string>();
  auto* command = address->add_subcommand(
      last ? "last" : "first",
      last ? "the last address of an area for a unit" : "the first address of an area for a unit");
  addAreaArgument(command, *area);
  addUnitOption(command, options->unit, "access unit; the area's own unit when absent");
  addModelOption(command, options->model);
  // last is captured by value, since the parameter is gone by the time the callback runs.
  command->callback([&line, options, area, last] {
    line.run = [&line, options, area, last](Driver& d) {
      return addressFirstLast(d, line.output(), *options, last, *area);
    };
  });
}

void addStep(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  auto text = std::make_shared<std::string>();
  // The 0 is only a starting value: OFFSET is required, so a parsed command line replaces it.
  auto offset = std::make_shared<int32_t>(0);
  auto* command = address->add_subcommand("step", "an address moved by an offset in a unit");
  command->add_option("TEXT", *text, "address text")->required();
  addNumber(command, "OFFSET", *offset, "number of units, negative to step back")->required();
  command->add_flag("--bit", options->bit, "read the text as a bit address");
  addUnitOption(command, options->unit, "access unit; the area's own unit when absent");
  addModelOption(command, options->model);
  command->callback([&line, options, text, offset] {
    line.run = [&line, options, text, offset](Driver& d) {
      return addressStep(d, line.output(), *options, *text, *offset);
    };
  });
}

void addDistance(CommandLine& line, CLI::App* address, const SharedAddress& options) {
  // Both texts sit in one allocation, so a single shared pointer keeps the two option targets
  // alive. Their order matters, as the result is the first minus the second.
  auto texts = std::make_shared<std::pair<std::string, std::string>>();
  auto* command = address->add_subcommand("distance", "TEXT1 minus TEXT2 counted in a unit");
  command->add_option("TEXT1", texts->first, "address text")->required();
  command->add_option("TEXT2", texts->second, "address text")->required();
  command->add_flag("--bit", options->bit, "read the texts as bit addresses");
  addUnitOption(command, options->unit, "access unit; the area's own unit when absent");
  addModelOption(command, options->model);
  command->callback([&line, options, texts] {
    line.run = [&line, options, texts](Driver& d) {
      return addressDistance(d, line.output(), *options, texts->first, texts->second);
    };
  });
}

// One settings command of the port or node family.
struct SettingsCommand {
  // The strings must outlive the table; the rows below use literals.
  const char* name;
  const char* description;
  // Decides whether FILE and --strict are offered. Without them the action gets an empty path and
  // strict stays false.
  bool readsFile;
  // One signature for all actions, so that the table can hold them; an action that needs no path
  // is wrapped, as settingsDefaultCommand does.
  int (*action)(Driver&, const Output&, const SettingsOptions&, const std::string&);
};

// Drops the path, which settingsDefault does not take, to fit the signature of
// SettingsCommand::action.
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

// N is deduced from the table, so a new row becomes a new command without a count to keep in step.
template <std::size_t N>
void addSettingsFamily(CommandLine& line, SettingsKind kind, const char* name,
                       const SettingsCommand (&commands)[N]) {
  CLI::App* settings = family(line, name);
  for (const SettingsCommand& entry : commands) {
    // Made anew for each row, unlike the shared address options: the commands of a family differ
    // in the flags they offer, and each keeps its own values.
    auto options = std::make_shared<SettingsOptions>();
    auto file = std::make_shared<std::string>();
    // Set here and not by an option: the family name the user types, port or node, is what chooses
    // the kind.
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
    // Port commands have no model option, so their model stays 0.
    if (kind == SettingsKind::kNode) addModelOption(command, options->model);
    // The function pointer is copied out of the row, so the callback does not refer to the loop
    // variable when it runs later.
    command->callback([&line, options, file, action = entry.action] {
      line.run = [&line, options, file, action](Driver& d) {
        return action(d, line.output(), *options, *file);
      };
    });
  }
}

struct Family {
  const char* name;
  const char* description;
};
// The families that family() can make. A name must be listed here before a command can ask for it.
constexpr Family kFamilies[] = {
    {"port", "port settings texts"},
    {"node", "node settings texts"},
    {"tags", "tag lists: files of address texts"},
};

}  // namespace

CLI::App* family(CommandLine& line, const std::string& name) {
  // With a filter, get_subcommands searches the commands defined so far, not those found on the
  // command line. This lets two callers add to the same family without defining it twice, and the
  // order in which they ask does not matter.
  for (CLI::App* found :
       line.app.get_subcommands([&](CLI::App* app) { return app->get_name() == name; })) {
    return found;
  }
  for (const Family& entry : kFamilies) {
    if (name != entry.name) continue;
    CLI::App* made = line.app.add_subcommand(entry.name, entry.description);
    // Exactly one subcommand must follow, so the family name alone is a usage error.
    made->require_subcommand(1);
    return made;
  }
  // A mistake in the program and not in the user's input, hence logic_error instead of InputError.
  throw std::logic_error("no command family " + name);
}

// The same two stages for a caller that brings its own action. Whatever the action captures must
// stay valid until run is called.
void onRun(CommandLine& line, CLI::App* command,
           std::function<int(Driver&, const Output&)> action) {
  command->callback([&line, action = std::move(action)] {
    // The action is copied and not moved on, so the callback still holds it if it is called again.
    line.run = [&line, action](Driver& driver) { return action(driver, line.output()); };
  });
}

void addTourCommand(CommandLine& line) {
  auto* command = line.app.add_subcommand("tour", "walk every capability on built-in examples");
  // The tour takes a plain stream, so the json setting and the error stream of line.output() do
  // not reach it.
  command->callback([&line] { line.run = [](Driver& d) { return tour(d, std::cout); }; });
}

void addInfoCommand(CommandLine& line) {
  auto* command = line.app.add_subcommand("info", "identity entries and versions");
  command->callback([&line] { line.run = [&line](Driver& d) { return info(d, line.output()); }; });
}

void addAddressCommands(CommandLine& line) {
  auto* address = line.app.add_subcommand("address", "address texts and device items");
  // With exactly one subcommand allowed, the six commands can write to one AddressOptions without
  // mixing their values.
  address->require_subcommand(1);
  const auto options = std::make_shared<AddressOptions>();
  addParse(line, address, options);
  addFormat(line, address, options);
  addFirstLast(line, address, options, false);
  addFirstLast(line, address, options, true);
  addStep(line, address, options);
  addDistance(line, address, options);
}

void addMapCommand(CommandLine& line) {
  auto options = std::make_shared<MapOptions>();
  auto area = std::make_shared<std::string>();
  auto* command = line.app.add_subcommand("map", "the device map of an area");
  addAreaArgument(command, *area);
  addUnitOption(command, options->address.unit, "access unit; the area's own unit when absent");
  // The field is a uint8_t, which is where the limit of 255 comes from; 0 is also its default, so
  // leaving the option out and giving 0 mean the same.
  addNumber(command, "--columns", options->columns,
            "columns a row, up to 255; 0: the driver's default");
  // Stored as an optional, so that an absent option can be told from a text that was given. The
  // text is passed on as it stands.
  command->add_option("--rows", options->rows, "rows A-B, counted from 0 (default: the first 16)");
  addModelOption(command, options->address.model);
  command->add_option("--tags", options->tags, "a tag list to lay over the map");
  addTagListOptions(command, options->list);
  command->callback([&line, options, area] {
    line.run = [&line, options, area](Driver& d) {
      return deviceMap(d, line.output(), *options, *area);
    };
  });
}

void addSettingsCommands(CommandLine& line) {
  addSettingsFamily(line, SettingsKind::kPort, "port", kPortCommands);
  addSettingsFamily(line, SettingsKind::kNode, "node", kNodeCommands);
}

void addTagsCommands(CommandLine& line) {
  // Asks for the family instead of adding it directly, because other commands may join the same
  // group.
  CLI::App* tags = family(line, "tags");
  auto options = std::make_shared<TagsOptions>();
  auto file = std::make_shared<std::string>();
  auto* command = tags->add_subcommand("check", "check every address text of a tag list");
  command->add_option("FILE", *file, "one address text a line, or a CSV file")->required();
  addTagListOptions(command, options->list);
  command->add_flag("--bit", options->address.bit, "the texts name single bits");
  addModelOption(command, options->address.model);
  command->callback([&line, options, file] {
    line.run = [&line, options, file](Driver& d) {
      return tagsCheck(d, line.output(), *options, *file);
    };
  });
}

void addConvertCommand(CommandLine& line) {
  auto options = std::make_shared<ConvertOptions>();
  auto file = std::make_shared<std::string>();
  auto* command = line.app.add_subcommand("convert", "carry over an old project");
  command->add_option("OLD_PROJECT", *file, "old project file")->required();
  command->add_option("--addresses", options->addresses, "file of old address texts, one a line");
  command->add_option(
      "--out", options->out,
      "folder to write port.txt, node0.txt ... and addresses.csv into, all or none");
  // The bounds keep -1 out of the user's reach, so in ConvertOptions it can stand for "not given".
  // convertProject then chooses the mode from the old project's model.
  addNumber(command, "--convert-mode", options->convertMode,
            "convert mode (0 to 65535); default 1 for a node-numbered (model 227) project, else 0",
            0, UINT16_MAX);
  command->callback([&line, options, file] {
    line.run = [&line, options, file](Driver& d) {
      return convert(d, line.output(), *options, *file);
    };
  });
}

}  // namespace edhost
