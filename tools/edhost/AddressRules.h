// edhost's own reading of an address text, to say which rule a refused text
// breaks in plain words. It never decides: the driver's code does, and a
// reason is only given where this reading reaches the same code.
#pragma once

#include <cstdint>
#include <string>

#include "host/EdTypes.h"

namespace edhost {

// The plain reason for the driver's `code` on `text`, or the code's general
// meaning where edhost's reading finds another code or none.
std::string addressTextReason(const String16& text, bool bitMode, uint32_t code);

}  // namespace edhost
