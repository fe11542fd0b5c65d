// The functions the editor host finds in the module by name. Every one but
// CreateDriver and GetDeviceItemArraySize takes the driver object that
// CreateDriver handed out; a null driver object gives ED_RESULT_BAD_PARAM
// (false, or 0 for counts) and touches nothing.
#pragma once

#include <cstdint>

#include "host/CEdDriver.h"
#include "host/EdTypes.h"
#include "host/platform.h"

extern "C" {

// Factory.
ED_EXPORT uint32_t CreateDriver(CEdDriver** driver);
ED_EXPORT uint32_t ReleaseDriver(CEdDriver* driver);

// Forwarding to the driver's virtual operations.
ED_EXPORT uint32_t MaxPortConfigSize(CEdDriver* driver, uint16_t connectType, uint16_t* size);
ED_EXPORT uint32_t MaxPlcConfigSize(CEdDriver* driver, uint16_t connectType, uint16_t model,
                                    uint16_t* size);
ED_EXPORT bool CVT_Initialize(CEdDriver* driver, uint16_t sourceModel, uint16_t* data1,
                              uint16_t* data2, void* portData, void* oldData);
ED_EXPORT bool CVT_Shutdown(CEdDriver* driver);
ED_EXPORT bool CVT_GetPortSetting(CEdDriver* driver, uint16_t connectType, u16char* portName,
                                  uint16_t* portWord, u16char* text);
ED_EXPORT uint16_t CVT_GetNumOfNodes(CEdDriver* driver, uint16_t unused);
ED_EXPORT bool CVT_GetNodeSetting(CEdDriver* driver, uint8_t nodeIndex, uint16_t connectType,
                                  uint16_t convertMode, u16char* text);
ED_EXPORT bool CVT_OldStringToNewString(CEdDriver* driver, u16char* oldText, uint16_t convertMode,
                                        uint8_t* nodeIndex, u16char* newText, bool convertFlag);
ED_EXPORT bool CVT_OldStringToNewItem(CEdDriver* driver, u16char* oldText, uint16_t convertMode,
                                      uint8_t* nodeIndex, TdaAT_Item* item, bool convertFlag);
ED_EXPORT uint16_t CVT_GetNumOfWarnings(CEdDriver* driver);
ED_EXPORT uint16_t CVT_GetWarningMessages(CEdDriver* driver, uint16_t index, u16char* text);
ED_EXPORT uint32_t GetDeviceMapHeader(CEdDriver* driver, uint16_t model, void* item,
                                      u16char* headerText, uint16_t headerSize,
                                      u16char* columnsText, uint16_t columnsSize,
                                      uint32_t* rowCount, uint8_t accessUnit, uint8_t columnCount);
ED_EXPORT uint32_t EnumPropertyCount(CEdDriver* driver, const u16char* prefix, uint32_t* count,
                                     uint16_t* maxSize);
ED_EXPORT uint32_t EnumProperty(CEdDriver* driver, const u16char* prefix, uint32_t index,
                                u16char* key, uint16_t size);
ED_EXPORT uint32_t GetDefaultProperty(CEdDriver* driver, const u16char* key, u16char* value,
                                      uint16_t size);
ED_EXPORT uint32_t GetDefaultAddress(CEdDriver* driver, uint16_t model, uint8_t addressKind,
                                     void* item, uint16_t itemSize);
ED_EXPORT uint32_t EnumConnectTypeCount(CEdDriver* driver, uint32_t* count, uint16_t* maxSize);
ED_EXPORT uint32_t EnumConnectType(CEdDriver* driver, uint32_t index, u16char* name, uint16_t size,
                                   uint32_t* connectType);
ED_EXPORT uint32_t StringToDeviceItem(CEdDriver* driver, uint16_t model, const u16char* text,
                                      void* item, uint16_t itemSize, bool bitMode);
ED_EXPORT uint32_t DeviceItemToString(CEdDriver* driver, uint16_t model, void* item, u16char* text,
                                      uint16_t size, bool bitMode);
ED_EXPORT bool IsSystemDeviceItem(CEdDriver* driver, void* item);
ED_EXPORT uint32_t GetDeviceItemFromOffset(CEdDriver* driver, uint16_t model, void* item,
                                           int32_t offset, void* offsetItem, uint16_t itemSize,
                                           uint8_t accessUnit);
ED_EXPORT uint32_t GetFirstAddress(CEdDriver* driver, uint16_t model, void* item, void* firstItem,
                                   uint8_t accessUnit);
ED_EXPORT uint32_t GetLastAddress(CEdDriver* driver, uint16_t model, void* item, void* lastItem,
                                  uint8_t accessUnit);
ED_EXPORT bool IsSameDeviceType(CEdDriver* driver, void* item1, void* item2);
ED_EXPORT uint32_t CompareDeviceItem(CEdDriver* driver, uint16_t model, void* item1, void* item2,
                                     int64_t* difference, uint8_t accessUnit);
ED_EXPORT uint32_t GetDeviceItemArray(CEdDriver* driver, uint16_t model, void* item, uint32_t row,
                                      void* items, uint32_t itemsSize, uint16_t columnCount,
                                      uint8_t accessUnit);
ED_EXPORT uint32_t GetDeviceBitMap(CEdDriver* driver, uint16_t model, void* item, uint32_t firstRow,
                                   uint32_t rowCount, int64_t* bitMap, u16char* text, uint16_t size,
                                   uint8_t accessUnit, uint8_t columnCount);
ED_EXPORT uint32_t DeviceMapToDeviceItem(CEdDriver* driver, uint16_t model, void* item,
                                         uint32_t row, uint32_t column, void* cellItem,
                                         uint16_t itemSize, uint8_t accessUnit,
                                         uint8_t columnCount);
ED_EXPORT uint32_t DeviceItemToDeviceMap(CEdDriver* driver, uint16_t model, void* item,
                                         uint32_t* row, uint32_t* column, uint8_t accessUnit,
                                         uint8_t columnCount);
ED_EXPORT uint32_t GetDeviceMapHeaderSize(CEdDriver* driver, uint16_t model, void* item,
                                          uint16_t* headerSize, uint16_t* columnsSize,
                                          uint8_t accessUnit, uint8_t columnCount);
ED_EXPORT uint32_t EnumDeviceTypeCount(CEdDriver* driver, uint16_t model, uint32_t* count,
                                       uint16_t* maxSize);
ED_EXPORT uint32_t EnumDeviceType(CEdDriver* driver, uint16_t model, uint32_t index, u16char* name,
                                  uint16_t size);
ED_EXPORT uint32_t EnumDeviceTypeDetail(CEdDriver* driver, uint16_t model, uint32_t index,
                                        int32_t* deviceCode, uint16_t reserved1, u16char* name,
                                        uint16_t nameSize, int32_t* unit, uint16_t reserved2,
                                        u16char* prefix, uint16_t prefixSize);
ED_EXPORT uint32_t GetProperty(CEdDriver* driver, const u16char* key, u16char* value,
                               uint16_t size);
ED_EXPORT uint32_t SetProperty(CEdDriver* driver, const u16char* key, const u16char* value);
ED_EXPORT uint32_t GetPropertySize(CEdDriver* driver, const u16char* key, uint16_t* size);
ED_EXPORT uint32_t InQuiry(CEdDriver* driver, const u16char* key);

// Converting and constant functions.
ED_EXPORT uint32_t IsSystemDeviceItem_UINT32(CEdDriver* driver, void* item);
ED_EXPORT uint32_t IsSameDeviceType_UINT32(CEdDriver* driver, void* item1, void* item2);
// Reads none of its arguments and returns 0.
ED_EXPORT uint32_t GetDeviceItemArraySize(CEdDriver* driver, uint16_t model, void* item,
                                          uint16_t columnCount, uint8_t accessUnit);

}  // extern "C"
