// The console on Windows: the code page UTF-8 while edhost runs (the user's
// own put back at exit), the arguments from the UTF-16 command line, and the
// standard streams in binary mode, so that a line ends in LF as on Linux and
// a settings text is read exactly as it is.
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "tools/WideText.h"
#include "tools/edhost/Console.h"
#include "tools/edhost/Report.h"

namespace edhost {
namespace {

UINT foundInputPage = 0;
UINT foundOutputPage = 0;

extern "C" void restoreCodePages() {
  if (foundInputPage != 0) ::SetConsoleCP(foundInputPage);
  if (foundOutputPage != 0) ::SetConsoleOutputCP(foundOutputPage);
}

void useUtf8CodePages() {
  // Zero where there is no console (output to a file or a pipe): nothing to change.
  foundInputPage = ::GetConsoleCP();
  foundOutputPage = ::GetConsoleOutputCP();
  if (foundInputPage == 0 && foundOutputPage == 0) return;
  std::atexit(restoreCodePages);
  ::SetConsoleCP(CP_UTF8);
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

std::vector<std::string> setUpConsole(int, char**) {
  useUtf8CodePages();
  for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);

  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr)
    throw InputError("cannot read the command line: " + wide_text::systemMessage(::GetLastError()));
  std::vector<std::string> arguments(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!wide_text::toUtf8(wide[i], arguments[i])) {
      ::LocalFree(wide);
      throw InputError("argument " + std::to_string(i) +
                       " is not valid UTF-16: it holds a lone surrogate");
    }
  }
  ::LocalFree(wide);
  return arguments;
}

// The table is drawn with the terminal's escapes, which edhost does not ask of a Windows
// console; a poll there prints its rounds as lines.
std::string redrawFault() { return "the Windows console cannot redraw the table in place"; }

ConsoleSize consoleSize() { return {}; }

bool isStandardOutput(const std::string&) { return false; }

}  // namespace edhost
