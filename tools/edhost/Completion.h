// Shell completion made from edhost's own command line, so that it names
// exactly the commands and options edhost has.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tools/edhost/CommandLine.h"

namespace edhost {

// `edhost completion bash`: prints the script; it needs no module.
void addCompletionCommand(CommandLine& line);

// The bash completion script of every command and option under `app`.
std::string bashCompletion(const CLI::App& app);

}  // namespace edhost
