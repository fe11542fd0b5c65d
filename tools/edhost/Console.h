// The console as edhost uses it on every platform: arguments and output in
// UTF-8, lines ending in LF, standard input read byte for byte.
#pragma once

#include <string>
#include <vector>

namespace edhost {

// Sets up the console and returns the program's arguments in UTF-8, the
// program's name first. On Windows they are read as UTF-16 and converted;
// InputError names one that is not valid UTF-16.
std::vector<std::string> setUpConsole(int argc, char** argv);

}  // namespace edhost
