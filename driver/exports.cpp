// The module's exports: the factory, the functions that forward to the
// driver's virtual operations, and the converting and constant functions.
#include "driver/exports.h"

#include "driver/CMOD_SIOM.h"

extern "C" {

uint32_t CreateDriver(CEdDriver** driver) {
  // A null location cannot receive the object: refuse before allocating.
  if (driver == nullptr) return ED_RESULT_BAD_PARAM;
  CEdDriver* created = new CMOD_SIOM();
  *driver = created;
  created->Initialize();
  return 0;
}

uint32_t ReleaseDriver(CEdDriver* driver) {
  if (driver == nullptr) return 0xFFFFFFFF;
  driver->Terminate();
  delete driver;
  return 0;
}

// Each forwarding call is a virtual call, so the driver's overrides answer.
uint32_t MaxPortConfigSize(CEdDriver* driver, uint16_t connectType, uint16_t* size) {
  return driver != nullptr ? driver->ED_MaxPortConfigSize(connectType, size) : ED_RESULT_BAD_PARAM;
}

uint32_t MaxPlcConfigSize(CEdDriver* driver, uint16_t connectType, uint16_t model, uint16_t* size) {
  return driver != nullptr ? driver->ED_MaxPlcConfigSize(connectType, model, size)
                           : ED_RESULT_BAD_PARAM;
}

bool CVT_Initialize(CEdDriver* driver, uint16_t sourceModel, uint16_t* data1, uint16_t* data2,
                    void* portData, void* oldData) {
  return driver != nullptr ? driver->CVT_Initialize(sourceModel, data1, data2, portData, oldData)
                           : false;
}

bool CVT_Shutdown(CEdDriver* driver) { return driver != nullptr ? driver->CVT_Shutdown() : false; }

bool CVT_GetPortSetting(CEdDriver* driver, uint16_t connectType, u16char* portName,
                        uint16_t* portWord, u16char* text) {
  return driver != nullptr ? driver->CVT_GetPortSetting(connectType, portName, portWord, text)
                           : false;
}

uint16_t CVT_GetNumOfNodes(CEdDriver* driver, uint16_t unused) {
  return driver != nullptr ? driver->CVT_GetNumOfNodes(unused) : 0;
}

bool CVT_GetNodeSetting(CEdDriver* driver, uint8_t nodeIndex, uint16_t connectType,
                        uint16_t convertMode, u16char* text) {
  return driver != nullptr ? driver->CVT_GetNodeSetting(nodeIndex, connectType, convertMode, text)
                           : false;
}

bool CVT_OldStringToNewString(CEdDriver* driver, u16char* oldText, uint16_t convertMode,
                              uint8_t* nodeIndex, u16char* newText, bool convertFlag) {
  return driver != nullptr ? driver->CVT_OldStringToNewString(oldText, convertMode, nodeIndex,
                                                              newText, convertFlag)
                           : false;
}

bool CVT_OldStringToNewItem(CEdDriver* driver, u16char* oldText, uint16_t convertMode,
                            uint8_t* nodeIndex, TdaAT_Item* item, bool convertFlag) {
  return driver != nullptr
             ? driver->CVT_OldStringToNewItem(oldText, convertMode, nodeIndex, item, convertFlag)
             : false;
}

uint16_t CVT_GetNumOfWarnings(CEdDriver* driver) {
  return driver != nullptr ? driver->CVT_GetNumOfWarnings() : 0;
}

uint16_t CVT_GetWarningMessages(CEdDriver* driver, uint16_t index, u16char* text) {
  return driver != nullptr ? driver->CVT_GetWarningMessages(index, text) : 0;
}

uint32_t GetDeviceMapHeader(CEdDriver* driver, uint16_t model, void* item, u16char* headerText,
                            uint16_t headerSize, u16char* columnsText, uint16_t columnsSize,
                            uint32_t* rowCount, uint8_t accessUnit, uint8_t columnCount) {
  return driver != nullptr
             ? driver->GetDeviceMapHeader(model, item, headerText, headerSize, columnsText,
                                          columnsSize, rowCount, accessUnit, columnCount)
             : ED_RESULT_BAD_PARAM;
}

uint32_t EnumPropertyCount(CEdDriver* driver, const u16char* prefix, uint32_t* count,
                           uint16_t* maxSize) {
  return driver != nullptr ? driver->EnumPropertyCount(prefix, count, maxSize)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t EnumProperty(CEdDriver* driver, const u16char* prefix, uint32_t index, u16char* key,
                      uint16_t size) {
  return driver != nullptr ? driver->EnumProperty(prefix, index, key, size) : ED_RESULT_BAD_PARAM;
}

uint32_t GetDefaultProperty(CEdDriver* driver, const u16char* key, u16char* value, uint16_t size) {
  return driver != nullptr ? driver->GetDefaultProperty(key, value, size) : ED_RESULT_BAD_PARAM;
}

uint32_t GetDefaultAddress(CEdDriver* driver, uint16_t model, uint8_t addressKind, void* item,
                           uint16_t itemSize) {
  return driver != nullptr ? driver->GetDefaultAddress(model, addressKind, item, itemSize)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t EnumConnectTypeCount(CEdDriver* driver, uint32_t* count, uint16_t* maxSize) {
  return driver != nullptr ? driver->EnumConnectTypeCount(count, maxSize) : ED_RESULT_BAD_PARAM;
}

uint32_t EnumConnectType(CEdDriver* driver, uint32_t index, u16char* name, uint16_t size,
                         uint32_t* connectType) {
  return driver != nullptr ? driver->EnumConnectType(index, name, size, connectType)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t StringToDeviceItem(CEdDriver* driver, uint16_t model, const u16char* text, void* item,
                            uint16_t itemSize, bool bitMode) {
  return driver != nullptr ? driver->StringToDeviceItem(model, text, item, itemSize, bitMode)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t DeviceItemToString(CEdDriver* driver, uint16_t model, void* item, u16char* text,
                            uint16_t size, bool bitMode) {
  return driver != nullptr ? driver->DeviceItemToString(model, item, text, size, bitMode)
                           : ED_RESULT_BAD_PARAM;
}

bool IsSystemDeviceItem(CEdDriver* driver, void* item) {
  return driver != nullptr ? driver->IsSystemDeviceItem(item) : false;
}

uint32_t GetDeviceItemFromOffset(CEdDriver* driver, uint16_t model, void* item, int32_t offset,
                                 void* offsetItem, uint16_t itemSize, uint8_t accessUnit) {
  return driver != nullptr ? driver->GetDeviceItemFromOffset(model, item, offset, offsetItem,
                                                             itemSize, accessUnit)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t GetFirstAddress(CEdDriver* driver, uint16_t model, void* item, void* firstItem,
                         uint8_t accessUnit) {
  return driver != nullptr ? driver->GetFirstAddress(model, item, firstItem, accessUnit)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t GetLastAddress(CEdDriver* driver, uint16_t model, void* item, void* lastItem,
                        uint8_t accessUnit) {
  return driver != nullptr ? driver->GetLastAddress(model, item, lastItem, accessUnit)
                           : ED_RESULT_BAD_PARAM;
}

bool IsSameDeviceType(CEdDriver* driver, void* item1, void* item2) {
  return driver != nullptr ? driver->IsSameDeviceType(item1, item2) : false;
}

uint32_t CompareDeviceItem(CEdDriver* driver, uint16_t model, void* item1, void* item2,
                           int64_t* difference, uint8_t accessUnit) {
  return driver != nullptr ? driver->CompareDeviceItem(model, item1, item2, difference, accessUnit)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t GetDeviceItemArray(CEdDriver* driver, uint16_t model, void* item, uint32_t row,
                            void* items, uint32_t itemsSize, uint16_t columnCount,
                            uint8_t accessUnit) {
  return driver != nullptr ? driver->GetDeviceItemArray(model, item, row, items, itemsSize,
                                                        columnCount, accessUnit)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t GetDeviceBitMap(CEdDriver* driver, uint16_t model, void* item, uint32_t firstRow,
                         uint32_t rowCount, int64_t* bitMap, u16char* text, uint16_t size,
                         uint8_t accessUnit, uint8_t columnCount) {
  return driver != nullptr ? driver->GetDeviceBitMap(model, item, firstRow, rowCount, bitMap, text,
                                                     size, accessUnit, columnCount)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t DeviceMapToDeviceItem(CEdDriver* driver, uint16_t model, void* item, uint32_t row,
                               uint32_t column, void* cellItem, uint16_t itemSize,
                               uint8_t accessUnit, uint8_t columnCount) {
  return driver != nullptr ? driver->DeviceMapToDeviceItem(model, item, row, column, cellItem,
                                                           itemSize, accessUnit, columnCount)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t DeviceItemToDeviceMap(CEdDriver* driver, uint16_t model, void* item, uint32_t* row,
                               uint32_t* column, uint8_t accessUnit, uint8_t columnCount) {
  return driver != nullptr
             ? driver->DeviceItemToDeviceMap(model, item, row, column, accessUnit, columnCount)
             : ED_RESULT_BAD_PARAM;
}

uint32_t GetDeviceMapHeaderSize(CEdDriver* driver, uint16_t model, void* item, uint16_t* headerSize,
                                uint16_t* columnsSize, uint8_t accessUnit, uint8_t columnCount) {
  return driver != nullptr ? driver->GetDeviceMapHeaderSize(model, item, headerSize, columnsSize,
                                                            accessUnit, columnCount)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t EnumDeviceTypeCount(CEdDriver* driver, uint16_t model, uint32_t* count,
                             uint16_t* maxSize) {
  return driver != nullptr ? driver->EnumDeviceTypeCount(model, count, maxSize)
                           : ED_RESULT_BAD_PARAM;
}

uint32_t EnumDeviceType(CEdDriver* driver, uint16_t model, uint32_t index, u16char* name,
                        uint16_t size) {
  return driver != nullptr ? driver->EnumDeviceType(model, index, name, size) : ED_RESULT_BAD_PARAM;
}

uint32_t EnumDeviceTypeDetail(CEdDriver* driver, uint16_t model, uint32_t index,
                              int32_t* deviceCode, uint16_t reserved1, u16char* name,
                              uint16_t nameSize, int32_t* unit, uint16_t reserved2, u16char* prefix,
                              uint16_t prefixSize) {
  return driver != nullptr
             ? driver->EnumDeviceTypeDetail(model, index, deviceCode, reserved1, name, nameSize,
                                            unit, reserved2, prefix, prefixSize)
             : ED_RESULT_BAD_PARAM;
}

uint32_t GetProperty(CEdDriver* driver, const u16char* key, u16char* value, uint16_t size) {
  return driver != nullptr ? driver->GetProperty(key, value, size) : ED_RESULT_BAD_PARAM;
}

uint32_t SetProperty(CEdDriver* driver, const u16char* key, const u16char* value) {
  return driver != nullptr ? driver->SetProperty(key, value) : ED_RESULT_BAD_PARAM;
}

uint32_t GetPropertySize(CEdDriver* driver, const u16char* key, uint16_t* size) {
  return driver != nullptr ? driver->GetPropertySize(key, size) : ED_RESULT_BAD_PARAM;
}

uint32_t InQuiry(CEdDriver* driver, const u16char* key) {
  return driver != nullptr ? driver->InQuiry(key) : ED_RESULT_BAD_PARAM;
}

uint32_t IsSystemDeviceItem_UINT32(CEdDriver* driver, void* item) {
  return driver != nullptr && driver->IsSystemDeviceItem(item) ? 0 : 0xFFFFFFFF;
}

uint32_t IsSameDeviceType_UINT32(CEdDriver* driver, void* item1, void* item2) {
  return driver != nullptr && driver->IsSameDeviceType(item1, item2) ? 0 : 0xFFFFFFFF;
}

uint32_t GetDeviceItemArraySize(CEdDriver*, uint16_t, void*, uint16_t, uint8_t) { return 0; }

}  // extern "C"
