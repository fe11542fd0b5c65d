// The node summary with any property values: which of the eleven node
// properties the store holds, their values and the section name come from
// the input. The summary is the caller's string or null, never a stray text.
#include "driver/CMOD_SIOM.h"
#include "fuzz_driver.h"
#include "fuzz_input.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;

constexpr const u16char* kNodeProperties[] = {
    u"[node],model",   u"[node],SlvAddr", u"[node],RdCoil", u"[node],WtCoil",
    u"[node],RdDI",    u"[node],RdIR",    u"[node],RdHR",   u"[node],WtHR",
    u"[node],BitWtHR", u"[node],IECOdr",  u"[node],DWOdr"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static GuardedBuffer sectionPage;
  fuzz::FuzzInput input(data, size);
  const uint16_t present = input.u16();
  const String16 section = input.text();

  CMOD_SIOM driver(fuzz::initializedDriver());
  for (std::size_t i = 0; i < sizeof kNodeProperties / sizeof kNodeProperties[0]; ++i) {
    const String16 value = input.text();
    if ((present >> i) & 1) driver.SetProperty(kNodeProperties[i], value.c_str());
  }
  String16 summary = u"previous";
  const u16char* text = sectionPage.placeText(section.data(), section.size());
  const u16char* result = driver.MakeSummary(text, summary);
  FUZZ_CHECK(result == nullptr || result == summary.c_str());
  driver.Terminate();
  return 0;
}
