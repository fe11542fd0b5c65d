// The device map with any items, units, column counts, rows and buffer
// sizes: header and labels, the header sizes, cells to items and back, and
// the items of a row. Every output ends at an inaccessible page; nothing is
// written past a size given, and a cell maps back to where it came from.
#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "fuzz_driver.h"
#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

// Shared by header() and cells(): each place() call lays out the page afresh, so a pointer from an
// earlier call must not be used after the next one.
GuardedBuffer& headerPage() {
  static GuardedBuffer buffer;
  return buffer;
}
GuardedBuffer& columnsPage() {
  static GuardedBuffer buffer(1 << 16);
  return buffer;
}

// One set of arguments for all the calls on an input. A cell maps back to its row and column only
// under the same model, unit and column count, so both directions take them from here.
struct MapCall {
  uint16_t model;
  uint8_t accessUnit;
  uint8_t columnCount;
  TdaAT_Item item;
};

// Runs the header call twice: at sizes from the input, where even 0 must give ED_RESULT_OK, then
// at the sizes the driver itself reports.
void header(CMOD_SIOM& driver, MapCall& call, uint16_t headerSize, uint16_t columnsSize) {
  u16char* headerText = headerPage().place<u16char>(headerSize);
  u16char* columnsText = columnsPage().place<u16char>(columnsSize);
  uint32_t rows = 0;
  FUZZ_CHECK(driver.GetDeviceMapHeader(call.model, &call.item, headerText, headerSize, columnsText,
                                       columnsSize, &rows, call.accessUnit,
                                       call.columnCount) == ED_RESULT_OK);

  uint16_t neededHeader = 0;
  uint16_t neededColumns = 0;
  if (driver.GetDeviceMapHeaderSize(call.model, &call.item, &neededHeader, &neededColumns,
                                    call.accessUnit, call.columnCount) != ED_RESULT_OK) {
    return;
  }
  // Placed again at the reported sizes, so that a size reported one unit short makes the write run
  // into the inaccessible page.
  headerText = headerPage().place<u16char>(neededHeader);
  columnsText = columnsPage().place<u16char>(neededColumns);
  FUZZ_CHECK(driver.GetDeviceMapHeader(call.model, &call.item, headerText, neededHeader,
                                       columnsText, neededColumns, &rows, call.accessUnit,
                                       call.columnCount) == ED_RESULT_OK);
  // The page catches a size that is too small; this catches one that is too large, or a text cut
  // short. A text of 20 units must report 21.
  FUZZ_CHECK(osUTustrlen(columnsText) + 1 == neededColumns);
}

void cells(CMOD_SIOM& driver, MapCall& call, uint32_t row, uint32_t column, uint16_t itemSize) {
  auto* cell = headerPage().place<uint8_t>(itemSize);
  const uint32_t result = driver.DeviceMapToDeviceItem(call.model, &call.item, row, column, cell,
                                                       itemSize, call.accessUnit, call.columnCount);
  if (result != ED_RESULT_OK) {
    FUZZ_CHECK(isMarkerFilled(cell, itemSize));
    return;
  }
  // Relies on success meaning that itemSize holds a whole item, as the subtraction would wrap
  // otherwise. With itemSize 16, the 8 bytes after the item must keep the marker.
  FUZZ_CHECK(isMarkerFilled(cell + sizeof(TdaAT_Item), itemSize - sizeof(TdaAT_Item)));
  uint32_t backRow = 0;
  uint32_t backColumn = 0;
  FUZZ_CHECK(driver.DeviceItemToDeviceMap(call.model, cell, &backRow, &backColumn, call.accessUnit,
                                          call.columnCount) == ED_RESULT_OK);
  FUZZ_CHECK(backRow == row && backColumn == column);
}

void rowItems(CMOD_SIOM& driver, MapCall& call, uint32_t row, uint32_t itemsSize) {
  auto* items = columnsPage().place<uint8_t>(itemsSize);
  // Here the column count comes before the access unit, the reverse of the other map calls.
  if (driver.GetDeviceItemArray(call.model, &call.item, row, items, itemsSize, call.columnCount,
                                call.accessUnit) != ED_RESULT_OK) {
    FUZZ_CHECK(isMarkerFilled(items, itemsSize));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  MapCall call{};
  call.model = input.byte();
  call.accessUnit = input.byte();
  call.columnCount = input.byte();
  // The order of these reads is the input format: moving one changes what every saved input means.
  const uint16_t headerSize = input.byte() % 8;
  const uint16_t columnsSize = input.u16() % 2048;
  const uint16_t itemSize = input.byte() % 17;
  // Up to 69999, so rows past the 16-bit limit of 65535 are tried too.
  const uint32_t row = input.u32() % 70000;
  const uint32_t column = input.byte();
  const uint32_t itemsSize = input.u16() % 4096;
  call.item = input.item();

  // The device map's hooks read only their arguments: one object serves every input.
  CMOD_SIOM& driver = fuzz::initializedDriver();
  String16 columns = u"previous";
  driver.GetDeviceColumnsString(call.model, &call.item, columns, call.accessUnit, call.columnCount);
  driver.GetDefaultColumnCnt(call.model, &call.item, call.accessUnit);
  header(driver, call, headerSize, columnsSize);
  cells(driver, call, row, column, itemSize);
  rowItems(driver, call, row, itemsSize);
  return 0;
}
