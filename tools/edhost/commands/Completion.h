// Shell completion made from edhost's own command line, so that it names
// exactly the commands and options edhost has.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tools/edhost/cli/CommandLine.h"

namespace edhost {

// The bash and the zsh completion script of every command and option under `app`.
std::string bashCompletion(const CLI::App& app);
std::string zshCompletion(const CLI::App& app);

}  // namespace edhost
