// The target an address text names, as the driver reads it.
#include "tools/edhost/Targets.h"

#include "tools/edhost/AddressRules.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"

namespace edhost {

// InputError for a unit a bit address cannot take: --bit names single bits.
void checkBitUnit(bool bit, const std::string& unit) {
  if (bit && !unit.empty() && unit != "bit") {
    throw InputError("--bit names single bits: it takes no --unit " + unit);
  }
}

Target targetOf(Driver& driver, const AddressOptions& options, const std::string& text,
                const std::string& unitWord) {
  const uint8_t named = unitCode(unitWord);
  if (options.bit && named != 0 && named != ED_UNIT_BIT) {
    throw Refusal(text + ": a bit address (--bit) in unit " + unitWord +
                  ": only the bit itself can be read or written");
  }
  const bool bit = tagBitMode(options.bit, Tag{0, "", text, unitWord, ""});
  TdaAT_Item item{};
  uint32_t result = parseAddress(driver, options.model, bit, text, item);
  if (result != ED_RESULT_OK) {
    throw Refusal(text + ": " + resultName(result, CodeContext::kAddressText) + ": " +
                  addressTextReason(toText16(text, "address text " + text), bit, result));
  }
  // No unit: the area's own, a bit of a coil or input, a register (one bit of it in bit mode).
  const WireArea area = *wireAreaOf(item.deviceCode);
  const uint8_t unit = named != 0                       ? named
                       : bit || wireAreaInfo(area).bits ? ED_UNIT_BIT
                                                        : ED_UNIT_WORD;
  const WireItem wire = wireItem(item, area, unit);
  // The driver knows where the last whole unit of the area starts: nothing goes past it.
  TdaAT_Item areaItem{};
  areaItem.deviceCode = item.deviceCode;
  TdaAT_Item last{};
  result = driver.call.GetLastAddress(driver.object, options.model, &areaItem, &last, unit);
  if (result == ED_RESULT_OK && wire.span.first > wireItem(last, area, unit).span.first) {
    std::string lastText;
    formatAddress(driver, options.model, unit == ED_UNIT_BIT && !wireAreaInfo(area).bits, last,
                  lastText);
    throw Refusal(text + ": " + unitOf(unit)->phrase + " from " + text +
                  " runs past the end of the " + wireAreaInfo(area).name +
                  "s; the last starts at " + lastText);
  }
  return {text, text, text, wire, "", ""};
}

}  // namespace edhost
