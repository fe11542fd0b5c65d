// Signal handling of the link on POSIX: only async-signal-safe calls in the handler.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "tools/edhost/transport/Signals.h"

namespace edhost {
namespace {

// The first signal is only recorded, for the program to ask about through interruptSignal; a
// second restores the line and the terminal, then exits from inside the handler.
volatile std::sig_atomic_t requested = 0;
RestoresLine* volatile restorePort = nullptr;
const char* volatile restoreTerminal = nullptr;

extern "C" void onSignal(int signal) {
  if (requested == 0) {
    requested = signal;
    return;
  }
  // Reached by a second signal, whose own number sets the exit code: SIGTERM after SIGINT ends
  // with 143.
  if (RestoresLine* port = restorePort) port->restoreLine();
  if (const char* escapes = restoreTerminal) {
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, escapes, std::strlen(escapes));
  }
  ::_exit(128 + signal);
}

}  // namespace

void catchInterrupt() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return requested; }

// With no signal recorded this gives SIGINT's code, 128 + 2 = 130.
int interruptExitCode() { return 128 + (requested != 0 ? requested : SIGINT); }

void restoreOnSignal(RestoresLine* line) { restorePort = line; }

void restoreTerminalOnSignal(const char* escapes) { restoreTerminal = escapes; }

}  // namespace edhost
