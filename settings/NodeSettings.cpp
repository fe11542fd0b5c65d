// The node settings text: size, default and validation with the Modbus request limits.
#include <array>

#include "driver/CMOD_SIOM.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsReaderInternal.h"
#include "settings/SettingsText.h"

namespace {

using settings_text::kNodeKeys;
using settings_text::TSettingKey;

// A node text needs at least one line for each node key.
constexpr std::size_t kNodeLineCount = std::size(kNodeKeys);

constexpr settings_text::KeyLookup kNodeLookup{kNodeKeys};

// A node line is valid when its key is a node key and its value one the key accepts.
bool isValidNodeLine(const TSettingKey* row, int32_t value) {
  return row != nullptr && row->accepted.accepts(value);
}

}  // namespace

uint32_t CMOD_SIOM::ED_MaxPlcConfigSize(uint16_t connectType, uint16_t model, uint16_t* size) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (size == nullptr) return ED_RESULT_BAD_PARAM;
  const uint32_t result = settings_text::checkConnectType(connectType, size);
  if (result != ED_RESULT_OK) return result;
  *size = settings_text::textBytes(kNodeKeys);
  return ED_RESULT_OK;
}

// The default is the same for every model.
uint32_t CMOD_SIOM::ED_GetDefaultPlcSetting(uint16_t connectType, uint16_t model, u16char* text) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  if (text == nullptr) return ED_RESULT_BAD_PARAM;
  const uint32_t result = settings_text::checkConnectType(connectType, text);
  if (result != ED_RESULT_OK) return result;
  settings_text::writeDefaults(kNodeKeys, text);
  return ED_RESULT_OK;
}

// Every line must carry a node key with an accepted value. The flags stand
// for the first eleven lines, not for keys: eleven valid lines pass even when
// one key repeats and another is missing.
uint32_t CMOD_SIOM::ED_ValidatePlcConfig(uint16_t connectType, uint16_t model,
                                         const u16char* text) {
  if (model >= ED_MODEL_LIMIT) return ED_RESULT_BAD_MODEL;
  const uint32_t result = settings_text::checkConnectType<u16char>(connectType, nullptr);
  if (result != ED_RESULT_OK) return result;

  std::array<bool, kNodeLineCount> lineValid{};
  const auto checkLine = [&lineValid](uint16_t index, const TSettingKey* row, int32_t number) {
    if (!isValidNodeLine(row, number)) return false;
    if (index < kNodeLineCount) lineValid[index] = true;
    return true;
  };
  using settings_internal::findFaultyLine;
  return settings_internal::validationResult(findFaultyLine(text, kNodeLookup, checkLine),
                                             lineValid, ED_RESULT_NODE_LINE_BASE,
                                             ED_RESULT_NODE_INCOMPLETE);
}

bool CMOD_SIOM::MODBUS_ED_ValidatePlcConfig(const u16char* key, int32_t value) {
  return isValidNodeLine(settings_text::findKey(kNodeKeys, key), value);
}
