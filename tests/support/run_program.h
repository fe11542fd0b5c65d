// Runs a program of ours as a user runs it: in a given folder, standard input
// from a file, standard output and error into files; the exit code returned,
// -1 when it could not be run. The one place that knows how each platform
// starts a process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include "tools/WideText.h"
#else
#include <cstdlib>
#include <fstream>
#endif

namespace test_support {

struct ProgramFiles {
  std::filesystem::path folder, in, out, err;
};

#if defined(_WIN32)

// One argument as CommandLineToArgvW reads it back: quoted, a quote escaped,
// and backslashes doubled only where a quote follows them.
inline std::wstring quotedArgument(const std::wstring& argument) {
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

inline HANDLE inheritedFile(const std::filesystem::path& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

inline int runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramFiles& files) {
  const std::wstring path = wide_text::fullPath(wide_text::toWide(program));
  std::wstring line = quotedArgument(path);
  for (const std::string& arg : args) line += L" " + quotedArgument(wide_text::toWide(arg));
  // Windows would cut a longer command line short, not refuse it.
  if (line.size() > 32767) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritedFile(files.in, false);
  startup.hStdOutput = inheritedFile(files.out, true);
  startup.hStdError = inheritedFile(files.err, true);
  PROCESS_INFORMATION process{};
  const std::wstring folder = files.folder.wstring();
  const bool started = ::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &startup, &process);
  DWORD exit = static_cast<DWORD>(-1);
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &exit);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  for (HANDLE file : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
  return started ? static_cast<int>(exit) : -1;
}

#else

inline std::string shellQuoted(const std::string& argument) {
  std::string text = "'";
  for (char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

inline int runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramFiles& files) {
  std::string command = "cd " + shellQuoted(files.folder.string()) + " && " + shellQuoted(program);
  for (const std::string& arg : args) command += " " + shellQuoted(arg);
  const std::filesystem::path status = files.folder / "exit.txt";
  command += " <" + shellQuoted(files.in.string()) + " >" + shellQuoted(files.out.string()) +
             " 2>" + shellQuoted(files.err.string()) + "; echo $? >" + shellQuoted(status.string());
  if (std::system(command.c_str()) != 0) return -1;
  int exit = -1;
  std::ifstream(status) >> exit;
  return exit;
}

#endif

}  // namespace test_support
