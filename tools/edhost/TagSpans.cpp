// Tag spans and their overlaps: each tag's bits from its parsed item and unit.
#include "tools/edhost/TagSpans.h"

#include <algorithm>
#include <string_view>

#include "modbus/DeviceTable.h"
#include "tools/edhost/Items.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"

namespace edhost {
namespace {

constexpr uint64_t kElements = kElementsPerArea;

// The bits of one value of the unit; the area's own unit when it has none.
uint64_t unitBits(const std::string& unit, uint16_t deviceCode) {
  // A bare tag's width depends on its area, so the device code matters only when the unit is
  // empty.
  if (!unit.empty()) return bitsOfUnit(unitCode(unit));
  return isBitArea(deviceCode) ? 1 : bitsOfUnit(ED_UNIT_WORD);
}

// edhost's reading of the prefix digit, after a skipped pair: 0 and 1 name the bit areas.
bool namesBitArea(const std::string& text) {
  // "1_40001" skips two characters and tests the 4, so it is no bit area; "00001" tests its first
  // 0 and is one. A text that ends after the pair, such as "1_", fails the size check and is not
  // read past its end.
  const std::size_t at = text.size() > 1 && text[1] == '_' ? 2 : 0;
  return at < text.size() && (text[at] == '0' || text[at] == '1');
}

std::string tagName(const TagSpan& span) {
  std::string text = "line " + std::to_string(span.tag->line);
  if (!span.tag->name.empty()) text += " \"" + shown(span.tag->name) + "\"";
  const std::string unit = span.tag->unit.empty() ? "" : span.tag->unit + " ";
  return text + " (" + unit + span.text + ")";
}

// A header's field without the blanks and quotes around it.
std::string_view trimmedField(std::string_view field) {
  const std::size_t first = field.find_first_not_of(" \"");
  if (first == std::string_view::npos) return {};
  return field.substr(first, field.find_last_not_of(" \"") - first + 1);
}

// The reader takes a header's names in any case.
bool namesAddress(std::string_view field) {
  constexpr std::string_view kAddress = "address";
  // The sizes are compared first because std::equal reads as many characters of kAddress as the
  // field has.
  return field.size() == kAddress.size() &&
         std::equal(field.begin(), field.end(), kAddress.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace

std::string headerHint(const std::string& path, const std::vector<Tag>& tags,
                       const TagListOptions& list) {
  if (list.header || tags.empty() || tags.front().line != 1) return "";
  // Without a header the line is read whole, or its address column alone.
  const std::string& line = tags.front().address;
  std::string columns;
  bool named = false;
  // The bound includes line.size(), so an empty field after a final comma is still listed; the
  // last field sets start to size + 1, which ends the loop.
  for (std::size_t start = 0; start <= line.size();) {
    const std::size_t end = std::min(line.find(',', start), line.size());
    const std::string_view field = trimmedField(std::string_view(line).substr(start, end - start));
    named = named || namesAddress(field);
    columns += (columns.empty() ? "" : ", ") + shown(field);
    start = end + 1;
  }
  if (!named) return "";
  return inputName(path) + ": its first line names columns (" + columns +
         "): read it with --header";
}

bool isBitArea(uint16_t deviceCode) {
  const std::optional<WireArea> area = wireAreaOf(deviceCode);
  // A device code with no wire area counts as a word area.
  return area && wireAreaInfo(*area).bits;
}

uint64_t areaBits(uint16_t deviceCode) {
  return isBitArea(deviceCode) ? kElements : bitsOfUnit(ED_UNIT_WORD) * kElements;
}

bool tagBitMode(bool bit, const Tag& tag) {
  // The command's bit mode overrides even a unit of "word"; the prefix digit is consulted only
  // when the tag names no unit.
  return bit || tag.unit == "bit" || (tag.unit.empty() && namesBitArea(tag.address));
}

uint32_t tagSpan(Driver& driver, uint16_t model, bool bit, const Tag& tag, TagSpan& span) {
  const bool bitMode = tagBitMode(bit, tag);
  TdaAT_Item item{};
  const uint32_t result = parseAddress(driver, model, bitMode, tag.address, item);
  if (result != ED_RESULT_OK) return result;
  // The span keeps a pointer, so the tag must outlive it and stay in place. A refused address
  // returns before this, leaving the span untouched.
  span.tag = &tag;
  span.deviceCode = item.deviceCode;
  // Word 2, bit 5 starts at 2 * 16 + 5 = 37. The end is exclusive, so a single bit there ends at
  // 38, and the cap keeps a wide value from running past its area.
  span.first = uint64_t{item.address()} * 16 + item.header.bitNo();
  span.end = std::min(span.first + unitBits(tag.unit, item.deviceCode), areaBits(item.deviceCode));
  if (formatAddress(driver, model, bitMode, item, span.text) != ED_RESULT_OK)
    span.text = tag.address;
  return ED_RESULT_OK;
}

// The pairs point into `spans`, which must stay alive and unchanged while they are used.
std::vector<std::pair<const TagSpan*, const TagSpan*>> overlaps(const std::vector<TagSpan>& spans) {
  std::vector<const TagSpan*> sorted;
  for (const TagSpan& span : spans) sorted.push_back(&span);
  std::sort(sorted.begin(), sorted.end(), [](const TagSpan* a, const TagSpan* b) {
    if (a->deviceCode != b->deviceCode) return a->deviceCode < b->deviceCode;
    return a->first < b->first;
  });
  std::vector<std::pair<const TagSpan*, const TagSpan*>> found;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Sorting by start lets the scan stop at the first span beginning at or after this one's end.
    // Of 0-64, 16-32 and 32-48, the first pairs with both others, while the last two only touch
    // and make no pair.
    for (std::size_t j = i + 1;
         j < sorted.size() && sorted[j]->deviceCode == sorted[i]->deviceCode &&
         sorted[j]->first < sorted[i]->end;
         ++j) {
      const bool inOrder = sorted[i]->tag->line < sorted[j]->tag->line;
      found.emplace_back(inOrder ? sorted[i] : sorted[j], inOrder ? sorted[j] : sorted[i]);
    }
  }
  // The scan finds pairs in address order; this puts them back in the order of the list's lines.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first->tag->line, a.second->tag->line) <
           std::pair(b.first->tag->line, b.second->tag->line);
  });
  return found;
}

std::string describeOverlap(const TagSpan& a, const TagSpan& b) {
  return tagName(a) + " and " + tagName(b) + " overlap";
}

}  // namespace edhost
