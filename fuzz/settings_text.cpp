// Port and node settings texts of any content, validated by the hooks and
// stored through the property store; the texts lie flush against an
// inaccessible page. The default texts are written into buffers of exactly
// the size that the size hooks report.
#include "driver/CMOD_SIOM.h"
#include "fuzz_driver.h"
#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;

GuardedBuffer& page() {
  static GuardedBuffer buffer(1 << 16);
  return buffer;
}

// A default text fills the reported size exactly: its NUL is the last unit.
template <typename SizeHook, typename DefaultHook>
void defaultFitsReportedSize(SizeHook sizeHook, DefaultHook defaultHook) {
  uint16_t bytes = 0;
  const uint32_t sized = sizeHook(&bytes);
  if (sized != ED_RESULT_OK) return;
  const std::size_t units = bytes / sizeof(u16char);
  u16char* text = page().place<u16char>(units);
  FUZZ_CHECK(defaultHook(text) == ED_RESULT_OK);
  FUZZ_CHECK(units != 0 && osUTustrlen(text) == units - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint16_t connectType = input.byte() % 8;
  const uint16_t model = input.byte();
  const bool node = input.flag();
  const String16 source = input.text();

  CMOD_SIOM driver(fuzz::initializedDriver());
  const u16char* text = page().placeText(source.data(), source.size());
  if (node) {
    driver.ED_ValidatePlcConfig(connectType, model, text);
    defaultFitsReportedSize(
        [&](uint16_t* bytes) { return driver.ED_MaxPlcConfigSize(connectType, model, bytes); },
        [&](u16char* out) { return driver.ED_GetDefaultPlcSetting(connectType, model, out); });
  } else {
    driver.ED_ValidatePortConfig(connectType, text);
    defaultFitsReportedSize(
        [&](uint16_t* bytes) { return driver.ED_MaxPortConfigSize(connectType, bytes); },
        [&](u16char* out) { return driver.ED_GetDefaultPortSetting(connectType, out); });
  }

  // A text the store accepts reads back as it was given.
  const u16char* section = node ? u"[node]" : u"[port]";
  if (driver.SetProperty(section, text) == ED_RESULT_OK) {
    String16 stored(source.size() + 1, u'\0');
    FUZZ_CHECK(driver.GetProperty(section, stored.data(), static_cast<uint16_t>(stored.size())) ==
               ED_RESULT_OK);
    FUZZ_CHECK(osUTustrcmp(stored.c_str(), text) == 0);
  }
  driver.Terminate();
  return 0;
}
