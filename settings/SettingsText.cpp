// Writing settings texts, lines key=value joined by CR LF, and splitting a line.
#include "settings/SettingsText.h"

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"

namespace settings_text {

namespace {

// Appends one line "key=value" of a text, the CR LF in front of every line but
// the first, and the NUL after it; returns the NUL's place. A width of 2 or
// more is zero-padded, 1 is the value as it is.
u16char* appendLine(u16char* text, bool first, const TSettingKey& row, int32_t value) {
  if (!first) {
    *text++ = u'\r';
    *text++ = u'\n';
  }
  text = osUTputText(text, row.key);
  *text++ = u'=';
  text = osUTputDecimal(text, value, row.width);
  *text = u'\0';
  return text;
}

}  // namespace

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
