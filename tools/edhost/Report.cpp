// Names and plain meanings of the module's result codes.
#include "tools/edhost/Report.h"

#include <cerrno>

#include "host/EdTypes.h"

namespace edhost {
namespace {

// Puts the module's numeric result codes into words and holds the small helpers for notes and
// checked flushing. The context of the question picks the reading: port and node settings have a
// family of codes numbered by line, other contexts may have special meanings, and the shared table
// serves the rest. resultName and resultMeaning search in matching order, so the name and the
// meaning that describeResult joins speak of the same code. A code found nowhere still gets a
// text.
struct NamedCode {
  uint32_t code;
  const char* name;
  const char* meaning;
};

// The codes every operation may give, the host stand-in's own among them.
constexpr NamedCode kCodes[] = {
    {ED_RESULT_OK, "ED_RESULT_OK", "success"},
    {ED_RESULT_BAD_PARAM, "ED_RESULT_BAD_PARAM",
     "a parameter is missing, empty or not served, or the target lies outside the area"},
    {ED_RESULT_UNSUPPORTED, "ED_RESULT_UNSUPPORTED",
     "the connect type is known to the host but not served by this driver"},
    {ED_RESULT_BAD_DEVICE, "ED_RESULT_BAD_DEVICE",
     "the item names no area or cannot be used in this unit"},
    {ED_RESULT_SYNTAX, "ED_RESULT_SYNTAX", "the address text is malformed"},
    {ED_RESULT_RANGE, "ED_RESULT_RANGE", "the address number lies outside its area"},
    {ED_RESULT_BAD_MODEL, "ED_RESULT_BAD_MODEL", "the model is 16 or more"},
    {ED_RESULT_NOT_FOUND, "ED_RESULT_NOT_FOUND", "the host holds no such entry"},
    {ED_RESULT_BUFFER_TOO_SMALL, "ED_RESULT_BUFFER_TOO_SMALL",
     "the answer does not fit the buffer"},
    {ED_RESULT_NOT_SUPPORTED, "ED_RESULT_NOT_SUPPORTED",
     "the module does not provide this operation"},
    {ED_RESULT_OUT_OF_MEMORY, "ED_RESULT_OUT_OF_MEMORY",
     "the module ran out of memory; nothing was changed"},
};

// Where the question makes a code plainer.
struct ContextMeaning {
  // An entry applies only when both context and code match; otherwise resultMeaning falls back to
  // the general meaning in kCodes.
  CodeContext context;
  uint32_t code;
  const char* meaning;
};
constexpr ContextMeaning kContextMeanings[] = {
    {CodeContext::kAddressText, ED_RESULT_BAD_PARAM, "the address text is empty"},
    {CodeContext::kItem, ED_RESULT_BAD_DEVICE,
     "the item names no area, lies beyond its area, or carries a bit number that word mode does "
     "not allow"},
    {CodeContext::kArithmetic, ED_RESULT_BAD_PARAM, "the target lies outside the area"},
    {CodeContext::kArithmetic, ED_RESULT_BAD_DEVICE,
     "the unit is refused, the items lie in different areas, a bit number is given where the unit "
     "counts words, or the distance is not a whole number of units"},
};

// A line-numbered family: base + line index, the index 10 giving `incomplete`.
struct LineCodes {
  // The code of a family's first line; later lines count up from it.
  uint32_t base;
  const char* baseName;
  uint32_t incomplete;
  const char* incompleteName;
  const char* incompleteMeaning;
  // Completes the sentence "line N of the ... is faulty" in resultMeaning.
  const char* text;
};

constexpr LineCodes kPortCodes = {ED_RESULT_PORT_LINE_BASE,
                                  "ED_RESULT_PORT_LINE_BASE",
                                  ED_RESULT_PORT_INCOMPLETE,
                                  "ED_RESULT_PORT_INCOMPLETE",
                                  "a port key is missing, or the eleventh line is faulty",
                                  "port settings"};
constexpr LineCodes kNodeCodes = {ED_RESULT_NODE_LINE_BASE,
                                  "ED_RESULT_NODE_LINE_BASE",
                                  ED_RESULT_NODE_INCOMPLETE,
                                  "ED_RESULT_NODE_INCOMPLETE",
                                  "the text has fewer than eleven lines, or the eleventh is faulty",
                                  "node settings"};

// Null for contexts without line-numbered codes, so callers must test the result before using it.
const LineCodes* lineCodes(CodeContext context) {
  if (context == CodeContext::kPort) return &kPortCodes;
  if (context == CodeContext::kNode) return &kNodeCodes;
  return nullptr;
}

// Null when the code is not in the shared table. isLineCode relies on this to give shared codes
// precedence over line numbers.
const NamedCode* namedCode(uint32_t code) {
  for (const NamedCode& named : kCodes) {
    if (named.code == code) return &named;
  }
  return nullptr;
}

// Line codes start where the shared codes end, so the shared ones win below the base.
bool isLineCode(const LineCodes* lines, uint32_t code) {
  // The incomplete code falls inside the range but has a name of its own, so it is left out here
  // and the callers test it first.
  return lines != nullptr && code >= lines->base && code < lines->base + 0x10000 &&
         code != lines->incomplete && namedCode(code) == nullptr;
}

}  // namespace

std::string resultName(uint32_t code, CodeContext context) {
  const std::string number = " (" + std::to_string(code) + ")";
  const LineCodes* lines = lineCodes(context);
  if (lines != nullptr && code == lines->incomplete) return lines->incompleteName + number;
  if (isLineCode(lines, code)) {
    // With a base of 32, code 33 in the port context gives "ED_RESULT_PORT_LINE_BASE + 1 (33)".
    return std::string(lines->baseName) + " + " + std::to_string(code - lines->base) + number;
  }
  if (const NamedCode* named = namedCode(code)) return named->name + number;
  return "result" + number;
}

std::string resultMeaning(uint32_t code, CodeContext context) {
  const LineCodes* lines = lineCodes(context);
  if (lines != nullptr && code == lines->incomplete) return lines->incompleteMeaning;
  if (isLineCode(lines, code)) {
    return "line " + std::to_string(code - lines->base + 1) + " of the " + lines->text +
           " is faulty";
  }
  // Searched before the shared table, whose wording for the same code is more general and would
  // otherwise win.
  for (const ContextMeaning& special : kContextMeanings) {
    if (special.context == context && special.code == code) return special.meaning;
  }
  if (const NamedCode* named = namedCode(code)) return named->meaning;
  return "a result this edhost does not know";
}

std::string describeResult(uint32_t code, CodeContext context) {
  return resultName(code, context) + ": " + resultMeaning(code, context);
}

void writeNote(const Output& output, const std::string& text) {
  // Goes to the error stream, so notes never mix with JSON or values on output.out.
  if (!output.quiet) output.err << "edhost: note: " << text << '\n';
}

void flushOrFail(std::ostream& out) {
  // Cleared so that an old error is not reported as the cause; OutputFailed may therefore carry 0
  // when the system gave no reason.
  errno = 0;
  out.flush();
  // Stream errors persist, so this also catches a write that failed before the flush.
  if (!out.good()) throw OutputFailed{errno};
}

}  // namespace edhost
