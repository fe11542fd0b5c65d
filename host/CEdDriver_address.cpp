// The base class's generic address operations, built on the driver's address hooks.
#include "host/CEdDriver.h"

// STUB: replaced when this subsystem is built.
uint32_t CEdDriver::GetDefaultAddress(uint16_t, uint8_t, void*, uint16_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::StringToDeviceItem(uint16_t, const u16char*, void*, uint16_t, bool) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::DeviceItemToString(uint16_t, void*, u16char*, uint16_t, bool) { return ED_RESULT_NOT_SUPPORTED; }
bool CEdDriver::IsSystemDeviceItem(void*) { return false; }
uint32_t CEdDriver::GetDeviceItemFromOffset(uint16_t, void*, int32_t, void*, uint16_t, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::GetFirstAddress(uint16_t, void*, void*, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::GetLastAddress(uint16_t, void*, void*, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
bool CEdDriver::IsSameDeviceType(void*, void*) { return false; }
uint32_t CEdDriver::CompareDeviceItem(uint16_t, void*, void*, int64_t*, uint8_t) { return ED_RESULT_NOT_SUPPORTED; }
const u16char* CEdDriver::DeviceItemAddressString(uint16_t, void*, uint8_t, String16&) { return nullptr; }
