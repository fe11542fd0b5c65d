// Reading and writing settings texts: lines key=value joined by CR LF.
#include "settings/SettingsText.h"

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"

namespace settings_text {

namespace {

constexpr const u16char* kLineEnd = u"\r\n";

// Line format of a value written at a width; a width of 1 is written unpadded.
const u16char* lineFormat(uint8_t width) {
  switch (width) {
    case 2:
      return u"%s=%02d";
    case 3:
      return u"%s=%03d";
    case 4:
      return u"%s=%04d";
    default:
      return u"%s=%d";
  }
}

// Appends one line of a text, the CR LF in front of every line but the first.
u16char* appendLine(u16char* text, bool first, const TSettingKey& row, int32_t value) {
  if (!first) text += osUTusprintf(text, kLineEnd);
  return text + osUTusprintf(text, lineFormat(row.width), row.key, value);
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
