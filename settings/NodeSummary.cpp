// The one-line summary of a node's settings.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
const u16char* CMOD_SIOM::MakeSummary(const u16char*, String16& summary) { summary.clear(); return summary.c_str(); }
