// The serial port settings text: size, default and validation.
#include <array>

#include "driver/CMOD_SIOM.h"
#include "settings/SettingsText.h"

namespace {

using settings_text::oneOf;
using settings_text::range;
using settings_text::TSettingKey;

// The port keys in the order they are written. Speed is in units of
// 100 bit/s: 2400 to 115200 bit/s.
constexpr TSettingKey kPortKeys[] = {
    {u"SIOType", 1, 1, oneOf(1, 2, 4)}, {u"Speed", 4, 192, oneOf(24, 48, 96, 192, 384, 576, 1152)},
    {u"Length", 1, 2, oneOf(1, 2)},     {u"Parity", 1, 2, oneOf(1, 2, 4)},
    {u"Stop", 1, 1, oneOf(1, 2)},       {u"Flow", 1, 1, oneOf(1, 4)},
    {u"Timeout", 3, 3, range(1, 127)},  {u"Retry", 3, 2, range(0, 255)},
    {u"TxWait", 3, 3, range(0, 255)},   {u"DefTxVal", 1, 1, oneOf(0, 1)},
    {u"VCC", 1, 0, oneOf(0, 1)},
};
constexpr std::size_t kPortKeyCount = std::size(kPortKeys);

}  // namespace

uint32_t CMOD_SIOM::ED_MaxPortConfigSize(uint16_t connectType, uint16_t* size) {
  if (size == nullptr) return ED_RESULT_BAD_PARAM;
  const uint32_t result = settings_text::checkConnectType(connectType, size);
  if (result != ED_RESULT_OK) return result;
  *size = settings_text::textBytes(kPortKeys);
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_GetDefaultPortSetting(uint16_t connectType, u16char* text) {
  if (text == nullptr) return ED_RESULT_BAD_PARAM;
  const uint32_t result = settings_text::checkConnectType(connectType, text);
  if (result != ED_RESULT_OK) return result;
  settings_text::writeDefaults(kPortKeys, text);
  return ED_RESULT_OK;
}

// Lines whose key is not a port key are passed over; every port key must
// occur, and each occurrence must carry an accepted value.
uint32_t CMOD_SIOM::ED_ValidatePortConfig(uint16_t connectType, const u16char* text) {
  const uint32_t result = settings_text::checkConnectType<u16char>(connectType, nullptr);
  if (result != ED_RESULT_OK) return result;

  std::array<bool, kPortKeyCount> seen{};
  const auto checkLine = [&seen](uint16_t, const u16char* key, int32_t number) {
    const TSettingKey* row = settings_text::findKey(kPortKeys, key);
    if (row == nullptr) return true;
    if (!row->accepted.accepts(number)) return false;
    seen[static_cast<std::size_t>(row - kPortKeys)] = true;
    return true;
  };
  const settings_text::TFaultyLine faulty = settings_text::findFaultyLine(text, checkLine);
  if (faulty.found) return ED_RESULT_PORT_LINE_BASE + faulty.index;
  for (const bool keySeen : seen) {
    if (!keySeen) return ED_RESULT_PORT_INCOMPLETE;
  }
  return ED_RESULT_OK;
}
