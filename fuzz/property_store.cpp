// The base's property store and enumerations driven by any sequence of calls
// with any keys, values and buffer sizes. Every output lies flush against an
// inaccessible page; a result that fits is written NUL-terminated within the
// given size, one that does not fit leaves the buffer untouched.
#include "driver/CMOD_SIOM.h"
#include "fuzz_driver.h"
#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

// Keys with a meaning to the store or the driver, chosen by a byte; any other
// byte value makes the key a text of the input.
constexpr const u16char* kKeys[] = {u"[port]", u"[node]",   u"[node],Model", u"[node],SlvAddr",
                                    u"name",   u"[driver]", u"version",      u"[NODE]"};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// The texts read from the input: keys in the first, any other in the second.
// Kept from input to input, so that reading a text seldom allocates.
String16& textBuffer(std::size_t index) {
  static String16 buffers[2];
  return buffers[index];
}

const String16& key(fuzz::FuzzInput& input) {
  String16& out = textBuffer(0);
  const uint8_t choice = input.byte();
  if (choice < kKeyCount) {
    out.assign(kKeys[choice]);
  } else {
    input.text(out);
  }
  return out;
}

const String16& text(fuzz::FuzzInput& input) {
  input.text(textBuffer(1));
  return textBuffer(1);
}

GuardedBuffer& outputPage() {
  static GuardedBuffer page(1 << 17);
  return page;
}

// Checks one text output of the given size after the call reported result.
void checkTextOut(uint32_t result, const u16char* out, uint16_t size) {
  if (result == ED_RESULT_OK) {
    std::size_t length = 0;
    while (length < size && out[length] != u'\0') ++length;
    FUZZ_CHECK(length < size);
    return;
  }
  FUZZ_CHECK(isMarkerFilled(out, size * sizeof(u16char)));
}

// An operation that writes a text of a given size: at size 0, one short of
// the needed size, the exact size and the fuzzed size. The fuzzed size goes
// first: when its text fits, that text gives the needed size, and only when
// it does not is a room of 1024 units asked for it.
template <typename Call>
void sizedText(Call call, uint16_t fuzzedSize) {
  u16char* out = outputPage().place<u16char>(fuzzedSize);
  const uint32_t fuzzed = call(out, fuzzedSize);
  checkTextOut(fuzzed, out, fuzzedSize);
  if (fuzzed != ED_RESULT_OK) {
    out = outputPage().place<u16char>(1024);
    if (call(out, uint16_t{1024}) != ED_RESULT_OK) return;
  }
  const auto exact = static_cast<uint16_t>(osUTustrlen(out) + 1);
  FUZZ_CHECK((fuzzed == ED_RESULT_OK) == (fuzzedSize >= exact));
  const uint16_t sizes[] = {0, static_cast<uint16_t>(exact - 1), exact};
  for (const uint16_t size : sizes) {
    out = outputPage().place<u16char>(size);
    const uint32_t result = call(out, size);
    FUZZ_CHECK((result == ED_RESULT_OK) == (size >= exact));
    checkTextOut(result, out, size);
  }
}

void step(CMOD_SIOM& driver, fuzz::FuzzInput& input) {
  const uint8_t operation = input.byte();
  const auto size = static_cast<uint16_t>(input.u16() % 600);
  switch (operation % 9) {
    case 0: {
      const String16& k = key(input);
      const String16& value = text(input);
      driver.SetProperty(k.c_str(), value.c_str());
      return;
    }
    case 1: {
      const String16& k = key(input);
      sizedText([&](u16char* out, uint16_t n) { return driver.GetProperty(k.c_str(), out, n); },
                size);
      uint16_t* bytes = outputPage().place<uint16_t>(1);
      if (driver.GetPropertySize(k.c_str(), bytes) != ED_RESULT_OK) {
        FUZZ_CHECK(isMarkerFilled(bytes, sizeof *bytes));
      }
      return;
    }
    case 2: {
      const String16& k = key(input);
      sizedText(
          [&](u16char* out, uint16_t n) { return driver.GetDefaultProperty(k.c_str(), out, n); },
          size);
      return;
    }
    case 3: {
      const String16& prefix = text(input);
      const u16char* p = input.flag() ? prefix.c_str() : nullptr;
      uint32_t count = 0;
      uint16_t longest = 0;
      FUZZ_CHECK(driver.EnumPropertyCount(p, &count, &longest) == ED_RESULT_OK);
      const uint32_t index = input.byte();
      sizedText([&](u16char* out, uint16_t n) { return driver.EnumProperty(p, index, out, n); },
                size);
      if (index < count) {
        u16char* out = outputPage().place<u16char>(longest);
        FUZZ_CHECK(driver.EnumProperty(p, index, out, longest) == ED_RESULT_OK);
      }
      return;
    }
    case 4: {
      const String16& k = key(input);
      driver.InQuiry(k.c_str());
      return;
    }
    case 5: {
      const uint32_t index = input.byte() % 8;
      uint32_t connectType = 0;
      sizedText([&](u16char* out,
                    uint16_t n) { return driver.EnumConnectType(index, out, n, &connectType); },
                size);
      return;
    }
    case 6: {
      const uint16_t model = input.u16() % 20;
      const uint32_t index = input.byte() % 8;
      sizedText(
          [&](u16char* out, uint16_t n) { return driver.EnumDeviceType(model, index, out, n); },
          size);
      return;
    }
    case 7: {
      // The default item of any model and kind, into an item buffer of any size.
      const uint16_t model = input.u16() % 20;
      const uint8_t kind = input.byte();
      const uint16_t itemSize = size % 17;
      auto* out = outputPage().place<uint8_t>(itemSize);
      if (driver.GetDefaultAddress(model, kind, out, itemSize) != ED_RESULT_OK) {
        FUZZ_CHECK(isMarkerFilled(out, itemSize));
      }
      return;
    }
    default: {
      const String16& section = text(input);
      String16 summary = u"previous";
      driver.MakeSummary(section.c_str(), summary);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  CMOD_SIOM driver(fuzz::initializedDriver());
  for (int steps = 0; steps < 64 && !input.empty(); ++steps) step(driver, input);
  driver.Terminate();
  return 0;
}
