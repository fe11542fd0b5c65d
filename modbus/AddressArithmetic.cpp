// First and last address of an area, stepping by an offset, distance between items.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint32_t CMOD_SIOM::ED_GetFirstAddress(uint16_t m, uint8_t u, TdaAT_Item* i, TdaAT_Item* o) { return MODBUS_ED_GetFirstAddress(m, u, i, o); }
uint32_t CMOD_SIOM::MODBUS_ED_GetFirstAddress(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_GetLastAddress(uint16_t m, uint8_t u, TdaAT_Item* i, TdaAT_Item* o) { return MODBUS_ED_GetLastAddress(m, u, i, o); }
uint32_t CMOD_SIOM::MODBUS_ED_GetLastAddress(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_GetDeviceItemFromOffset(uint16_t m, uint8_t u, TdaAT_Item* i, int32_t off, TdaAT_Item* o) { return MODBUS_ED_GetDeviceItemFromOffset(m, u, i, off, o); }
uint32_t CMOD_SIOM::MODBUS_ED_GetDeviceItemFromOffset(uint16_t, uint8_t, TdaAT_Item*, int32_t, TdaAT_Item*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_CompareDeviceItem(uint16_t m, uint8_t u, TdaAT_Item* a, TdaAT_Item* b, int64_t* d) { return MODBUS_ED_CompareDeviceItem(m, u, a, b, d); }
uint32_t CMOD_SIOM::MODBUS_ED_CompareDeviceItem(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*, int64_t*) { return ED_RESULT_NOT_SUPPORTED; }
