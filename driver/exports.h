// The functions the editor host finds in the module by name, declared from
// their list in driver/exports.def. Every one but CreateDriver and
// GetDeviceItemArraySize takes the driver object that CreateDriver handed
// out; a null driver object gives ED_RESULT_BAD_PARAM (false, or 0 for
// counts) and touches nothing. Nothing thrown inside the module leaves an
// export: see host/README.md, Failures inside the module.
#pragma once

#include <cstdint>

#include "host/CEdDriver.h"
#include "host/EdTypes.h"
#include "host/platform.h"

extern "C" {

#define MOD_SIOM_FORWARD(result, name, params, onNull, call) ED_EXPORT result name params;
#define MOD_SIOM_OWN(result, name, params) ED_EXPORT result name params;
#include "driver/exports.def"
#undef MOD_SIOM_FORWARD
#undef MOD_SIOM_OWN

}  // extern "C"
