// The serial port settings text: size, default and validation.
#include <array>

#include "driver/CMOD_SIOM.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsReaderInternal.h"
#include "settings/SettingsText.h"

namespace {

using settings_text::kPortKeys;
using settings_text::TSettingKey;

constexpr std::size_t kPortKeyCount = std::size(kPortKeys);
constexpr settings_text::KeyLookup kPortLookup{kPortKeys};

}  // namespace

// The size is in bytes with the NUL: the eleven default lines take 113 units, so 226 bytes. A
// connect type that is not served sets it to 0.
uint32_t CMOD_SIOM::ED_MaxPortConfigSize(uint16_t connectType, uint16_t* size) {
  if (size == nullptr) return ED_RESULT_BAD_PARAM;
  const uint32_t result = settings_text::checkConnectType(connectType, size);
  if (result != ED_RESULT_OK) return result;
  *size = settings_text::textBytes(kPortKeys);
  return ED_RESULT_OK;
}

// The buffer must hold the bytes ED_MaxPortConfigSize reports, as nothing here bounds the write. A
// refused connect type leaves an empty text.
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

  // One flag for each key, not each line, so order is free and a repeated key cannot stand in for
  // a missing one.
  std::array<bool, kPortKeyCount> seen{};
  const auto checkLine = [&seen](uint16_t, const TSettingKey* row, int32_t number) {
    // An unknown key still needs "=" and a line under 100 characters, which findFaultyLine checks
    // first.
    if (row == nullptr) return true;
    if (!row->accepted.accepts(number)) return false;
    // The lookup returns pointers into kPortKeys itself, so the difference is the row index: 1 for
    // Speed.
    seen[static_cast<std::size_t>(row - kPortKeys)] = true;
    return true;
  };
  using settings_internal::findFaultyLine;
  // A faulty line outranks a missing key: a refused value on the third line gives the base plus 2.
  // A null text has no lines and counts as incomplete.
  return settings_internal::validationResult(findFaultyLine(text, kPortLookup, checkLine), seen,
                                             ED_RESULT_PORT_LINE_BASE, ED_RESULT_PORT_INCOMPLETE);
}
