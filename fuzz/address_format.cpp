// Device item to address text for any 8 bytes under any model, into buffers
// that end at an inaccessible page: the hook's buffer of the longest text,
// the host's sized form at size 0, one short, exact fit and any size. An
// item that is written as text reads back to its area, address and bit.
#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

// The longest address text, 465536,15, and the default texts, 400001, with NULs.
constexpr std::size_t kAddressTextUnits = 10;
constexpr std::size_t kDefaultTextUnits = 7;

GuardedBuffer& page() {
  static GuardedBuffer buffer;
  return buffer;
}

void readsBack(CMOD_SIOM& driver, uint16_t model, bool bitMode, const TdaAT_Item& item,
               const u16char* text) {
  TdaAT_Item parsed{};
  FUZZ_CHECK(driver.ED_StringToDeviceItem(model, bitMode, text, &parsed) == ED_RESULT_OK);
  FUZZ_CHECK(parsed.deviceCode == item.deviceCode);
  FUZZ_CHECK(parsed.address() == item.address());
  FUZZ_CHECK(parsed.header.bitNo() == item.header.bitNo());
}

void sizedForm(CMOD_SIOM& driver, uint16_t model, bool bitMode, TdaAT_Item item,
               uint32_t hookResult, std::size_t length, uint16_t fuzzedSize) {
  // The host's item may lie at any address: an odd one here.
  static uint8_t unaligned[sizeof(TdaAT_Item) + 1];
  std::memcpy(unaligned + 1, &item, sizeof item);
  const auto exact = static_cast<uint16_t>(length + 1);
  const uint16_t sizes[] = {0, static_cast<uint16_t>(exact - 1), exact, fuzzedSize};
  for (const uint16_t size : sizes) {
    u16char* out = page().place<u16char>(size);
    const uint32_t result = driver.DeviceItemToString(model, unaligned + 1, out, size, bitMode);
    if (hookResult != ED_RESULT_OK) {
      FUZZ_CHECK(result == hookResult);
      FUZZ_CHECK(isMarkerFilled(out, size * sizeof(u16char)));
      continue;
    }
    if (size < exact) {
      FUZZ_CHECK(result == ED_RESULT_BUFFER_TOO_SMALL);
      FUZZ_CHECK(isMarkerFilled(out, size * sizeof(u16char)));
      continue;
    }
    FUZZ_CHECK(result == ED_RESULT_OK);
    FUZZ_CHECK(osUTustrlen(out) == length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint16_t model = input.byte();
  const bool bitMode = input.flag();
  const uint8_t accessUnit = input.byte();
  const uint8_t addressKind = input.byte();
  const uint16_t fuzzedSize = input.byte();
  TdaAT_Item item = input.item();

  CMOD_SIOM driver;
  TdaAT_Item copy = item;
  u16char* text = page().place<u16char>(kAddressTextUnits);
  const uint32_t result = driver.ED_DeviceItemToString(model, bitMode, &copy, text);
  FUZZ_CHECK(result == ED_RESULT_OK || result == ED_RESULT_BAD_DEVICE ||
             result == ED_RESULT_BAD_MODEL);
  FUZZ_CHECK(std::memcmp(&copy, &item, sizeof item) == 0);
  const std::size_t length = osUTustrlen(text);
  if (result != ED_RESULT_OK) FUZZ_CHECK(length == 0);
  if (result == ED_RESULT_OK) {
    FUZZ_CHECK(length == 6 || length == 9);
    readsBack(driver, model, bitMode, item, text);
  }
  sizedForm(driver, model, bitMode, item, result, length, fuzzedSize);

  String16 number = u"previous";
  driver.DeviceItemAddressString(model, &copy, accessUnit, number);

  text = page().place<u16char>(kDefaultTextUnits);
  const uint32_t kind = driver.ED_GetDefaultAddressString(model, addressKind, text);
  if (kind != ED_RESULT_OK) FUZZ_CHECK(isMarkerFilled(text, kDefaultTextUnits * sizeof(u16char)));

  auto* defaultItem = page().place<uint8_t>(fuzzedSize % 17);
  if (driver.GetDefaultAddress(model, addressKind, defaultItem, fuzzedSize % 17) != ED_RESULT_OK) {
    FUZZ_CHECK(isMarkerFilled(defaultItem, fuzzedSize % 17));
  }
  return 0;
}
