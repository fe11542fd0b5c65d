// edhost's command line: each command family adds its commands, their options
// and the action each one runs once the whole line is parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <string>

#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"

namespace edhost {

struct CommandLine {
  CLI::App app{"Loads a driver module as the editor does and puts the editor's questions to it.",
               "edhost"};
  std::string modulePath;
  bool json = false;
  bool quiet = false;
  // The chosen command, set by its callback.
  std::function<int(Driver&)> run;

  Output output() const { return Output{std::cout, std::cerr, json, quiet}; }
};

// The command that groups others (port, node, tags), made by whichever family asks first.
CLI::App* family(CommandLine& line, const std::string& name);
// What a command runs once the whole line is parsed and it is the one given.
void onRun(CommandLine& line, CLI::App* command, std::function<int(Driver&, const Output&)> action);

// Each family registers its commands, their options and actions; the help
// lists them in this order. A new family is one function in its file and one
// row here.
void addTourCommands(CommandLine& line);  // tour, info
void addAddressCommands(CommandLine& line);
void addMapCommand(CommandLine& line);
void addSettingsCommands(CommandLine& line);  // port and node: default, check, summary, explain
void addTagsCommands(CommandLine& line);      // tags check, tags read
void addConvertCommand(CommandLine& line);
void addLinkCommands(CommandLine& line);  // read, write, identify, scan, port open
void addServeCommand(CommandLine& line);  // serve: simulated slaves
void addCompletionCommand(CommandLine& line);

inline constexpr void (*kCommandFamilies[])(CommandLine&) = {
    addTourCommands,   addAddressCommands, addMapCommand,   addSettingsCommands,  addTagsCommands,
    addConvertCommand, addLinkCommands,    addServeCommand, addCompletionCommand,
};

}  // namespace edhost
