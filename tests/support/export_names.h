// The 43 functions the host finds in the module by name.
#pragma once

namespace test_support {

inline constexpr const char* kExportNames[] = {"CreateDriver",
                                               "ReleaseDriver",
                                               "MaxPortConfigSize",
                                               "MaxPlcConfigSize",
                                               "CVT_Initialize",
                                               "CVT_Shutdown",
                                               "CVT_GetPortSetting",
                                               "CVT_GetNumOfNodes",
                                               "CVT_GetNodeSetting",
                                               "CVT_OldStringToNewString",
                                               "CVT_OldStringToNewItem",
                                               "CVT_GetNumOfWarnings",
                                               "CVT_GetWarningMessages",
                                               "GetDeviceMapHeader",
                                               "EnumPropertyCount",
                                               "EnumProperty",
                                               "GetDefaultProperty",
                                               "GetDefaultAddress",
                                               "EnumConnectTypeCount",
                                               "EnumConnectType",
                                               "StringToDeviceItem",
                                               "DeviceItemToString",
                                               "IsSystemDeviceItem",
                                               "GetDeviceItemFromOffset",
                                               "GetFirstAddress",
                                               "GetLastAddress",
                                               "IsSameDeviceType",
                                               "CompareDeviceItem",
                                               "GetDeviceItemArray",
                                               "GetDeviceBitMap",
                                               "DeviceMapToDeviceItem",
                                               "DeviceItemToDeviceMap",
                                               "GetDeviceMapHeaderSize",
                                               "EnumDeviceTypeCount",
                                               "EnumDeviceType",
                                               "EnumDeviceTypeDetail",
                                               "GetProperty",
                                               "SetProperty",
                                               "GetPropertySize",
                                               "InQuiry",
                                               "IsSystemDeviceItem_UINT32",
                                               "IsSameDeviceType_UINT32",
                                               "GetDeviceItemArraySize"};

static_assert(sizeof kExportNames / sizeof kExportNames[0] == 43);

}  // namespace test_support
