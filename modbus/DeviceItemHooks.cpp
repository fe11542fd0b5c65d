// The small hooks on device items: the header of a code, the access size, the
// same-device and system-device answers.
#include "driver/CMOD_SIOM.h"
#include "modbus/AddressInternal.h"
#include "modbus/DeviceTable.h"

using modbus_internal::areaRow;

uint32_t CMOD_SIOM::ED_GetDeviceItemHeader(uint16_t model, uint16_t deviceCode,
                                           TdaAT_Header* header) {
  return MODBUS_ED_GetDeviceItemHeader(model, deviceCode, header);
}

// A null header is refused with ED_RESULT_BAD_PARAM after the model check,
// as in every other address hook.
uint32_t CMOD_SIOM::MODBUS_ED_GetDeviceItemHeader(uint16_t model, uint16_t deviceCode,
                                                  TdaAT_Header* header) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (header == nullptr) return ED_RESULT_BAD_PARAM;
  const uint8_t deviceType = MODBUS_GetDeviceType(deviceCode);
  if (deviceType == kNoDeviceType) return ED_RESULT_BAD_DEVICE;
  *header = MODBUS_ComposeHeader(model, deviceType, 0);
  return ED_RESULT_OK;
}

// The unit field as stored, whatever the item's area.
uint32_t CMOD_SIOM::ED_GetDeviceAccessSize(TdaAT_Item* item, uint8_t* size) {
  if (item == nullptr || size == nullptr) return ED_RESULT_BAD_PARAM;
  *size = item->header.unit();
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_IsSameDevice(TdaAT_Item* item1, TdaAT_Item* item2, bool* same) {
  return MODBUS_ED_IsSameDevice(item1, item2, same);
}

// Only the device codes count, and they are not looked up.
uint32_t CMOD_SIOM::MODBUS_ED_IsSameDevice(TdaAT_Item* item1, TdaAT_Item* item2, bool* same) {
  if (item1 == nullptr || item2 == nullptr || same == nullptr) return ED_RESULT_BAD_PARAM;
  *same = item1->deviceCode == item2->deviceCode;
  return ED_RESULT_OK;
}

bool CMOD_SIOM::ED_IsSystemDeviceItem(TdaAT_Item* item) {
  return MODBUS_ED_IsSystemDeviceItem(item);
}

// A null item is no system device item.
bool CMOD_SIOM::MODBUS_ED_IsSystemDeviceItem(TdaAT_Item* item) {
  if (item == nullptr) return false;
  const uint8_t deviceType = MODBUS_GetDeviceType(item->deviceCode);
  if (deviceType == kNoDeviceType) return false;
  return areaRow(deviceType).systemArea != 0;
}
