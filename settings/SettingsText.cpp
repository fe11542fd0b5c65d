// Reading settings texts: lines joined by CR LF, each key=value.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
bool CMOD_SIOM::DecompositionSetting(const u16char*, u16char*, u16char*) { return false; }
