// The target an address text names, as the driver reads it.
#include "tools/edhost/Targets.h"

#include "modbus/DeviceTable.h"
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

namespace {

// Where a target starts, counted in its step: bits for a bit area or one bit of a register,
// registers for the rest; and its step, the elements of its unit.
struct Position {
  uint64_t at;
  uint32_t step;
};

Position positionOf(const Target& target) {
  const WireItem& wire = target.wire;
  if (wire.registerBit) return {uint64_t{wire.span.first} * 16 + *wire.registerBit, 1};
  return {wire.span.first, wire.span.count};
}

// The address text of the element at `at`, as the driver writes it in the mode `like` was
// read in.
std::string textAt(Driver& driver, const AddressOptions& options, const Target& like,
                   const std::string& unitWord, uint64_t at) {
  const WireAreaInfo& area = wireAreaInfo(like.wire.span.area);
  TdaAT_Item item{};
  item.deviceCode = area.deviceCode;
  const bool bitLevel = area.bits || like.wire.registerBit.has_value();
  item.SetAddress(static_cast<uint32_t>(bitLevel ? at / 16 : at));
  item.header.SetBitNo(static_cast<uint8_t>(bitLevel ? at % 16 : 0));
  std::string text;
  formatAddress(driver, options.model, tagBitMode(options.bit, Tag{0, "", like.text, unitWord, ""}),
                item, text);
  return text;
}

}  // namespace

std::vector<Target> targetsOf(Driver& driver, const AddressOptions& options,
                              const std::string& text, const std::string& unitWord,
                              uint32_t count) {
  const std::size_t dots = text.find("..");
  if (dots == std::string::npos && count == 1) return {targetOf(driver, options, text, unitWord)};
  if (dots != std::string::npos && count != 1) {
    throw InputError(text + ": a range gives its own count; --count goes with single addresses");
  }
  const std::string firstText = text.substr(0, dots);
  const Target first = targetOf(driver, options, firstText, unitWord);
  const Position from = positionOf(first);
  uint64_t elements = count;
  if (dots != std::string::npos) {
    const std::string lastText = text.substr(dots + 2);
    const Target last = targetOf(driver, options, lastText, unitWord);
    if (last.wire.span.area != first.wire.span.area) {
      throw Refusal(text + ": the range runs from the " +
                    wireAreaInfo(first.wire.span.area).plural + " to the " +
                    wireAreaInfo(last.wire.span.area).plural + "; both ends name one area");
    }
    const Position to = positionOf(last);
    if (to.at < from.at) throw Refusal(text + ": " + lastText + " comes before " + firstText);
    const uint8_t unit = unitCode(unitWord);
    if ((to.at - from.at) % from.step != 0) {
      throw Refusal(text + ": " + lastText + " begins no " +
                    (unit == 0 ? wireAreaInfo(first.wire.span.area).name : unitOf(unit)->word) +
                    " counted from " + firstText + " (a step of " + std::to_string(from.step) +
                    ")");
    }
    elements = (to.at - from.at) / from.step + 1;
  }
  // 65536 elements an area; a register's bits are 16 a register.
  const uint64_t end = uint64_t{kElementsPerArea} * (first.wire.registerBit ? 16 : 1);
  if (from.at + elements * from.step > end) {
    throw Refusal(text + ": --count " + std::to_string(count) + " from " + firstText +
                  " runs past the end of the " + wireAreaInfo(first.wire.span.area).plural);
  }
  std::vector<Target> targets{first};
  for (uint64_t k = 1; k < elements; ++k) {
    targets.push_back(targetOf(driver, options,
                               textAt(driver, options, first, unitWord, from.at + k * from.step),
                               unitWord));
  }
  return targets;
}

}  // namespace edhost
