// Types that cross the boundary between the editor host and a driver module:
// the 8-byte device item, its header word, the growable 16-bit string and the
// result codes. Every other header of the module includes this one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// 16-bit text unit of every text that crosses the host boundary.
using u16char = char16_t;

// The growable 16-bit string that the base class and the driver pass by
// reference: assigned from a text, appended to, read as a text (c_str()).
using String16 = std::u16string;

// Header word of a device item. Stored by the host as part of the item, so the
// bit positions are fixed: bitNo 0-5, typeFlag 6, unit 8-10, modelFlag 11.
struct TdaAT_Header {
  uint16_t value;

  static constexpr uint16_t kBitNoMask = 0x003F;
  static constexpr uint16_t kTypeFlag = 0x0040;
  static constexpr uint16_t kUnitMask = 0x0700;
  static constexpr int kUnitShift = 8;
  static constexpr uint16_t kModelFlag = 0x0800;

  constexpr uint8_t bitNo() const { return static_cast<uint8_t>(value & kBitNoMask); }
  constexpr uint8_t unit() const { return static_cast<uint8_t>((value & kUnitMask) >> kUnitShift); }
  constexpr bool typeFlag() const { return (value & kTypeFlag) != 0; }
  constexpr bool modelFlag() const { return (value & kModelFlag) != 0; }

  constexpr void SetBitNo(uint8_t bitNo) {
    value = static_cast<uint16_t>((value & ~kBitNoMask) | (bitNo & kBitNoMask));
  }
  constexpr void SetUnit(uint8_t unit) {
    value = static_cast<uint16_t>((value & ~kUnitMask) | ((unit << kUnitShift) & kUnitMask));
  }
  constexpr void SetTypeFlag(bool on) { setFlag(kTypeFlag, on); }
  constexpr void SetModelFlag(bool on) { setFlag(kModelFlag, on); }

 private:
  constexpr void setFlag(uint16_t flag, bool on) {
    value = static_cast<uint16_t>(on ? (value | flag) : (value & ~flag));
  }
};

// The device item the host stores with every screen element: four 16-bit
// little-endian fields, the 32-bit address split low half first so that the
// record has no 32-bit field (and no padding or alignment beyond 2).
struct TdaAT_Item {
  TdaAT_Header header;
  uint16_t deviceCode;
  uint16_t addressLow;
  uint16_t addressHigh;

  constexpr uint32_t address() const {
    return (static_cast<uint32_t>(addressHigh) << 16) | addressLow;
  }
  constexpr void SetAddress(uint32_t address) {
    addressLow = static_cast<uint16_t>(address & 0xFFFF);
    addressHigh = static_cast<uint16_t>(address >> 16);
  }
};

// The stored format: 8 bytes, header at 0, device code at 2, address halves at
// 4 and 6, each little-endian.
static_assert(std::endian::native == std::endian::little, "the item is stored little-endian");
static_assert(sizeof(TdaAT_Header) == 2);
static_assert(sizeof(TdaAT_Item) == 8);
static_assert(alignof(TdaAT_Item) == 2);
static_assert(offsetof(TdaAT_Item, header) == 0);
static_assert(offsetof(TdaAT_Item, deviceCode) == 2);
static_assert(offsetof(TdaAT_Item, addressLow) == 4);
static_assert(offsetof(TdaAT_Item, addressHigh) == 6);
static_assert(std::is_trivially_copyable_v<TdaAT_Item>);
static_assert(std::is_standard_layout_v<TdaAT_Item>);

// The host hands items over as untyped pointers that may be unaligned: every
// read and write of one goes through these two.
inline TdaAT_Item loadItem(const void* in) {
  TdaAT_Item item;
  std::memcpy(&item, in, sizeof item);
  return item;
}

inline void storeItem(const TdaAT_Item& item, void* out) { std::memcpy(out, &item, sizeof item); }

// Result codes of the ED_* hooks.
inline constexpr uint32_t ED_RESULT_OK = 0;
inline constexpr uint32_t ED_RESULT_BAD_PARAM = 2;
inline constexpr uint32_t ED_RESULT_UNSUPPORTED = 3;
inline constexpr uint32_t ED_RESULT_BAD_DEVICE = 4;
inline constexpr uint32_t ED_RESULT_SYNTAX = 5;
inline constexpr uint32_t ED_RESULT_RANGE = 6;
inline constexpr uint32_t ED_RESULT_BAD_MODEL = 8;
inline constexpr uint32_t ED_RESULT_NODE_LINE_BASE = 16;
inline constexpr uint32_t ED_RESULT_NODE_INCOMPLETE = 26;
inline constexpr uint32_t ED_RESULT_PORT_LINE_BASE = 32;
inline constexpr uint32_t ED_RESULT_PORT_INCOMPLETE = 42;

// Codes of the host stand-in's own operations, chosen far from the driver's.
inline constexpr uint32_t ED_RESULT_NOT_FOUND = 0x100;
inline constexpr uint32_t ED_RESULT_BUFFER_TOO_SMALL = 0x101;
inline constexpr uint32_t ED_RESULT_NOT_SUPPORTED = 0x102;
// An export's work could not complete: an allocation failed (or anything else
// was thrown inside the module); the driver object is as it was before.
inline constexpr uint32_t ED_RESULT_OUT_OF_MEMORY = 0x103;

// Codes of `accessUnit`, the unit in which the address and device map
// operations count; the unit field of an item header holds the same codes.
inline constexpr uint8_t ED_UNIT_OWN = 0;  // the area's own unit
inline constexpr uint8_t ED_UNIT_BIT = 1;
inline constexpr uint8_t ED_UNIT_BYTE = 2;
inline constexpr uint8_t ED_UNIT_WORD = 3;
inline constexpr uint8_t ED_UNIT_DWORD = 4;  // two consecutive words
inline constexpr uint8_t ED_UNIT_QWORD = 5;  // four consecutive words

// `model` is a 4-bit value: 16 and above are refused.
inline constexpr uint16_t ED_MODEL_LIMIT = 16;

// Connect type served by serial drivers.
inline constexpr uint16_t ED_CONNECT_SERIAL = 1;

// The buffers the host passes to CVT_GetPortSetting and CVT_GetNodeSetting, in
// 16-bit units, NUL included. A conversion passes old values on unchecked, so
// its texts can outgrow the settings hooks' sizes; the driver checks at
// compile time that its longest texts fit these.
inline constexpr std::size_t ED_CVT_PORT_TEXT_UNITS = 123;
inline constexpr std::size_t ED_CVT_NODE_TEXT_UNITS = 119;
inline constexpr std::size_t ED_CVT_PORT_NAME_UNITS = 5;
