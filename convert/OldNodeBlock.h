// The old project's node block, a stored format: where its fields lie and
// how a node entry becomes a TOldNodeLimits record. Read byte by byte, so
// neither alignment nor the byte order of the machine matters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/CMOD_SIOM.h"
#include "settings/SettingsKeys.h"

namespace old_node_block {

// Old projects of this model code carry a node block with up to 31 nodes.
inline constexpr uint16_t kOldFormatModel = 227;

// The block starts at this byte of the old project's driver data.
inline constexpr std::size_t kOffsetInOldData = 66;
inline constexpr std::size_t kNodeCountOffset = 9;
inline constexpr std::size_t kFirstEntry = 12;
inline constexpr std::size_t kEntrySize = 6;
// An entry: the slave address, then five bytes of packed request sizes.
inline constexpr std::size_t kPackedOffset = 1;
inline constexpr std::size_t kPackedSize = 5;

static_assert(kFirstEntry + kEntrySize * CMOD_SIOM::kMaxNodes == CMOD_SIOM::kOldNodeBlockSize);

// Request sizes of a node the old project gives none for: packed sizes with a
// zero byte, and the one node of a project without a node block.
inline constexpr TOldNodeLimits kDefaultNodeLimits = {0, 62, 40, 62, 62, 62, 40};

// A field of the 40-bit packed value: its first bit and its width.
struct TPackedField {
  unsigned shift;
  unsigned width;
};
inline constexpr TPackedField kRdIR = {0, 7};
inline constexpr TPackedField kRdHR = {7, 7};
inline constexpr TPackedField kWtHR = {14, 6};
inline constexpr TPackedField kRdDIBlocks = {20, 7};
inline constexpr TPackedField kRdCoilBlocks = {27, 7};
inline constexpr TPackedField kWtCoilBlocks = {34, 6};

inline uint8_t field(uint64_t packed, TPackedField f) {
  return static_cast<uint8_t>((packed >> f.shift) & ((uint64_t{1} << f.width) - 1));
}

// The five packed bytes, least significant first; false when one of them is
// zero, which marks sizes the old editor never set.
inline bool readPacked(const uint8_t* bytes, uint64_t& packed) {
  packed = 0;
  for (std::size_t i = 0; i < kPackedSize; ++i) {
    if (bytes[i] == 0) return false;
    packed |= uint64_t{bytes[i]} << (8 * i);
  }
  return true;
}

// Fills limits from node entry index of the block; false for a slave address
// the node key SlvAddr refuses, leaving limits untouched.
inline bool readNode(const uint8_t* block, std::size_t index, TOldNodeLimits& limits) {
  const uint8_t* entry = block + kFirstEntry + kEntrySize * index;
  const uint8_t slaveAddress = entry[0];
  const settings_text::TSettingKey& slaveKey =
      *settings_text::findKey(settings_text::kNodeKeys, u"SlvAddr");
  if (!slaveKey.accepted.accepts(slaveAddress)) return false;

  uint64_t packed = 0;
  if (!readPacked(entry + kPackedOffset, packed)) {
    limits = kDefaultNodeLimits;
  } else {
    limits.rdCoilBlocks = field(packed, kRdCoilBlocks);
    limits.wtCoilBlocks = field(packed, kWtCoilBlocks);
    limits.rdDIBlocks = field(packed, kRdDIBlocks);
    limits.rdIR = field(packed, kRdIR);
    limits.rdHR = field(packed, kRdHR);
    limits.wtHR = field(packed, kWtHR);
  }
  limits.slvAddr = slaveAddress;
  return true;
}

}  // namespace old_node_block
