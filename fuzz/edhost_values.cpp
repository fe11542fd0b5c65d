// edhost's value reader on any text, in any form and width: a refusal is an
// InputError, never a crash; a value taken fits its width, and shown in the
// form it was read in it reads back as the same bits.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz_input.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/Values.h"

namespace {

constexpr unsigned kWidths[] = {1, 16, 32, 64};

bool isNan(uint64_t raw, unsigned bits) {
  if (bits == 32) {
    const auto word = static_cast<uint32_t>(raw);
    float number = 0;
    std::memcpy(&number, &word, sizeof number);
    return std::isnan(number);
  }
  double number = 0;
  std::memcpy(&number, &raw, sizeof number);
  return std::isnan(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const unsigned bits = kWidths[input.byte() % std::size(kWidths)];
  const std::size_t formIndex = input.byte() % (std::size(edhost::kForms) + 1);
  const std::string as = formIndex == 0 ? "" : edhost::kForms[formIndex - 1];
  std::string text;
  while (!input.empty()) text += static_cast<char>(input.byte());
  uint64_t raw = 0;
  try {
    raw = edhost::parseValue(text, bits, as);
  } catch (const edhost::InputError&) {
    return 0;
  }
  FUZZ_CHECK((raw & ~edhost::widthMask(bits)) == 0);
  const std::string form = as.empty() ? edhost::typedForm(text) : as;
  const std::string shown = edhost::shownValue(raw, bits, form);
  // A NaN's payload is not shown; every other value is.
  if (bits == 1 || form != "float" || !isNan(raw, bits)) {
    FUZZ_CHECK(edhost::parseValue(shown, bits, bits == 1 ? "" : form) == raw);
  }
  FUZZ_CHECK(!edhost::valueJson(raw, bits, form).dump().empty());
  return 0;
}
