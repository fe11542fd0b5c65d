// edhost's command line: the families that group commands, and the one way a
// command says what it runs.
#include "tools/edhost/cli/CommandLine.h"

#include <stdexcept>

namespace edhost {
namespace {

// Groups commands under shared parents and defers their work until parsing is over. Families look
// up their parent by name here, and a chosen command's callback only stores its action in
// line.run, which later receives the Driver.
struct Family {
  const char* name;
  const char* description;
};
constexpr Family kFamilies[] = {
    {"port", "port settings texts"},
    {"node", "node settings texts"},
    {"tags", "tag lists: files of address texts"},
};

}  // namespace

CLI::App* family(CommandLine& line, const std::string& name) {
  for (CLI::App* found :
       line.app.get_subcommands([&](CLI::App* app) { return app->get_name() == name; })) {
    return found;
  }
  // Only names in kFamilies can be made; any other name reaches the throw below.
  for (const Family& entry : kFamilies) {
    if (name != entry.name) continue;
    CLI::App* made = line.app.add_subcommand(entry.name, entry.description);
    made->require_subcommand(1);
    return made;
  }
  throw std::logic_error("no command family " + name);
}

void onRun(CommandLine& line, CLI::App* command,
           std::function<int(Driver&, const Output&)> action) {
  command->callback([&line, action = std::move(action)] {
    // line.output() is called when the action runs, so it sees the final --json value.
    line.run = [&line, action](Driver& driver) { return action(driver, line.output()); };
  });
}

}  // namespace edhost
