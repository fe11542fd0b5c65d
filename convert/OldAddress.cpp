// Old node-numbered address texts: node index and current address text.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
bool CMOD_SIOM::CVT_OldStringToNewString(u16char*, uint16_t, uint8_t*, u16char*, bool) { return false; }
