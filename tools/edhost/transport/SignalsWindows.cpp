// Ctrl-C on Windows: the console calls the handler on a thread of its own,
// so the request on the line finishes as on POSIX. Ctrl-Break and closing the
// console window count as SIGINT and SIGTERM do there.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "tools/edhost/transport/Signals.h"

namespace edhost {
namespace {

std::atomic<int> requested = 0;
std::atomic<RestoresLine*> restorePort = nullptr;

int signalOf(DWORD event) { return event == CTRL_C_EVENT ? SIGINT : SIGTERM; }

BOOL WINAPI onConsoleEvent(DWORD event) {
  int none = 0;
  // A window closing ends the process once the handler returns: put the line back first.
  if (requested.compare_exchange_strong(none, signalOf(event)) && event != CTRL_CLOSE_EVENT) {
    return TRUE;
  }
  if (RestoresLine* port = restorePort.load()) port->restoreLine();
  ::ExitProcess(static_cast<UINT>(128 + requested.load()));
}

}  // namespace

void catchInterrupt() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int interruptSignal() { return requested.load(); }

int interruptExitCode() { return 128 + (requested.load() != 0 ? requested.load() : SIGINT); }

void restoreOnSignal(RestoresLine* line) { restorePort.store(line); }

// No table is drawn in place on a Windows console: nothing to put back.
void restoreTerminalOnSignal(const char*) {}

}  // namespace edhost
