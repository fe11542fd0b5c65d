// The console on POSIX: the arguments are bytes as given, the terminal's own UTF-8.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "tools/edhost/Console.h"

namespace edhost {

// The range stops before the null pointer that ends argv, which must not become a string.
std::vector<std::string> setUpConsole(int argc, char** argv) { return {argv, argv + argc}; }

std::string redrawFault() {
  if (::isatty(STDOUT_FILENO) != 1) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  // The null test comes first because a string_view cannot be built from a null pointer.
  if (term == nullptr || std::string_view(term).empty() || std::string_view(term) == "dumb")
    return "the terminal (TERM=" + std::string(term == nullptr ? "" : term) +
           ") cannot move its cursor";
  return "";
}

ConsoleSize consoleSize() {
  ConsoleSize size;
  struct winsize window {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
    // A terminal may report 0 for a size it does not know; 0 columns by 50 lines gives 80 by 50.
    if (window.ws_col != 0) size.columns = window.ws_col;
    if (window.ws_row != 0) size.lines = window.ws_row;
  }
  return size;
}

bool isStandardOutput(const std::string& path) {
  struct stat file {};
  struct stat out {};
  // Device and inode identify the file itself, so links to it match too; a path that does not
  // exist gives false.
  return ::stat(path.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

}  // namespace edhost
