// The device map command: header, column labels and rows of one area as the
// editor's device map shows them.
#include <algorithm>
#include <charconv>
#include <iomanip>

#include "tools/edhost/Items.h"
#include "tools/edhost/SettingsTexts.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/cli/CommandLine.h"
#include "tools/edhost/cli/Options.h"
#include "tools/edhost/commands/Commands.h"

namespace edhost {
namespace {

using nlohmann::json;

// Rows shown when the command line names none.
constexpr uint32_t kDefaultRows = 16;
// Room for the labels of 255 columns ("4064," is the widest label of the bit areas).
constexpr uint16_t kColumnsCapacity = 2048;

// The marks of the cells, and the legend that names them.
constexpr char kInside = '.';
constexpr char kPastTheEnd = '~';
constexpr char kOneTag = '#';
constexpr char kOverlap = '!';
constexpr const char* kLegend = "legend: . a cell of the area, ~ past the end of the area";
constexpr const char* kOverlayLegend =
    "legend: . free, # used by a tag, ! used by overlapping tags, ~ past the end of the area";

// Both ends are included, so a range has at least one row and `deviceMap` loops with `<=`.
struct RowRange {
  uint32_t first;
  uint32_t last;
};

// "A-B" counted from 0, both included; the first rows for "".
RowRange rowRange(const std::optional<std::string>& given, uint32_t rowCount) {
  // Needs a `rowCount` of at least 1, since the unsigned subtraction would wrap at 0; `deviceMap`
  // returns before calling here in that case. With 100 rows the default is 0-15, with 5 rows 0-4.
  if (!given) return {0, std::min(rowCount, kDefaultRows) - 1};
  const NumberRange range = numberRange(*given, "rows", 0, int64_t{rowCount} - 1,
                                        "; give A-B with A <= B < " + std::to_string(rowCount));
  return {static_cast<uint32_t>(range.first), static_cast<uint32_t>(range.last)};
}

// Splits at each comma and keeps empty labels: "0,1," gives "0", "1" and "", while an empty string
// gives no labels at all.
std::vector<std::string> splitLabels(const std::string& labels) {
  std::vector<std::string> split;
  std::size_t start = 0;
  // `<=` lets a trailing comma yield its empty last label. After a last label without a comma,
  // `start` is size + 1, which ends the loop.
  while (start <= labels.size() && !labels.empty()) {
    std::size_t comma = labels.find(',', start);
    if (comma == std::string::npos) comma = labels.size();
    split.push_back(labels.substr(start, comma - start));
    start = comma + 1;
  }
  return split;
}

// The mark of each cell of a row: past the end of the area, or how many tags use it.
std::string rowCells(uint64_t first, uint64_t bits, std::size_t columns, uint16_t deviceCode,
                     const std::vector<TagSpan>& spans, bool overlay) {
  std::string cells;
  for (std::size_t c = 0; c < columns; ++c) {
    // Positions are bits counted from the start of the area: with `first` 160 and 16-bit cells,
    // column 3 starts at bit 208.
    const uint64_t start = first + c * bits;
    // Only the start of the cell decides, so a cell that begins inside the area and runs over its
    // end is still drawn as part of it.
    if (start >= areaBits(deviceCode)) {
      cells += kPastTheEnd;
      continue;
    }
    // The tags' bits within the cell: two bit tags of one word share the cell, not a bit.
    std::vector<std::pair<uint64_t, uint64_t>> used;
    bool shared = false;
    for (const TagSpan& span : spans) {
      // Spans are half-open, `end` being the first bit after the tag, so a tag that ends exactly
      // where the cell starts does not count as using it.
      if (span.deviceCode != deviceCode || span.first >= start + bits || start >= span.end)
        continue;
      // Clip the tag to the cell: in the word cell 160 to 176, a tag on bit 163 becomes {163,
      // 164}, and a tag from 144 to 176 becomes {160, 176}.
      const std::pair<uint64_t, uint64_t> bitsUsed{std::max(span.first, start),
                                                   std::min(span.end, start + bits)};
      for (const auto& other : used) {
        // Strict comparisons keep neighbours apart: {163, 164} and {164, 165} share no bit. Once
        // set, `shared` stays set for the rest of the cell.
        shared = shared || (bitsUsed.first < other.second && other.first < bitsUsed.second);
      }
      used.push_back(bitsUsed);
    }
    // Without an overlay the mark does not depend on `spans`; with one, a cell used by several
    // tags counts as an overlap only if two of them share a bit.
    cells += !overlay || used.empty() ? kInside : shared ? kOverlap : kOneTag;
  }
  return cells;
}

nlohmann::json overlapJson(const std::vector<std::pair<const TagSpan*, const TagSpan*>>& pairs) {
  // Starts as an explicit array so that no overlaps print as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [a, b] : pairs) {
    list.push_back({{"lines", {a->tag->line, b->tag->line}}, {"reason", describeOverlap(*a, *b)}});
  }
  return list;
}

}  // namespace

// Asks the driver for the header first, because the row count and labels it returns bound the row
// range and the per-row calls. Rows are collected before any is printed. A refused tag or an
// overlap in this area still gives the full map, but with `kExitRefused`.
int deviceMap(Driver& driver, const Output& output, const MapOptions& options,
              const std::string& areaWord) {
  const WireAreaInfo& area = areaNamed(areaWord);
  const AddressOptions& address = options.address;
  const uint8_t unit = unitCode(address.unit);
  // A bit access unit forces bit addresses in the row heads even when the bit option is not set.
  const bool bit = address.bit || unit == ED_UNIT_BIT;
  const bool overlay = !options.tags.empty();
  const std::vector<Tag> tags =
      overlay ? readTagList(options.tags, options.list, &output.err) : std::vector<Tag>();
  TdaAT_Item item{};
  item.deviceCode = area.deviceCode;
  u16char header[8] = {};
  u16char columns[kColumnsCapacity] = {};
  uint32_t rowCount = 0;
  const uint32_t result =
      driver.call.GetDeviceMapHeader(driver.object, address.model, &item, header, 8, columns,
                                     kColumnsCapacity, &rowCount, unit, options.columns);
  if (result != ED_RESULT_OK) {
    reportRefusal(output, "map " + shown(areaWord), result, CodeContext::kArithmetic);
    return kExitRefused;
  }
  const std::vector<std::string> labels = splitLabels(toUtf8(columns));
  // Both later steps depend on this check: `rowRange` subtracts 1 from the row count, and the row
  // calls need a column count.
  if (rowCount == 0 || labels.empty()) {
    output.err << "edhost: map " << shown(areaWord)
               << ": the driver reports no rows or no columns\n";
    return kExitRefused;
  }
  const RowRange range = rowRange(options.rows, rowCount);
  // Counted from the labels and not taken from `options.columns`, where 0 leaves the choice to the
  // driver. One byte holds at most 255 columns.
  const auto columnCount = static_cast<uint8_t>(labels.size());

  // The tags laid over the map: those the driver refuses cannot be placed.
  int exit = kExitOk;
  const std::string listName = inputName(options.tags);
  std::vector<TagSpan> spans;
  for (const Tag& tag : tags) {
    TagSpan span{};
    const uint32_t parsed = tagSpan(driver, address.model, false, tag, span);
    if (parsed == ED_RESULT_OK) {
      spans.push_back(span);
      continue;
    }
    reportTextRefusal(output, listName + ":" + std::to_string(tag.line) + ": " + shown(tag.address),
                      tag.address, tagBitMode(false, tag), parsed);
    // The loop goes on, so every refused tag is reported and the remaining ones are still laid
    // over the map.
    exit = kExitRefused;
  }
  if (const std::string hint = headerHint(options.tags, tags, options.list); !hint.empty()) {
    output.err << "edhost: " << hint << '\n';
  }
  // The pairs hold pointers to spans, so `spans` is complete before this point and must not grow
  // afterwards.
  std::vector<std::pair<const TagSpan*, const TagSpan*>> overlapping;
  for (const auto& pair : overlaps(spans)) {
    // Overlaps in other areas are left out and do not affect the exit code.
    if (pair.first->deviceCode == area.deviceCode) overlapping.push_back(pair);
  }
  if (!overlapping.empty()) exit = kExitRefused;

  json rows = json::array();
  std::vector<std::string> heads;
  std::vector<std::string> cells;
  // `range.last` is below `rowCount`, so `row` cannot wrap past the largest 32-bit value and loop
  // forever.
  for (uint32_t row = range.first; row <= range.last; ++row) {
    TdaAT_Item cell{};
    std::string text;
    // Only column 0 is asked for; `rowCells` derives the other cells by adding the unit's width in
    // bits.
    const uint32_t cellResult = driver.call.DeviceMapToDeviceItem(
        driver.object, address.model, &item, row, 0, &cell, sizeof cell, unit, columnCount);
    // `formatAddress` runs only if the driver filled `cell`. Its own result is not kept, so a
    // failure there is reported as `ED_RESULT_BAD_DEVICE`.
    if (cellResult != ED_RESULT_OK ||
        formatAddress(driver, address.model, bit, cell, text) != ED_RESULT_OK) {
      reportRefusal(output, "map " + shown(areaWord) + " row " + std::to_string(row),
                    cellResult != ED_RESULT_OK ? cellResult : ED_RESULT_BAD_DEVICE,
                    CodeContext::kArithmetic);
      return kExitRefused;
    }
    // Word address to bit position: word 10, bit 3 gives 10 * 16 + 3 = 163, the same scale as the
    // tag spans. Widening first keeps the product in 64 bits.
    const uint64_t first = uint64_t{cell.address()} * 16 + cell.header.bitNo();
    heads.push_back(text);
    cells.push_back(
        rowCells(first, bitsOfUnit(unit), labels.size(), area.deviceCode, spans, overlay));
    rows.push_back({{"row", row}, {"first", text}, {"cells", cells.back()}});
  }

  // The JSON carries the overlaps itself, so this path returns before the conflict lines are
  // written to the error stream.
  if (output.json) {
    output.out << json{{"area", area.name}, {"header", toUtf8(header)},
                       {"columns", labels}, {"rowCount", rowCount},
                       {"rows", rows},      {"overlaps", overlapJson(overlapping)}}
                      .dump(2)
               << '\n';
    return exit;
  }
  // Wide enough for the longest label plus a blank: single-character labels give 2, "4064" gives
  // 5.
  std::size_t cellWidth = 2;
  for (const std::string& label : labels) cellWidth = std::max(cellWidth, label.size() + 1);
  std::size_t headWidth = 0;
  for (const std::string& head : heads) headWidth = std::max(headWidth, head.size());
  const int cell = static_cast<int>(cellWidth);
  output.out << area.name << " map: header \"" << toUtf8(header) << "\", "
             << counted(labels.size(), "column") << ", " << counted(rowCount, "row") << "; rows "
             << range.first << "-" << range.last << '\n';
  output.out << (overlay ? kOverlayLegend : kLegend) << '\n';
  // Blank space as wide as the row heads, so that the labels stand above their cells.
  output.out << std::string(headWidth, ' ');
  for (const std::string& label : labels) output.out << std::setw(cell) << label;
  output.out << '\n';
  for (std::size_t r = 0; r < heads.size(); ++r) {
    // `std::left` stays in force on the stream, so `std::right` is restored for the marks;
    // `std::setw` applies to one output only and is repeated.
    output.out << std::left << std::setw(static_cast<int>(headWidth)) << heads[r] << std::right;
    for (const char mark : cells[r]) output.out << std::setw(cell) << mark;
    output.out << '\n';
  }
  // The conflicts after the map they are marked in.
  for (const auto& [a, b] : overlapping) {
    output.err << "edhost: " << listName << ": " << describeOverlap(*a, *b) << '\n';
  }
  return exit;
}

// The parser writes into `options` and `area` after this function has returned, so both are shared
// pointers that the callbacks keep alive. `line` is held by reference and must outlive them.
void addMapCommand(CommandLine& line) {
  auto options = std::make_shared<MapOptions>();
  auto area = std::make_shared<std::string>();
  auto* command = line.app.add_subcommand("map", "the device map of an area");
  addAreaArgument(command, *area);
  addUnitOption(command, options->address.unit, "access unit; the area's own unit when absent");
  addNumber(command, "--columns", options->columns,
            "columns a row, up to 255; 0: the driver's default");
  command->add_option("--rows", options->rows, "rows A-B, counted from 0 (default: the first 16)");
  addModelOption(command, options->address.model);
  command->add_option("--tags", options->tags, "a tag list to lay over the map");
  addTagListOptions(command, options->list);
  command->callback([&line, options, area] {
    // Parsing only stores the work; it runs later, when `line.run` is called with a driver.
    line.run = [&line, options, area](Driver& d) {
      return deviceMap(d, line.output(), *options, *area);
    };
  });
}

}  // namespace edhost
