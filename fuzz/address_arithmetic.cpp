// Address arithmetic on any items, units, offsets and models: first and last
// address, stepping by an offset and the distance between items. A result
// that steps an item and the distance back agree, a step never leaves the
// area, and a failure before the output is cleared leaves it untouched. The
// host's sized form is driven with any item size and with one record as
// both input and output.
#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "fuzz_input.h"
#include "modbus/DeviceTable.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

GuardedBuffer& page() {
  static GuardedBuffer buffer;
  return buffer;
}

uint8_t areaOf(uint16_t deviceCode) {
  for (uint8_t row = 0; row < 4; ++row) {
    if (MODBUS_DeviceTable[row].deviceCode == deviceCode) return row;
  }
  return kNoDeviceType;
}

bool isArithmeticResult(uint32_t result) {
  return result == ED_RESULT_OK || result == ED_RESULT_BAD_PARAM ||
         result == ED_RESULT_BAD_DEVICE || result == ED_RESULT_BAD_MODEL;
}

// Model, null and device code checks come before the output is touched.
void untouchedOnEarlyFailure(uint16_t model, uint16_t deviceCode, const TdaAT_Item* out) {
  if (model >= 16 || areaOf(deviceCode) == kNoDeviceType) {
    FUZZ_CHECK(isMarkerFilled(out, sizeof *out));
  }
}

void firstAndLast(CMOD_SIOM& driver, uint16_t model, uint8_t unit, TdaAT_Item item) {
  auto* out = page().place<TdaAT_Item>(1);
  uint32_t result = driver.ED_GetFirstAddress(model, unit, &item, out);
  FUZZ_CHECK(isArithmeticResult(result));
  if (result != ED_RESULT_OK) untouchedOnEarlyFailure(model, item.deviceCode, out);
  if (result == ED_RESULT_OK) FUZZ_CHECK(out->address() == 0 && out->deviceCode == item.deviceCode);

  out = page().place<TdaAT_Item>(1);
  result = driver.ED_GetLastAddress(model, unit, &item, out);
  FUZZ_CHECK(isArithmeticResult(result));
  if (result != ED_RESULT_OK) untouchedOnEarlyFailure(model, item.deviceCode, out);
  if (result == ED_RESULT_OK) {
    FUZZ_CHECK(out->address() <= MODBUS_DeviceTable[areaOf(item.deviceCode)].maxAddress);
  }
}

void stepAndMeasure(CMOD_SIOM& driver, uint16_t model, uint8_t unit, TdaAT_Item item,
                    int32_t offset) {
  auto* moved = page().place<TdaAT_Item>(1);
  const uint32_t result = driver.ED_GetDeviceItemFromOffset(model, unit, &item, offset, moved);
  FUZZ_CHECK(isArithmeticResult(result));
  if (result != ED_RESULT_OK) {
    untouchedOnEarlyFailure(model, item.deviceCode, moved);
    return;
  }
  FUZZ_CHECK(moved->deviceCode == item.deviceCode);
  FUZZ_CHECK(moved->address() <= MODBUS_DeviceTable[areaOf(item.deviceCode)].maxAddress);
  // The distance back, in the same unit, is the offset.
  TdaAT_Item target = *moved;
  int64_t difference = 0;
  FUZZ_CHECK(driver.ED_CompareDeviceItem(model, unit, &target, &item, &difference) == ED_RESULT_OK);
  FUZZ_CHECK(difference == offset);
}

void distance(CMOD_SIOM& driver, uint16_t model, uint8_t unit, TdaAT_Item first,
              TdaAT_Item second) {
  auto* difference = page().place<int64_t>(1);
  const uint32_t result = driver.ED_CompareDeviceItem(model, unit, &first, &second, difference);
  FUZZ_CHECK(isArithmeticResult(result));
  if (model >= 16) FUZZ_CHECK(isMarkerFilled(difference, sizeof *difference));
}

// The host's sized offset form; the record given as output is also the input.
void sizedStep(CMOD_SIOM& driver, uint16_t model, uint8_t unit, TdaAT_Item item, int32_t offset,
               uint16_t itemSize) {
  TdaAT_Item expected{};
  const uint32_t hook = driver.ED_GetDeviceItemFromOffset(model, unit, &item, offset, &expected);
  auto* out = page().place<uint8_t>(itemSize);
  const uint32_t result = driver.GetDeviceItemFromOffset(model, &item, offset, out, itemSize, unit);
  if (itemSize < sizeof(TdaAT_Item)) {
    FUZZ_CHECK(result == ED_RESULT_BUFFER_TOO_SMALL && isMarkerFilled(out, itemSize));
    return;
  }
  FUZZ_CHECK(result == hook);
  FUZZ_CHECK(isMarkerFilled(out + sizeof(TdaAT_Item), itemSize - sizeof(TdaAT_Item)));
  if (result == ED_RESULT_OK) FUZZ_CHECK(std::memcmp(out, &expected, sizeof expected) == 0);

  TdaAT_Item shared = item;
  driver.GetDeviceItemFromOffset(model, &shared, offset, &shared, sizeof shared, unit);
  if (hook == ED_RESULT_OK) FUZZ_CHECK(std::memcmp(&shared, &expected, sizeof expected) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint16_t model = input.byte();
  const uint8_t unit = input.byte();
  const uint16_t itemSize = input.byte() % 17;
  const int32_t offset = input.i32();
  const TdaAT_Item first = input.item();
  const TdaAT_Item second = input.item();

  CMOD_SIOM driver;
  firstAndLast(driver, model, unit, first);
  stepAndMeasure(driver, model, unit, first, offset);
  distance(driver, model, unit, first, second);
  sizedStep(driver, model, unit, first, offset, itemSize);
  return 0;
}
