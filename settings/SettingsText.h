// Settings texts (lines key=value joined by CR LF), shared by the port and the
// node settings and the conversion: the key table row and its lookups, the
// lengths of the texts a table writes, the writers and the connect type check.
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
constexpr const TSettingKey* findKey(KeyTable keys, const u16char* key) {
  for (const TSettingKey& row : keys) {
    if (osUTustrcmp(row.key, key) == 0) return &row;
  }
  return nullptr;
}

// A table's rows found by the length of a line's key: the key is compared
// only with the keys of its length, a few rows at most. Built at compile time
// for any table of distinct keys shorter than a line; no key set needs tuning.
class KeyLookup {
 public:
  template <std::size_t N>
  consteval explicit KeyLookup(const TSettingKey (&keys)[N]) {
    static_assert(N <= kMaxRows, "a key table of more rows than KeyLookup holds: raise kMaxRows");
    for (std::size_t length = 0; length < kBufferSize; ++length) {
      firstOfLength_[length] = count_;
      for (const TSettingKey& row : keys) {
        if (osUTustrlen(row.key) == length) rows_[count_++] = &row;
      }
    }
    firstOfLength_[kBufferSize] = count_;
    if (count_ != N) throw "a key as long as a line: no line can carry it";
    for (std::size_t i = 0; i < N; ++i) {
      if (findKey(keys, keys[i].key) != &keys[i])
        throw "two rows of one key: the second is never found";
    }
  }

  // The row whose key is the length characters at text, none of them a NUL,
  // or null.
  constexpr const TSettingKey* find(const u16char* text, std::size_t length) const {
    if (length >= kBufferSize) return nullptr;
    for (uint8_t i = firstOfLength_[length]; i != firstOfLength_[length + 1]; ++i) {
      const u16char* key = rows_[i]->key;
      std::size_t at = 0;
      while (at < length && key[at] == text[at]) ++at;
      if (at == length) return rows_[i];
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kMaxRows = 32;

  std::array<const TSettingKey*, kMaxRows> rows_{};
  std::array<uint8_t, kBufferSize + 1> firstOfLength_{};
  uint8_t count_ = 0;
};

// ---- Lengths of the texts a table writes, for the compile-time checks of
// the buffers they are written into, and for the size hooks. ----

// Units of value in decimal, its sign included.
constexpr std::size_t decimalUnits(int64_t value) {
  std::size_t units = value < 0 ? 2 : 1;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  for (; magnitude >= 10; magnitude /= 10) ++units;
  return units;
}

// Units a value takes when written in its row: at least the row's width.
constexpr std::size_t valueUnits(const TSettingKey& row, int64_t value) {
  return decimalUnits(value) > row.width ? decimalUnits(value) : row.width;
}

// The most units that the row's default or a value it accepts takes.
constexpr std::size_t longestAcceptedUnits(const TSettingKey& row) {
  const TAcceptedValues& accepted = row.accepted;
  std::size_t units = valueUnits(row, row.defaultValue);
  const auto widen = [&](int32_t value) {
    if (valueUnits(row, value) > units) units = valueUnits(row, value);
  };
  if (accepted.listSize == 0) {
    widen(accepted.min);
    widen(accepted.max);
  }
  for (std::size_t i = 0; i < accepted.listSize; ++i) widen(accepted.list[i]);
  return units;
}

// Units, NUL included, of a text written from the table whose row i has a
// value of valueUnitsOfRow(i) units: the keys, "=", the values and the CR LF
// pairs between the lines.
template <typename ValueUnitsOfRow>
constexpr std::size_t textUnits(KeyTable keys, ValueUnitsOfRow valueUnitsOfRow) {
  std::size_t units = 1;  // the NUL
  for (std::size_t i = 0; i < keys.size(); ++i) {
    units += osUTustrlen(keys[i].key) + 1 + valueUnitsOfRow(i);
  }
  if (!keys.empty()) units += 2 * (keys.size() - 1);
  return units;
}

// Units of a text whose values fill their widths exactly, as the defaults do.
constexpr std::size_t textUnitsAtWidths(KeyTable keys) {
  return textUnits(keys, [keys](std::size_t i) -> std::size_t { return keys[i].width; });
}

// The table's default text fits textUnitsAtWidths, the size the size hooks
// report and the host allocates for it, and that size fits their 16-bit count.
constexpr bool defaultTextFitsItsSize(KeyTable keys) {
  for (const TSettingKey& row : keys) {
    if (valueUnits(row, row.defaultValue) != row.width) return false;
  }
  return textUnitsAtWidths(keys) * sizeof(u16char) <= UINT16_MAX;
}

// Size in bytes of a text written from the table, NUL included: the keys'
// lengths plus "=", the value fields and the CR LF pairs.
constexpr uint16_t textBytes(KeyTable keys) {
  return static_cast<uint16_t>(textUnitsAtWidths(keys) * sizeof(u16char));
}

// Writes the table's defaults as a settings text; text must hold textBytes.
void writeDefaults(KeyTable keys, u16char* text);

// Writes a settings text of the given values, one for each row in table
// order. A value wider than its row's width is written whole, so text must
// hold textUnits with valueUnits of each value.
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

}  // namespace settings_text
