// Where edhost finds its module when --module names none: beside its own
// executable (the build folder, an unpacked archive), else where the install
// put it relative to the executable.
#pragma once

#include <string>

namespace edhost {

std::string defaultModulePath();

}  // namespace edhost
