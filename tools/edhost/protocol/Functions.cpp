// Names of the function codes.
#include "tools/edhost/protocol/Functions.h"

#include <cstdio>

namespace edhost::protocol {

// Turns a function code into message text, padded to two digits (3 gives "FC03"), with the row's
// name added when functionRow finds one.
std::string functionName(uint8_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "FC%02u", unsigned{code});
  return text;
}

std::string functionTitle(uint8_t code) {
  const FunctionRow* row = functionRow(code);
  if (row == nullptr) return functionName(code);
  return functionName(code) + " (" + row->name + ")";
}

}  // namespace edhost::protocol
