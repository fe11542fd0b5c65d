// What the serial-link tests share: running a program with its outputs and
// the slave's log caught, settings files of the test's own, and traces of the
// line as tshark decodes them.
#pragma once

#include <gtest/gtest.h>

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

inline bool haveTshark() { return std::system("tshark --version >/dev/null 2>&1") == 0; }
constexpr const char* kNoTshark = "tshark is not installed (tools/setup.sh view installs it)";

// A frame of a trace as tshark decodes it, USER0 mapped to Modbus RTU and the CRC checked.
struct Decoded {
  std::string direction;  // "in" or "out", as the trace's flags give it
  std::string fields;     // function, address, count, registers, bits, CRC status (1 good, 0 bad)
  std::string comment;
};

// The frames of a trace but the noise dropped before a request.
inline std::vector<Decoded> decoded(const fs::path& trace) {
  const Outcome outcome =
      run("tshark", {"-r", trace.string(),
                     "-o", R"uat(uat:user_dlts:"User 0 (DLT=147)","mbrtu","0","","0","")uat",
                     "-o", "mbrtu.crc_verification:TRUE",
                     "-T", "fields",
                     "-E", "separator=|",
                     "-e", "frame.packet_flags_direction",
                     "-e", "modbus.func_code",
                     "-e", "modbus.reference_num",
                     "-e", "modbus.word_cnt",
                     "-e", "modbus.regval_uint16",
                     "-e", "modbus.bitval",
                     "-e", "mbrtu.crc16.status",
                     "-e", "frame.comment"});
  EXPECT_EQ(outcome.exit, 0) << outcome.err;
  std::vector<Decoded> frames;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find('|');
    const std::size_t last = line.rfind('|');
    const std::string flags = line.substr(0, first);
    // Bytes an earlier test left on the line, dropped unread before the first request.
    if (line.substr(last + 1).starts_with("noise:")) continue;
    frames.push_back({flags == "0x00000001"   ? "in"
                      : flags == "0x00000002" ? "out"
                                              : flags,
                      line.substr(first + 1, last - first - 1), line.substr(last + 1)});
  }
  return frames;
}

inline std::vector<std::string> fieldsOf(const std::vector<Decoded>& frames,
                                         const std::string& way) {
  std::vector<std::string> fields;
  for (const Decoded& frame : frames)
    if (frame.direction == way) fields.push_back(frame.fields);
  return fields;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

}  // namespace
