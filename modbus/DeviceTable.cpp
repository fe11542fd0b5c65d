// The four Modbus data areas, the device item header and the hooks on items.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint8_t CMOD_SIOM::MODBUS_GetDeviceType(uint16_t) { return 4; }
uint8_t CMOD_SIOM::GetDeviceType(uint16_t deviceCode) { return MODBUS_GetDeviceType(deviceCode); }
TdaAT_Header CMOD_SIOM::MODBUS_ComposeHeader(uint16_t, uint8_t, uint8_t) { return TdaAT_Header{0}; }
uint32_t CMOD_SIOM::ED_GetDeviceItemHeader(uint16_t model, uint16_t deviceCode, TdaAT_Header* header) { return MODBUS_ED_GetDeviceItemHeader(model, deviceCode, header); }
uint32_t CMOD_SIOM::MODBUS_ED_GetDeviceItemHeader(uint16_t, uint16_t, TdaAT_Header*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_GetDeviceAccessSize(TdaAT_Item*, uint8_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_IsSameDevice(TdaAT_Item*, TdaAT_Item*, bool*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::MODBUS_ED_IsSameDevice(TdaAT_Item*, TdaAT_Item*, bool*) { return ED_RESULT_NOT_SUPPORTED; }
bool CMOD_SIOM::ED_IsSystemDeviceItem(TdaAT_Item*) { return false; }
bool CMOD_SIOM::MODBUS_ED_IsSystemDeviceItem(TdaAT_Item*) { return false; }
