// The serial port settings text: size, default and validation.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint32_t CMOD_SIOM::ED_MaxPortConfigSize(uint16_t, uint16_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_GetDefaultPortSetting(uint16_t, u16char*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_ValidatePortConfig(uint16_t, const u16char*) { return ED_RESULT_NOT_SUPPORTED; }
