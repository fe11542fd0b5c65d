// The node settings text: size, default and validation with the Modbus request limits.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint32_t CMOD_SIOM::ED_MaxPlcConfigSize(uint16_t, uint16_t, uint16_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_GetDefaultPlcSetting(uint16_t, uint16_t, u16char*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_ValidatePlcConfig(uint16_t, uint16_t, const u16char*) { return ED_RESULT_NOT_SUPPORTED; }
bool CMOD_SIOM::MODBUS_ED_ValidatePlcConfig(const u16char*, int32_t) { return false; }
