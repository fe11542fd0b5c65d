// Address text to device item.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint32_t CMOD_SIOM::ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text, TdaAT_Item* item) { return MODBUS_ED_StringToDeviceItem(model, bitMode, text, item); }
uint32_t CMOD_SIOM::MODBUS_ED_StringToDeviceItem(uint16_t, bool, const u16char*, TdaAT_Item*) { return ED_RESULT_NOT_SUPPORTED; }
