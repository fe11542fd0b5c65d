// Device item to address text, default address texts and item numbers for display.
#include "driver/CMOD_SIOM.h"

// STUB: replaced when this subsystem is built.
uint32_t CMOD_SIOM::ED_DeviceItemToString(uint16_t model, bool bitMode, TdaAT_Item* item, u16char* text) { return MODBUS_ED_DeviceItemToString(model, bitMode, item, text); }
uint32_t CMOD_SIOM::MODBUS_ED_DeviceItemToString(uint16_t, bool, TdaAT_Item*, u16char*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CMOD_SIOM::ED_GetDefaultAddressString(uint16_t model, uint8_t addressKind, u16char* text) { return MODBUS_ED_GetDefaultAddressString(model, addressKind, text); }
uint32_t CMOD_SIOM::MODBUS_ED_GetDefaultAddressString(uint16_t, uint8_t, u16char*) { return ED_RESULT_NOT_SUPPORTED; }
const u16char* CMOD_SIOM::DeviceItemAddressString(uint16_t model, void* item, uint8_t accessUnit, String16& text) { return MODBUS_DeviceItemAddressString(model, item, accessUnit, text); }
const u16char* CMOD_SIOM::MODBUS_DeviceItemAddressString(uint16_t, void*, uint8_t, String16&) { return nullptr; }
