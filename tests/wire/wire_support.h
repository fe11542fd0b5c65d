// What the serial-link tests share: running a program with its outputs and
// the slave's log caught, and settings files of the test's own.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder of the link's fixture: its pseudo-terminal ends, the slave's log.
const fs::path kLink = WIRE_DIR;
const std::string kDevice = (kLink / "edhost").string();

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string quoted(const std::string& argument) {
  std::string text = "'";
  for (char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
  std::string requests;  // the slave's log lines of this run
  double seconds = 0;
};

// Runs a program with its outputs caught; `requests` holds what the slave logged meanwhile.
Outcome run(const std::string& program, const std::vector<std::string>& args) {
  const fs::path log = kLink / "requests.log";
  const std::string before = contents(log);
  std::string command = quoted(program);
  for (const std::string& arg : args) command += " " + quoted(arg);
  const fs::path out = kLink / "out.txt";
  const fs::path err = kLink / "err.txt";
  const fs::path exit = kLink / "exit.txt";
  command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null; echo $? >" + quoted(exit);
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  if (std::system(command.c_str()) != 0) return outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.exit = std::stoi(contents(exit));
  outcome.out = contents(out);
  outcome.err = contents(err);
  outcome.requests = contents(log).substr(before.size());
  return outcome;
}

// Shell text for a command line run in the link's folder: `logged` counts the lines of the
// slave's log; loggedMore(N) then waits (at most 10 s) until it holds N lines more than that.
// Between the two, the command under test starts in the background.
[[maybe_unused]] const std::string kCountLogged =
    "logged=$(cat requests.log 2>/dev/null | wc -l); ";
[[maybe_unused]] std::string loggedMore(int lines) {
  return "for i in $(seq 200); do [ $(cat requests.log 2>/dev/null | wc -l) -ge $((logged + " +
         std::to_string(lines) + ")) ] && break; sleep 0.05; done; ";
}

// A settings text file of the test's own: the default text with some lines replaced.
std::string settingsFile(const std::string& name, std::string text,
                         const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string key = line.substr(0, line.find('=') + 1);
    const std::size_t at = text.find(key);
    text.replace(at, text.find('\n', at) - at, line);
  }
  const fs::path path = kLink / name;
  std::ofstream(path) << text;
  return path.string();
}

}  // namespace
