// Old project conversion: port settings and up to 31 old nodes.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
bool CMOD_SIOM::CVT_Initialize(uint16_t, uint16_t*, uint16_t*, void*, void*) { return false; }
bool CMOD_SIOM::CVT_Shutdown() { CEdDriver::CVT_Shutdown(); releaseOldNodeBlock(); return true; }
uint16_t CMOD_SIOM::CVT_GetNumOfNodes(uint16_t) { return isOldFormat ? nodeCount : 1; }
bool CMOD_SIOM::CVT_GetPortSetting(uint16_t, u16char*, uint16_t*, u16char*) { return false; }
bool CMOD_SIOM::CVT_GetNodeSetting(uint8_t, uint16_t, uint16_t, u16char*) { return false; }
