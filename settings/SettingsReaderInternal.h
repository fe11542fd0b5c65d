// The one-pass reader of settings texts behind the port and node validation
// hooks: it finds the first faulty line, and the hooks' result follows from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/EdTypes.h"
#include "host/osUT.h"
#include "settings/SettingsText.h"

namespace settings_internal {

using settings_text::TSettingKey;

// The first faulty line of a text, or none.
struct TFaultyLine {
  bool found;
  uint16_t index;  // a 16-bit count, as the result codes carry it
};

// A line ends at the NUL or at a CR followed by an LF; a lone CR is part of it.
inline bool isLineEnd(const u16char* at) {
  return *at == u'\0' || (*at == u'\r' && at[1] == u'\n');
}

// Reads text line by line in one pass and stops at the first faulty line: one
// of kBufferSize characters or more, one without "=", or one that
// checkLine(index, row, number) refuses, row being the key's row in keys (null
// for a key of no row) and number the value read with osUTreadDecimal. A null
// text has no lines; an empty text, and the end after a final CR LF, is one
// empty line.
template <typename CheckLine>
TFaultyLine findFaultyLine(const u16char* text, const settings_text::KeyLookup& keys,
                           CheckLine checkLine) {
  if (text == nullptr) return {false, 0};
  for (uint16_t index = 0;; index = static_cast<uint16_t>(index + 1)) {
    const u16char* const line = text;
    // Every character above "=" (the keys' letters) is none of "=", CR or NUL.
    while (*text > u'=' || (*text != u'=' && !isLineEnd(text))) ++text;
    if (*text != u'=') return {true, index};
    const std::size_t keyLength = static_cast<std::size_t>(text - line);
    ++text;
    const int32_t number = osUTreadDecimal(text);
    while (!isLineEnd(text)) ++text;
    if (static_cast<std::size_t>(text - line) >= settings_text::kBufferSize) return {true, index};
    if (!checkLine(index, keys.find(line, keyLength), number)) {
      return {true, index};
    }
    if (*text == u'\0') return {false, 0};
    text += 2;
  }
}

// The result of a validation: lineBase plus the index of the first faulty
// line; otherwise `incomplete` when one of the required lines or keys is not
// marked present; otherwise ED_RESULT_OK.
template <std::size_t N>
uint32_t validationResult(TFaultyLine faulty, const std::array<bool, N>& present, uint32_t lineBase,
                          uint32_t incomplete) {
  if (faulty.found) return lineBase + faulty.index;
  for (const bool marked : present) {
    if (!marked) return incomplete;
  }
  return ED_RESULT_OK;
}

}  // namespace settings_internal
