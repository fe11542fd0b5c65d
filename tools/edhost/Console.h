// The console as edhost uses it on every platform: arguments and output in
// UTF-8, lines ending in LF, standard input read byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace edhost {

// Sets up the console and returns the program's arguments in UTF-8, the
// program's name first. On Windows they are read as UTF-16 and converted;
// InputError names one that is not valid UTF-16.
std::vector<std::string> setUpConsole(int argc, char** argv);

// Why standard output cannot show a table redrawn in place; "" when it can.
std::string redrawFault();
// The size of the terminal standard output is, in columns and lines; 80 by 24 when unknown.
struct ConsoleSize {
  std::size_t columns = 80;
  std::size_t lines = 24;
};
ConsoleSize consoleSize();
// True when `path` names the file standard output writes to.
bool isStandardOutput(const std::string& path);

}  // namespace edhost
