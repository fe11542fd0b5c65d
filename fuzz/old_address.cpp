// Old address texts of both forms under any convert mode: the old text lies
// flush against an inaccessible page, and the new text goes into a buffer
// of exactly the old text's size, the room the host is told suffices. The
// base's item form is driven with the same text.
#include <cstring>

#include "driver/CMOD_SIOM.h"
#include "fuzz_input.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static GuardedBuffer oldPage;
  static GuardedBuffer newPage;
  static GuardedBuffer indexPage;
  fuzz::FuzzInput input(data, size);
  const uint16_t convertMode = input.u16() % 20;
  const bool convertFlag = input.flag();
  const String16 source = input.text();

  CMOD_SIOM driver;
  u16char* oldText = oldPage.placeText(source.data(), source.size());
  u16char* newText = newPage.place<u16char>(source.size() + 1);
  auto* nodeIndex = indexPage.place<uint8_t>(1);
  const bool converted =
      driver.CVT_OldStringToNewString(oldText, convertMode, nodeIndex, newText, convertFlag);
  FUZZ_CHECK(std::memcmp(oldText, source.data(), source.size() * sizeof(u16char)) == 0);
  if (convertMode >= 16) FUZZ_CHECK(!converted);
  if (!converted) {
    FUZZ_CHECK(isMarkerFilled(newText, (source.size() + 1) * sizeof(u16char)));
    FUZZ_CHECK(isMarkerFilled(nodeIndex, 1));
  }
  if (converted && (convertMode & 1) == 0) FUZZ_CHECK(*nodeIndex == 0);

  auto* item = newPage.place<TdaAT_Item>(1);
  nodeIndex = indexPage.place<uint8_t>(1);
  if (!driver.CVT_OldStringToNewItem(oldText, convertMode, nodeIndex, item, convertFlag)) {
    FUZZ_CHECK(isMarkerFilled(item, sizeof *item));
  }
  return 0;
}
