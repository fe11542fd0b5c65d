// Formatting and parsing agree over the whole domain: every item the
// formatter accepts parses back byte for byte, and every canonical address
// text formats back to itself. MOD_SIOM_SWEEP_STEP (default 1) steps through
// the addresses sparser for slow runs (emulated or instrumented).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "item_support.h"
#include "modbus/DeviceTable.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::narrow;

namespace {

// Models whose bits 2 and 3 take all four values: every header there is.
constexpr uint16_t kModels[] = {0, 4, 8, 12, 15};
// Limits the report only; the count goes on past it.
constexpr std::size_t kReportedMismatches = 5;

// An unset variable, text without a leading number, 0 and negative values all give step 1, the
// full sweep.
uint32_t sweepStep() {
  const char* text = std::getenv("MOD_SIOM_SWEEP_STEP");
  if (text == nullptr) return 1;
  const long step = std::strtol(text, nullptr, 10);
  return step >= 1 ? static_cast<uint32_t>(step) : 1;
}

// 0, step, 2 step, ... and always last itself.
std::vector<uint32_t> sweptValues(uint32_t first, uint32_t last) {
  std::vector<uint32_t> values;
  const uint32_t step = sweepStep();
  // v is 64 bits wide so that adding the step cannot wrap round below last and loop for ever.
  for (uint64_t v = first; v <= last; v += step) values.push_back(static_cast<uint32_t>(v));
  // With 0 to 4095 and step 1000 the loop ends at 4000, and 4095 is added here, so the upper limit
  // is tested at any step. back() needs at least one value, so first must not exceed last.
  if (values.back() != last) values.push_back(last);
  return values;
}

// Counts mismatches and keeps the first few for the report.
struct Mismatches {
  std::size_t count = 0;
  std::vector<std::string> first;
  void add(const std::string& what) {
    // The count before the increment is compared, so mismatches 0 to 4 are kept and later ones
    // only counted.
    if (count++ < kReportedMismatches) first.push_back(what);
  }
  std::string report() const {
    std::string out = std::to_string(count) + " mismatches";
    for (const std::string& line : first) out += "\n  " + line;
    return out;
  }
};

// Two checks work together: the byte comparison covers the items the formatter accepts, and the
// count of accepted items shows that it did not refuse valid ones, which the loop merely skips.
TEST(SweepRoundTrip, EveryFormattedItemParsesBackByteForByte) {
  CMOD_SIOM driver;
  Mismatches mismatches;
  uint64_t accepted = 0;
  uint64_t expectedAccepted = 0;
  for (const uint16_t model : kModels) {
    for (uint8_t type = 0; type < kNoDeviceType; ++type) {
      const TModbusDeviceType& row = MODBUS_DeviceTable[type];
      TdaAT_Header areaHeader{};
      ASSERT_EQ(driver.ED_GetDeviceItemHeader(model, row.deviceCode, &areaHeader), ED_RESULT_OK);
      const std::vector<uint32_t> addresses = sweptValues(0, row.maxAddress);
      for (const bool bitMode : {false, true}) {
        // Each address should be accepted once in word mode and 16 times in bit mode. At step 1
        // that is 4096 * 17 for each bit area and 65536 * 17 for each register area, or 2367488
        // items per model.
        expectedAccepted += addresses.size() * (bitMode ? 16u : 1u);
        for (const uint32_t address : addresses) {
          for (uint8_t bitNo = 0; bitNo < 16; ++bitNo) {
            TdaAT_Item item = makeItem(row.deviceCode, address, areaHeader.value);
            item.header.SetBitNo(bitNo);
            u16char text[16];
            // A refusal is no mismatch here, since word mode must refuse bit numbers 1 to 15. A
            // wrong one shows up in the final count.
            if (driver.ED_DeviceItemToString(model, bitMode, &item, text) != ED_RESULT_OK) {
              continue;
            }
            ++accepted;
            TdaAT_Item parsed{};
            const uint32_t result = driver.ED_StringToDeviceItem(model, bitMode, text, &parsed);
            if (result != ED_RESULT_OK || !sameBytes(parsed, item)) {
              mismatches.add("model " + std::to_string(model) + (bitMode ? " bit " : " word ") +
                             describe(item) + " -> \"" + narrow(text) + "\" -> " +
                             std::to_string(result) + " " + describe(parsed));
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches.count, 0u) << mismatches.report();
  // Word mode takes bitNo 0 only, bit mode every bitNo.
  EXPECT_EQ(accepted, expectedAccepted);
}

TEST(SweepRoundTrip, EveryCanonicalTextFormatsBackToItself) {
  CMOD_SIOM driver;
  Mismatches mismatches;
  const std::vector<uint32_t> numbers = sweptValues(1, 65536);
  auto roundTrip = [&](bool bitMode, const u16char* text) {
    TdaAT_Item item{};
    // Zeroed so that the comparison and the report find a terminated text even if the formatter
    // writes nothing.
    u16char back[16] = {};
    const uint32_t parsed = driver.ED_StringToDeviceItem(0, bitMode, text, &item);
    // Formatting runs even after a failed parse, so the report can show both codes; the check
    // below needs both to be OK.
    const uint32_t formatted = driver.ED_DeviceItemToString(0, bitMode, &item, back);
    if (parsed != ED_RESULT_OK || formatted != ED_RESULT_OK || osUTustrcmp(text, back) != 0) {
      mismatches.add(std::string(bitMode ? "bit " : "word ") + "\"" + narrow(text) + "\" -> " +
                     std::to_string(parsed) + "/" + std::to_string(formatted) + " \"" +
                     narrow(back) + "\"");
    }
  };
  for (uint8_t type = 0; type < kNoDeviceType; ++type) {
    const u16char* prefix = MODBUS_DeviceTable[type].prefix;
    const bool bitArea = type == kCoilRow || type == kDiscreteInputRow;
    for (const uint32_t n : numbers) {
      u16char text[16];
      // Five digits with leading zeros are the canonical form, so 7 in the area with prefix 4
      // becomes 400007. A shorter number would not come back as the same text.
      osUTusnprintf(text, 16, u"%s%05d", prefix, n);
      if (bitArea) {
        // Word mode names whole 16-element words only.
        roundTrip(true, text);
        // Element 17 is bit (17 - 1) % 16 = 0 of word 1 and so names a whole word; element 18 is
        // bit 1 of it and has no word mode text.
        if (n % 16 == 1) roundTrip(false, text);
        continue;
      }
      roundTrip(false, text);
      for (uint32_t bit = 0; bit < 16; ++bit) {
        // The comma and two bit digits are the canonical bit form, such as 400007,03. The longest
        // text has 9 characters, so 16 leave room for the terminator.
        osUTusnprintf(text, 16, u"%s%05d,%02d", prefix, n, bit);
        roundTrip(true, text);
      }
    }
  }
  EXPECT_EQ(mismatches.count, 0u) << mismatches.report();
}

}  // namespace
