// The device map's Modbus face: header text, column labels, default column count.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint32_t CMOD_SIOM::GetDeviceMapHeader(uint16_t model, void* item, u16char* h, uint16_t hs, u16char* c, uint16_t cs, uint32_t* r, uint8_t u, uint8_t n) { return MODBUS_GetDeviceMapHeader(model, item, h, hs, c, cs, r, u, n); }
uint32_t CMOD_SIOM::MODBUS_GetDeviceMapHeader(uint16_t, void*, u16char*, uint16_t, u16char*, uint16_t, uint32_t*, uint8_t, uint8_t) { return ED_RESULT_OK; }
uint8_t CMOD_SIOM::GetDeviceColumnsString(uint16_t model, void* item, String16& columns, uint8_t u, uint8_t n) { return MODBUS_GetDeviceColumnsString(model, item, columns, u, n); }
uint8_t CMOD_SIOM::MODBUS_GetDeviceColumnsString(uint16_t, void*, String16&, uint8_t, uint8_t) { return 0; }
uint8_t CMOD_SIOM::GetDefaultColumnCnt(uint16_t, void*, uint8_t) { return 10; }
uint8_t CMOD_SIOM::MODBUS_GetDefaultColumnCnt(uint16_t, void*, uint8_t) { return 10; }
