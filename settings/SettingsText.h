// Reading and writing settings texts (lines key=value joined by CR LF), shared
// by the port and the node settings: the key table row, the connect type
// checks, the text writer and the one line reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/ConnectType.h"
#include "host/EdTypes.h"
#include "host/osUT.h"

namespace settings_text {

// Each line, its key and its value are read into buffers of this many units,
// so a line holds at most 99 characters.
inline constexpr std::size_t kBufferSize = 100;

// The values a key accepts: either a range, inside which only multiples of
// step count (the lowest value always counts), or a short list.
struct TAcceptedValues {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 1;
  std::array<int32_t, 7> list{};
  std::size_t listSize = 0;

  constexpr bool accepts(int32_t value) const {
    if (listSize != 0) {
      for (std::size_t i = 0; i < listSize; ++i) {
        if (list[i] == value) return true;
      }
      return false;
    }
    if (value < min || value > max) return false;
    return value == min || value % step == 0;
  }
};

constexpr TAcceptedValues range(int32_t min, int32_t max, int32_t step = 1) {
  return {min, max, step, {}, 0};
}

template <typename... Values>
constexpr TAcceptedValues oneOf(Values... values) {
  static_assert(sizeof...(Values) <= 7);
  return {0, 0, 1, {static_cast<int32_t>(values)...}, sizeof...(Values)};
}

// One key of a settings text: its name, the width its value is written with
// (1 meaning no padding, more meaning zero-padded), its default and the values
// it accepts. The rows of a table are written in table order.
struct TSettingKey {
  const u16char* key;
  uint8_t width;
  int32_t defaultValue;
  TAcceptedValues accepted;
};

using KeyTable = std::span<const TSettingKey>;

// The row whose key equals key exactly, or null.
const TSettingKey* findKey(KeyTable keys, const u16char* key);

// Size in bytes of a text written from the table, NUL included: the keys'
// lengths taken at run time plus "=", the value fields and the CR LF pairs.
uint16_t textBytes(KeyTable keys);

// Writes the table's defaults as a settings text; text must hold textBytes.
void writeDefaults(KeyTable keys, u16char* text);

// Writes a settings text of the given values, one for each row in table
// order. A value wider than its row's width is written whole, so text must
// hold textBytes plus the extra digits.
void writeText(KeyTable keys, std::span<const int32_t> values, u16char* text);

// Common connect type check of the settings hooks: ED_RESULT_OK for the served
// connect type; otherwise the code, with a 16-bit 0 written to out's first
// element when out is given.
template <typename Unit>
uint32_t checkConnectType(uint16_t connectType, Unit* out) {
  const uint32_t result = connectTypeResult(connectType);
  if (result != ED_RESULT_OK && out != nullptr) *out = 0;
  return result;
}

// Splits line at its first "=" into key and value (buffers of kBufferSize,
// the line itself being shorter); false, nothing written, without one.
bool splitLine(const u16char* line, u16char* key, u16char* value);

// The first faulty line of a text, or none.
struct TFaultyLine {
  bool found;
  uint16_t index;  // a 16-bit count, as the result codes carry it
};

// Reads text line by line in one pass and stops at the first faulty line: one
// of kBufferSize characters or more (never copied), one without "=", or one
// that checkLine(index, key, number) refuses, the number being the value read
// with osUTutoi. A null text has no lines; an
// empty text, and the end after a final CR LF, is one empty line.
template <typename CheckLine>
TFaultyLine findFaultyLine(const u16char* text, CheckLine checkLine);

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

}  // namespace settings_text

// ---- Implementation of the reader. ----

namespace settings_internal {
// Length of the line that starts at text, up to the next CR LF or the NUL;
// atEnd tells which of the two ended it.
std::size_t lineLength(const u16char* text, bool& atEnd);
}  // namespace settings_internal

namespace settings_text {

template <typename CheckLine>
TFaultyLine findFaultyLine(const u16char* text, CheckLine checkLine) {
  if (text == nullptr) return {false, 0};
  u16char line[kBufferSize];
  u16char key[kBufferSize];
  u16char value[kBufferSize];
  for (uint16_t index = 0;; index = static_cast<uint16_t>(index + 1)) {
    bool atEnd = false;
    const std::size_t length = settings_internal::lineLength(text, atEnd);
    if (length >= kBufferSize) return {true, index};
    osUTustrncpy(line, text, length);
    line[length] = u'\0';
    if (!splitLine(line, key, value)) return {true, index};
    if (!checkLine(index, key, osUTutoi(value))) return {true, index};
    if (atEnd) return {false, 0};
    text += length + 2;
  }
}

}  // namespace settings_text
