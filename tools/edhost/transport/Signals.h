// Ctrl-C and SIGTERM while the link is open: the first ends the run after the
// request on the line, so that no request is cut off and what was written is
// said; a second ends it at once, with the line settings put back.
#pragma once

namespace edhost {

// Catches SIGINT and SIGTERM from now on.
void catchInterrupt();
// The signal that asked the run to end, 0 while none has.
int interruptSignal();
inline bool interruptRequested() { return interruptSignal() != 0; }
// The exit code of a run ended by that signal: 130 for SIGINT, 143 for SIGTERM.
int interruptExitCode();

// What a second signal puts back before the program ends: a device's line
// settings. restoreLine must be safe in a signal handler (tcsetattr only).
class RestoresLine {
 public:
  virtual void restoreLine() noexcept = 0;

 protected:
  ~RestoresLine() = default;
};
// The line a second signal puts back; nullptr for none.
void restoreOnSignal(RestoresLine* line);

// What a second signal writes to standard output before the program ends: the terminal's
// escapes that put it back as it was (a static text); nullptr for none.
void restoreTerminalOnSignal(const char* escapes);

// Thrown where a request would start after a signal asked the run to end.
struct Interrupted {};

}  // namespace edhost
