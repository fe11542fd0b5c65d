// What a tag of a tag list takes of its area: its first bit and how many,
// in its unit, and the tags whose spans overlap; and the hint at --header.
// Shared by `tags check`, `tags read`, the device map's tag overlay and serve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/edhost/Module.h"
#include "tools/edhost/TagList.h"

namespace edhost {

// Bits counted from the area's start: element n of a register area starts at
// bit 16 × (n − 1), coil n at bit n − 1.
struct TagSpan {
  const Tag* tag;
  uint16_t deviceCode;
  uint64_t first;
  uint64_t end;      // one past the last bit
  std::string text;  // the address text as the driver writes it
};

// A tag is read in bit mode when `bit`, its unit is bit, or it has none and
// names a coil or a discrete input (their own unit).
bool tagBitMode(bool bit, const Tag& tag);

// The driver's code for the tag's text, and `span` filled when it accepts it.
uint32_t tagSpan(Driver& driver, uint16_t model, bool bit, const Tag& tag, TagSpan& span);

// Each pair of spans in one area that share a bit, in the order of the list.
std::vector<std::pair<const TagSpan*, const TagSpan*>> overlaps(const std::vector<TagSpan>& spans);

// "line 2 "pump" (dword 400001) and line 3 (word 400002) overlap".
std::string describeOverlap(const TagSpan& a, const TagSpan& b);

// "FILE: its first line names columns (name, address, unit): read it with --header" for a
// list read without --header whose first line names an address column, and so was taken for
// an address text; "" for any other list.
std::string headerHint(const std::string& path, const std::vector<Tag>& tags,
                       const TagListOptions& list);

// The bits of an area: 65536 coils or inputs, 65536 registers of 16 bits.
uint64_t areaBits(uint16_t deviceCode);
bool isBitArea(uint16_t deviceCode);

}  // namespace edhost
