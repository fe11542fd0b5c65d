// The device map command: header, column labels and rows of one area as the
// editor's device map shows them.
#include <algorithm>
#include <charconv>
#include <iomanip>

#include "tools/edhost/Address.h"
#include "tools/edhost/Commands.h"
#include "tools/edhost/Text.h"

namespace edhost {
namespace {

using nlohmann::json;

// Rows shown when the command line names none.
constexpr uint32_t kDefaultRows = 16;
// Room for the labels of 255 columns ("4064," is the widest label of the bit areas).
constexpr uint16_t kColumnsCapacity = 2048;

// Both ends are included, so a single row has first equal to last.
struct RowRange {
  uint32_t first;
  uint32_t last;
};

// "A-B" counted from 0, both included; the first rows for "".
RowRange rowRange(const std::string& rows, uint32_t rowCount) {
  // Needs a rowCount of at least 1, or the subtraction would wrap; deviceMap returns before this
  // call when there are no rows. 100 rows give 0-15, 5 rows give 0-4.
  if (rows.empty()) return {0, std::min(rowCount, kDefaultRows) - 1};
  const std::size_t dash = rows.find('-');
  RowRange range{};
  const char* end = rows.data() + rows.size();
  // Comparing where from_chars stopped refuses trailing characters, as in "3-7x". The test of dash
  // + 1 is needed for "3-": converting an empty piece stops at its end too and would pass.
  const bool parsed =
      dash != std::string::npos &&
      std::from_chars(rows.data(), rows.data() + dash, range.first).ptr == rows.data() + dash &&
      dash + 1 < rows.size() && std::from_chars(rows.data() + dash + 1, end, range.last).ptr == end;
  // Checking last against rowCount bounds first as well, since first is no greater. With 12 rows,
  // 0-11 passes and 0-12 is refused.
  if (!parsed || range.first > range.last || range.last >= rowCount) {
    throw InputError("rows " + rows + ": give A-B with A <= B < " + std::to_string(rowCount));
  }
  return range;
}

std::vector<std::string> splitLabels(const std::string& labels) {
  std::vector<std::string> split;
  std::size_t start = 0;
  // The <= keeps an empty label after a final comma: "A," gives "A" and "". An empty text must
  // give no labels at all, which deviceMap takes as no columns, hence the second condition.
  while (start <= labels.size() && !labels.empty()) {
    std::size_t comma = labels.find(',', start);
    if (comma == std::string::npos) comma = labels.size();
    split.push_back(labels.substr(start, comma - start));
    start = comma + 1;
  }
  return split;
}

}  // namespace

// Asks the driver for the header first, then for the first address of each row in the range.
// Printing waits until all rows are obtained, so a refused row ends the command without half a map
// on the output.
int deviceMap(Driver& driver, const Output& output, const MapOptions& options,
              const std::string& areaWord) {
  const Area& area = areaNamed(areaWord);
  const AddressOptions& address = options.address;
  const uint8_t unit = unitCode(address.unit);
  const bool bit = address.bit || unit == ED_UNIT_BIT;
  // Only the device code is set; the zeroed item names the area to both the header call and the
  // row calls.
  TdaAT_Item item{};
  item.deviceCode = area.deviceCode;
  u16char header[8] = {};
  u16char columns[kColumnsCapacity] = {};
  uint32_t rowCount = 0;
  const uint32_t result =
      driver.call.GetDeviceMapHeader(driver.object, address.model, &item, header, 8, columns,
                                     kColumnsCapacity, &rowCount, unit, options.columns);
  if (result != ED_RESULT_OK) {
    reportRefusal(output, "map " + areaWord, result, CodeContext::kArithmetic);
    return kExitRefused;
  }
  const std::vector<std::string> labels = splitLabels(toUtf8(columns));
  if (rowCount == 0 || labels.empty()) {
    output.err << "edhost: map " << areaWord << ": the driver reports no rows or no columns\n";
    return kExitRefused;
  }
  const RowRange range = rowRange(options.rows, rowCount);
  // The labels obtained set the row width, not options.columns, so the row addresses match the
  // columns printed above them.
  const auto columnCount = static_cast<uint8_t>(labels.size());

  json rows = json::array();
  std::vector<std::string> heads;
  for (uint32_t row = range.first; row <= range.last; ++row) {
    TdaAT_Item cell{};
    std::string text;
    const uint32_t cellResult = driver.call.DeviceMapToDeviceItem(
        driver.object, address.model, &item, row, 0, &cell, sizeof cell, unit, columnCount);
    // The order matters: formatAddress runs only once the driver has filled the cell.
    if (cellResult != ED_RESULT_OK ||
        formatAddress(driver, address.model, bit, cell, text) != ED_RESULT_OK) {
      // A cellResult that is still OK means formatAddress refused. Its own code was not kept, so
      // ED_RESULT_BAD_DEVICE stands in for it.
      reportRefusal(output, "map " + areaWord + " row " + std::to_string(row),
                    cellResult != ED_RESULT_OK ? cellResult : ED_RESULT_BAD_DEVICE,
                    CodeContext::kArithmetic);
      return kExitRefused;
    }
    heads.push_back(text);
    rows.push_back({{"row", row}, {"first", text}});
  }

  if (output.json) {
    output.out << json{{"area", area.name},
                       {"header", toUtf8(header)},
                       {"columns", labels},
                       {"rowCount", rowCount},
                       {"rows", rows}}
                      .dump(2)
               << '\n';
    return kExitOk;
  }
  // One more than the longest label keeps a blank between columns: labels up to "15" give a width
  // of 3. The minimum of 2 does the same for the dots.
  std::size_t cellWidth = 2;
  for (const std::string& label : labels) cellWidth = std::max(cellWidth, label.size() + 1);
  std::size_t headWidth = 0;
  for (const std::string& head : heads) headWidth = std::max(headWidth, head.size());
  const int cell = static_cast<int>(cellWidth);
  output.out << area.name << " map: header \"" << toUtf8(header) << "\", " << labels.size()
             << " columns, " << rowCount << " rows; rows " << range.first << "-" << range.last
             << '\n';
  // Blanks as wide as the longest row address put the labels above their cells.
  output.out << std::string(headWidth, ' ');
  for (const std::string& label : labels) output.out << std::setw(cell) << label;
  output.out << '\n';
  for (const std::string& head : heads) {
    // std::left stays in force until changed, so std::right must follow for the dots to line up
    // under the right-aligned labels. setw applies to one output only and is given again each
    // time.
    output.out << std::left << std::setw(static_cast<int>(headWidth)) << head << std::right;
    for (std::size_t c = 0; c < labels.size(); ++c) output.out << std::setw(cell) << ".";
    output.out << '\n';
  }
  return kExitOk;
}

}  // namespace edhost
