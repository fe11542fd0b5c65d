// Reading and writing settings texts: lines key=value joined by CR LF.
#include "settings/SettingsText.h"

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"

namespace settings_text {

namespace {

// Zero-padding width of a value written at a row's width: 2 to 4 are padded,
// 1 is written unpadded.
std::size_t padWidth(uint8_t width) { return width >= 2 && width <= 4 ? width : 0; }

// Appends one line "key=value" of a text, the CR LF in front of every line but
// the first, and the NUL after it; returns the NUL's place.
u16char* appendLine(u16char* text, bool first, const TSettingKey& row, int32_t value) {
  if (!first) {
    *text++ = u'\r';
    *text++ = u'\n';
  }
  text = osUTputText(text, row.key);
  *text++ = u'=';
  text = osUTputDecimal(text, value, padWidth(row.width));
  *text = u'\0';
  return text;
}

}  // namespace

const TSettingKey* findKey(KeyTable keys, const u16char* key) {
  for (const TSettingKey& row : keys) {
    if (osUTustrcmp(row.key, key) == 0) return &row;
  }
  return nullptr;
}

uint16_t textBytes(KeyTable keys) {
  std::size_t units = 1;  // the NUL
  for (const TSettingKey& row : keys) units += osUTustrlen(row.key) + 1 + row.width;
  units += 2 * (keys.size() - 1);  // CR LF between the lines
  return static_cast<uint16_t>(units * sizeof(u16char));
}

void writeDefaults(KeyTable keys, u16char* text) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    text = appendLine(text, i == 0, keys[i], keys[i].defaultValue);
  }
}

void writeText(KeyTable keys, std::span<const int32_t> values, u16char* text) {
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    text = appendLine(text, i == 0, keys[i], values[i]);
  }
}

bool splitLine(const u16char* line, u16char* key, u16char* value) {
  const u16char* equals = osUTustrchr(line, u'=');
  if (equals == nullptr) return false;
  const std::size_t keyLength = static_cast<std::size_t>(equals - line);
  osUTustrncpy(key, line, keyLength);
  key[keyLength] = u'\0';
  const std::size_t valueLength = osUTustrlen(equals + 1);
  osUTustrncpy(value, equals + 1, valueLength);
  value[valueLength] = u'\0';
  return true;
}

}  // namespace settings_text

bool CMOD_SIOM::DecompositionSetting(const u16char* line, u16char* key, u16char* value) {
  return settings_text::splitLine(line, key, value);
}
