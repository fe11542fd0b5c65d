// How edhost reports: exit codes, the names and plain meanings of the
// module's result codes, and where output goes.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace edhost {

enum ExitCode : int {
  kExitOk = 0,
  kExitRefused = 1,        // the driver refused the input
  kExitUsage = 2,          // bad command line, unreadable or malformed input file
  kExitModule = 3,         // the module could not be loaded or lacks an export
  kExitLink = 4,           // the serial link failed: the device, no answer, an exception
  kExitInterrupted = 130,  // ended by Ctrl-C (128 + SIGINT); SIGTERM gives 143
};

// Input that edhost itself cannot use: a missing file, invalid UTF-8, a
// malformed old project. Ends the command with kExitUsage.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The module could not be used at all. Ends the command with kExitModule.
struct ModuleError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a code means depends on the question: line-numbered codes on the kind
// of settings text, 2 and 4 on the address operation.
enum class CodeContext {
  kAddressText,  // reading address text
  kItem,         // writing an item as text
  kArithmetic,   // first and last address, offsets, distances, the device map
  kPort,
  kNode,
};

// "ED_RESULT_SYNTAX (5)", "ED_RESULT_PORT_LINE_BASE + 1 (33)".
std::string resultName(uint32_t code, CodeContext context);
// Plain words for the code.
std::string resultMeaning(uint32_t code, CodeContext context);
// Name and meaning: "ED_RESULT_SYNTAX (5): the address text is malformed".
std::string describeResult(uint32_t code, CodeContext context);

// Where a command writes. Refusals go to `err`; the tour sends both to one stream.
struct Output {
  std::ostream& out;
  std::ostream& err;
  bool json;
  bool quiet = false;  // --quiet: no notes; warnings and errors still said
};

// "edhost: note: TEXT" on standard error, unless --quiet: what is worth knowing, not wrong.
void writeNote(const Output& output, const std::string& text);

// Standard output could not be written (a full disk, a closed pipe): the run
// ends at once with kExitUsage, and main says why.
struct OutputFailed {
  int error;
};
// Flushes `out`; OutputFailed when what was written did not all go out.
void flushOrFail(std::ostream& out);

}  // namespace edhost
