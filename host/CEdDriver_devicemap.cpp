// The base class's device map: rows, cells and their items, built on the driver's address hooks.
#include "host/CEdDriver.h"

// STUB: replaced when this subsystem is built.
uint8_t CEdDriver::GetDefaultColumnCnt(uint16_t, void*, uint8_t) { return 10; }
uint32_t CEdDriver::GetDeviceRows(uint16_t, void*, uint8_t, uint8_t) { return 0; }
uint16_t CEdDriver::GetDeviceRowsStringWithBitMap(uint16_t, void*, String16&, uint8_t, uint8_t, uint32_t, uint32_t, int64_t*) { return 0; }
uint8_t CEdDriver::GetDeviceColumnsString(uint16_t, void*, String16&, uint8_t, uint8_t) { return 0; }
uint32_t CEdDriver::GetDeviceItemArray(uint16_t, void*, uint32_t, void*, uint32_t, uint16_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::GetDeviceMapHeader(uint16_t, void*, u16char*, uint16_t, u16char*, uint16_t, uint32_t*, uint8_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::GetDeviceBitMap(uint16_t, void*, uint32_t, uint32_t, int64_t*, u16char*, uint16_t, uint8_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::DeviceMapToDeviceItem(uint16_t, void*, uint32_t, uint32_t, void*, uint16_t, uint8_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::DeviceItemToDeviceMap(uint16_t, void*, uint32_t*, uint32_t*, uint8_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::GetDeviceMapHeaderSize(uint16_t, void*, uint16_t*, uint16_t*, uint8_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
