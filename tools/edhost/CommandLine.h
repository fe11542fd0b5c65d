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
  // The chosen command, set by its callback.
  std::function<int(Driver&)> run;

  Output output() const { return Output{std::cout, std::cerr, json}; }
};

// The command that groups others (port, node, tags), made by whichever family asks first.
CLI::App* family(CommandLine& line, const std::string& name);
// What a command runs once the whole line is parsed and it is the one given.
void onRun(CommandLine& line, CLI::App* command, std::function<int(Driver&, const Output&)> action);

void addTourCommand(CommandLine& line);
void addInfoCommand(CommandLine& line);
void addAddressCommands(CommandLine& line);
void addMapCommand(CommandLine& line);
void addSettingsCommands(CommandLine& line);
void addTagsCommands(CommandLine& line);
void addConvertCommand(CommandLine& line);
// read, write, tags read, port open, port and node explain.
void addLinkCommands(CommandLine& line);

}  // namespace edhost
