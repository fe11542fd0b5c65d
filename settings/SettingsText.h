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

// A line holds at most 99 characters, so that it, its key and its value fit
// buffers of this many units.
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

// A key table's rows found by the key's text in one probe: a hash of the
// key's length, first and second-to-last characters picks the only row that
// can match. The table's keys are checked at compile time to take distinct
// slots.
class KeyIndex {
 public:
  template <std::size_t N>
  consteval explicit KeyIndex(const TSettingKey (&keys)[N]) : keys_(keys) {
    for (std::size_t i = 0; i < N; ++i) {
      const std::size_t length = keyLength(keys[i].key);
      if (length < 2 || length >= kSlotCount) throw "a key is too short or too long";
      const std::size_t at = slot(keys[i].key, length);
      if (rows_[at] != kEmpty) throw "two keys take the same slot";
      rows_[at] = static_cast<uint8_t>(i);
      lengths_[at] = static_cast<uint8_t>(length);
    }
  }

  // The row whose key is the length characters at key, or null.
  const TSettingKey* find(const u16char* key, std::size_t length) const {
    if (length < 2 || length >= kSlotCount) return nullptr;
    const std::size_t at = slot(key, length);
    if (lengths_[at] != length) return nullptr;
    const TSettingKey& row = keys_[rows_[at]];
    return osUTmemcmp(row.key, key, length * sizeof(u16char)) == 0 ? &row : nullptr;
  }

 private:
  static constexpr std::size_t kSlotCount = 32;
  static constexpr uint8_t kEmpty = 0xFF;

  static constexpr std::size_t keyLength(const u16char* key) {
    std::size_t length = 0;
    while (key[length] != u'\0') ++length;
    return length;
  }
  static constexpr std::size_t slot(const u16char* key, std::size_t length) {
    return (6 * length + 2 * std::size_t{key[0]} + std::size_t{key[length - 2]}) % kSlotCount;
  }
  static constexpr std::array<uint8_t, kSlotCount> filled(uint8_t value) {
    std::array<uint8_t, kSlotCount> slots{};
    slots.fill(value);
    return slots;
  }

  const TSettingKey* keys_;
  std::array<uint8_t, kSlotCount> rows_ = filled(kEmpty);
  std::array<uint8_t, kSlotCount> lengths_ = filled(0);
};

// The first faulty line of a text, or none.
struct TFaultyLine {
  bool found;
  uint16_t index;  // a 16-bit count, as the result codes carry it
};

// Reads text line by line in one pass and stops at the first faulty line: one
// of kBufferSize characters or more, one without "=", or one that
// checkLine(index, row, number) refuses, row being the key's row in keys (null
// for a key of no row) and number the value read with osUTreadDecimal. A null
// text has no lines; an empty text, and the end after a final CR LF, is one
// empty line.
template <typename CheckLine>
TFaultyLine findFaultyLine(const u16char* text, const KeyIndex& keys, CheckLine checkLine);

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

// A line ends at the NUL or at a CR followed by an LF; a lone CR is part of it.
inline bool isLineEnd(const u16char* at) {
  return *at == u'\0' || (*at == u'\r' && at[1] == u'\n');
}

}  // namespace settings_internal

namespace settings_text {

template <typename CheckLine>
TFaultyLine findFaultyLine(const u16char* text, const KeyIndex& keys, CheckLine checkLine) {
  if (text == nullptr) return {false, 0};
  for (uint16_t index = 0;; index = static_cast<uint16_t>(index + 1)) {
    const u16char* const line = text;
    // Every character above "=" (the keys' letters) is none of "=", CR or NUL.
    while (*text > u'=' || (*text != u'=' && !settings_internal::isLineEnd(text))) ++text;
    if (*text != u'=') return {true, index};
    const std::size_t keyLength = static_cast<std::size_t>(text - line);
    ++text;
    const int32_t number = osUTreadDecimal(text);
    while (!settings_internal::isLineEnd(text)) ++text;
    if (static_cast<std::size_t>(text - line) >= kBufferSize) return {true, index};
    if (!checkLine(index, keys.find(line, keyLength), number)) return {true, index};
    if (*text == u'\0') return {false, 0};
    text += 2;
  }
}

}  // namespace settings_text
