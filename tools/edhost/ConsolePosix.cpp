// The console on POSIX: the arguments are bytes as given, the terminal's own UTF-8.
#include "tools/edhost/Console.h"

namespace edhost {

std::vector<std::string> setUpConsole(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace edhost
