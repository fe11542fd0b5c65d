// The base class's generic address operations: the host's untyped, sized
// buffers in front of the driver's address hooks.
#include <cstring>

#include "host/CEdDriver.h"
#include "host/CEdDriverInternal.h"
#include "host/osUT.h"

using host_internal::copyTextOut;
using host_internal::itemAt;
using host_internal::writeBack;

namespace {

// Room for an address text: the hooks are not told a size, and the host's
// contract lets them write at most 9 characters and the NUL.
constexpr std::size_t kAddressTextSize = 16;

}  // namespace

// The parse hook writes the item only on success, so the host's record may
// take it directly.
uint32_t CEdDriver::StringToDeviceItem(uint16_t model, const u16char* text, void* item,
                                       uint16_t itemSize, bool bitMode) {
  if (item == nullptr) return ED_RESULT_BAD_PARAM;
  if (itemSize < sizeof(TdaAT_Item)) return ED_RESULT_BUFFER_TOO_SMALL;
  TdaAT_Item local;
  TdaAT_Item* parsed = itemAt(item, local);
  const uint32_t result = ED_StringToDeviceItem(model, bitMode, text, parsed);
  if (result == ED_RESULT_OK) writeBack(parsed, local, item);
  return result;
}

// The text is formed in a buffer of the base's own and copied out only when
// it fits, so a failure writes nothing into the host's buffer.
uint32_t CEdDriver::DeviceItemToString(uint16_t model, void* item, u16char* text, uint16_t size,
                                       bool bitMode) {
  if (item == nullptr || text == nullptr) return ED_RESULT_BAD_PARAM;
  TdaAT_Item local;
  u16char formed[kAddressTextSize];
  formed[0] = u'\0';
  const uint32_t result = ED_DeviceItemToString(model, bitMode, itemAt(item, local), formed);
  if (result != ED_RESULT_OK) return result;
  if (size < kAddressTextSize) return copyTextOut(formed, text, size);
  // Whatever text the buffer holds fits: copied with its NUL in one pass.
  std::size_t i = 0;
  while ((text[i] = formed[i]) != u'\0') ++i;
  return ED_RESULT_OK;
}

uint32_t CEdDriver::GetDefaultAddress(uint16_t model, uint8_t addressKind, void* item,
                                      uint16_t itemSize) {
  if (item == nullptr) return ED_RESULT_BAD_PARAM;
  if (itemSize < sizeof(TdaAT_Item)) return ED_RESULT_BUFFER_TOO_SMALL;
  u16char text[kAddressTextSize];
  text[0] = u'\0';
  const uint32_t result = ED_GetDefaultAddressString(model, addressKind, text);
  if (result != ED_RESULT_OK) return result;
  // Default texts name whole words.
  return StringToDeviceItem(model, text, item, itemSize, false);
}

// The item operations below hand the hooks the host's records where they are
// aligned and local copies where not; the hooks read their whole input before
// they write their output, so one record may be both. A copied output is
// written back whole, so what the hook left untouched stays as the host had it.

namespace {

// The driver's ED_GetFirstAddress or ED_GetLastAddress, on the host's records.
using AreaEndHook = uint32_t (CEdDriver::*)(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*);

uint32_t areaEnd(CEdDriver& driver, AreaEndHook hook, uint16_t model, void* item, void* endItem,
                 uint8_t accessUnit) {
  if (item == nullptr || endItem == nullptr) return ED_RESULT_BAD_PARAM;
  TdaAT_Item localIn;
  TdaAT_Item localOut;
  TdaAT_Item* output = itemAt(endItem, localOut);
  const uint32_t result = (driver.*hook)(model, accessUnit, itemAt(item, localIn), output);
  writeBack(output, localOut, endItem);
  return result;
}

}  // namespace

uint32_t CEdDriver::GetFirstAddress(uint16_t model, void* item, void* firstItem,
                                    uint8_t accessUnit) {
  return areaEnd(*this, &CEdDriver::ED_GetFirstAddress, model, item, firstItem, accessUnit);
}

uint32_t CEdDriver::GetLastAddress(uint16_t model, void* item, void* lastItem, uint8_t accessUnit) {
  return areaEnd(*this, &CEdDriver::ED_GetLastAddress, model, item, lastItem, accessUnit);
}

uint32_t CEdDriver::GetDeviceItemFromOffset(uint16_t model, void* item, int32_t offset,
                                            void* offsetItem, uint16_t itemSize,
                                            uint8_t accessUnit) {
  if (item == nullptr || offsetItem == nullptr) return ED_RESULT_BAD_PARAM;
  if (itemSize < sizeof(TdaAT_Item)) return ED_RESULT_BUFFER_TOO_SMALL;
  TdaAT_Item localIn;
  TdaAT_Item localOut;
  TdaAT_Item* output = itemAt(offsetItem, localOut);
  const uint32_t result =
      ED_GetDeviceItemFromOffset(model, accessUnit, itemAt(item, localIn), offset, output);
  writeBack(output, localOut, offsetItem);
  return result;
}

uint32_t CEdDriver::CompareDeviceItem(uint16_t model, void* item1, void* item2, int64_t* difference,
                                      uint8_t accessUnit) {
  if (item1 == nullptr || item2 == nullptr || difference == nullptr) return ED_RESULT_BAD_PARAM;
  TdaAT_Item local1;
  TdaAT_Item local2;
  int64_t distance = 0;
  std::memcpy(&distance, difference, sizeof distance);
  TdaAT_Item* first = itemAt(item1, local1);
  TdaAT_Item* second = itemAt(item2, local2);
  const uint32_t result = ED_CompareDeviceItem(model, accessUnit, first, second, &distance);
  std::memcpy(difference, &distance, sizeof distance);
  return result;
}

// False on any failure of the hook, a null item included.
bool CEdDriver::IsSameDeviceType(void* item1, void* item2) {
  if (item1 == nullptr || item2 == nullptr) return false;
  TdaAT_Item first = loadItem(item1);
  TdaAT_Item second = loadItem(item2);
  bool same = false;
  return ED_IsSameDevice(&first, &second, &same) == ED_RESULT_OK && same;
}

bool CEdDriver::IsSystemDeviceItem(void* item) {
  if (item == nullptr) return false;
  TdaAT_Item value = loadItem(item);
  return ED_IsSystemDeviceItem(&value);
}

// A driver that does not override it shows the item's address in decimal.
const u16char* CEdDriver::DeviceItemAddressString(uint16_t, void* item, uint8_t, String16& text) {
  if (item == nullptr) return nullptr;
  u16char formed[16];
  osUTusnprintf(formed, sizeof formed / sizeof formed[0], u"%d", loadItem(item).address());
  text = formed;
  return text.c_str();
}
