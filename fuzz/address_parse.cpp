// Address text to device item, in both modes and under any model: the text
// lies flush against an inaccessible page. A failure leaves the item as it
// was; an accepted text is written back and read again to the same item.
// The host's sized form is driven with any item buffer size.
#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

// The longest address text the driver writes, 465536,15, and its NUL.
constexpr std::size_t kAddressTextUnits = 10;

bool isParseResult(uint32_t result) {
  return result == ED_RESULT_OK || result == ED_RESULT_BAD_PARAM || result == ED_RESULT_SYNTAX ||
         result == ED_RESULT_RANGE || result == ED_RESULT_BAD_MODEL;
}

void roundTrip(CMOD_SIOM& driver, uint16_t model, bool bitMode, const TdaAT_Item& parsed) {
  static GuardedBuffer textPage;
  static GuardedBuffer itemPage;
  TdaAT_Item item = parsed;
  u16char* text = textPage.place<u16char>(kAddressTextUnits);
  FUZZ_CHECK(driver.ED_DeviceItemToString(model, bitMode, &item, text) == ED_RESULT_OK);
  const std::size_t length = osUTustrlen(text);
  FUZZ_CHECK(length == 6 || length == 9);
  auto* again = itemPage.place<TdaAT_Item>(1);
  FUZZ_CHECK(driver.ED_StringToDeviceItem(model, bitMode, text, again) == ED_RESULT_OK);
  FUZZ_CHECK(std::memcmp(again, &parsed, sizeof parsed) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static GuardedBuffer textPage;
  static GuardedBuffer itemPage;
  fuzz::FuzzInput input(data, size);
  const uint16_t model = input.byte();
  const bool bitMode = input.flag();
  const uint16_t itemSize = input.byte() % 17;
  const String16 source = input.text();
  const u16char* text = textPage.placeText(source.data(), source.size());

  CMOD_SIOM driver;
  auto* item = itemPage.place<TdaAT_Item>(1);
  const uint32_t result = driver.ED_StringToDeviceItem(model, bitMode, text, item);
  FUZZ_CHECK(isParseResult(result));
  FUZZ_CHECK(model < 16 || result == ED_RESULT_BAD_MODEL);
  if (result != ED_RESULT_OK) FUZZ_CHECK(isMarkerFilled(item, sizeof *item));
  const TdaAT_Item parsed = *item;
  if (result == ED_RESULT_OK) roundTrip(driver, model, bitMode, parsed);

  // The sized form: the hook's answer when the item fits, else nothing written.
  auto* out = itemPage.place<uint8_t>(itemSize);
  const uint32_t sized = driver.StringToDeviceItem(model, text, out, itemSize, bitMode);
  if (itemSize < sizeof(TdaAT_Item)) {
    FUZZ_CHECK(sized == ED_RESULT_BUFFER_TOO_SMALL);
    FUZZ_CHECK(isMarkerFilled(out, itemSize));
    return 0;
  }
  FUZZ_CHECK(sized == result);
  if (sized != ED_RESULT_OK) {
    FUZZ_CHECK(isMarkerFilled(out, itemSize));
    return 0;
  }
  FUZZ_CHECK(std::memcmp(out, &parsed, sizeof parsed) == 0);
  FUZZ_CHECK(isMarkerFilled(out + sizeof parsed, itemSize - sizeof parsed));
  return 0;
}
