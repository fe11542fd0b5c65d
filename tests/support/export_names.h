// The functions the host finds in the module by name, from their list.
#pragma once

namespace test_support {

inline constexpr const char* kExportNames[] = {
#define MOD_SIOM_FORWARD(result, name, params, onNull, call) #name,
#define MOD_SIOM_OWN(result, name, params) #name,
#include "driver/exports.def"
#undef MOD_SIOM_FORWARD
#undef MOD_SIOM_OWN
};

}  // namespace test_support
