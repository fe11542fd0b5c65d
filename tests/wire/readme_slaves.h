// The README's two slaves served by edhost serve in the background, for the tests
// that read them whole (the poll, the commissioning report).
#pragma once

#include <signal.h>

#include "wire_support.h"

namespace {

const fs::path kExamples = EXAMPLES_DIR;
const std::string kPort =
    "SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=001\nRetry=000\n"
    "TxWait=000\nDefTxVal=1\nVCC=0\n";

std::string example(const std::string& name) { return (kExamples / name).string(); }

// `edhost serve` of the README's two slaves in the background, waited for (bounded) until it
// serves, ended by SIGTERM at the end of the test.
class Serve {
 public:
  explicit Serve(const std::vector<std::string>& args) {
    std::string command = quoted(EDHOST_PATH) + " serve --header --device " +
                          quoted((kLink / "slave").string()) + " " +
                          quoted(example("node17.txt") + "=" + example("serve_tags17.csv")) + " " +
                          quoted(example("node18.txt") + "=" + example("serve_tags18.csv"));
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " >/dev/null 2>" + quoted((kLink / "serve.err").string()) +
               " </dev/null & echo $! >" + quoted((kLink / "serve.pid").string());
    fs::remove(kLink / "serve.err");
    if (std::system(command.c_str()) != 0) return;
    pid_ = std::stoi(contents(kLink / "serve.pid"));
    for (int tries = 0; tries < 100; ++tries) {
      if (contents(kLink / "serve.err").find("serving") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Serve() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int tries = 0; tries < 100 && ::kill(pid_, 0) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (::kill(pid_, 0) == 0) ::kill(pid_, SIGKILL);
  }
  Serve(const Serve&) = delete;
  Serve& operator=(const Serve&) = delete;

 private:
  int pid_ = -1;
};

}  // namespace
