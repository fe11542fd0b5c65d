// The host's text utilities on any text placed flush against an inaccessible
// page: the readers must stop at the NUL, the bounded writers at their count,
// and decimal numbers beyond the i32 range must saturate, never wrap.
#include <cstdint>
#include <iterator>
#include <limits>

#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;

// The decimal value at the start of text, exactly, clamped to the i32 range.
int32_t clampedDecimal(const u16char* text) {
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  int64_t magnitude = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    magnitude = magnitude * 10 + (*text - u'0');
    if (magnitude > (int64_t{1} << 40)) magnitude = int64_t{1} << 40;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void readers(const String16& first, const String16& second, u16char character) {
  static GuardedBuffer firstPage;
  static GuardedBuffer secondPage;
  const u16char* a = firstPage.placeText(first.data(), first.size());
  const u16char* b = secondPage.placeText(second.data(), second.size());

  FUZZ_CHECK(osUTustrlen(a) == first.size());
  const u16char* found = osUTustrchr(a, character);
  FUZZ_CHECK(found == nullptr || *found == character);
  found = osUTustrstr(a, b);
  FUZZ_CHECK(found == nullptr || (found >= a && found + second.size() <= a + first.size()));
  FUZZ_CHECK((osUTustrcmp(a, b) == 0) == (first == second));
  FUZZ_CHECK((wide::_wcsicmp(a, b) == 0) == (wide::_wcsicmp(b, a) == 0));
  FUZZ_CHECK(osUTutoi(a) == clampedDecimal(a));
  std::size_t blanks = 0;
  while (a[blanks] == u' ' || a[blanks] == u'\t') ++blanks;
  FUZZ_CHECK(wide::_wtoi(a) == clampedDecimal(a + blanks));

  std::size_t digits = 0;
  while (digits < 5 && osUTisdigit(a[digits])) ++digits;
  if (digits != 0) FUZZ_CHECK(osUTgetDecimalFromUnicode(a, static_cast<uint16_t>(digits)) < 100000);
}

// The bounded writers write nothing past the count they are given.
void writers(const String16& source, const String16& format, std::size_t capacity, int32_t number) {
  static GuardedBuffer sourcePage;
  static GuardedBuffer outputPage;
  const u16char* text = sourcePage.placeText(source.data(), source.size());

  u16char* out = outputPage.place<u16char>(capacity);
  wide::wcsncpy(out, text, capacity);

  const std::size_t copied = capacity < source.size() ? capacity : source.size();
  out = outputPage.place<u16char>(copied);
  osUTustrncpy(out, text, copied);

  // osUTputDecimal: exactly the formatter's "%0Nd", and nothing past it.
  const std::size_t width = capacity % 6;
  const u16char zeroPadded[] = {u'%', u'0', static_cast<u16char>(u'0' + width), u'd', u'\0'};
  const FormatArg value[] = {FormatArg(number)};
  u16char expected[16];
  const std::size_t digits = osUTformat(expected, std::size(expected), zeroPadded, value, 1);
  out = outputPage.place<u16char>(digits);
  FUZZ_CHECK(osUTputDecimal(out, number, width) == out + digits);
  for (std::size_t i = 0; i < digits; ++i) FUZZ_CHECK(out[i] == expected[i]);

  // osUTformat: the full length does not depend on the capacity, and a
  // bounded result is the NUL-terminated start of the full one.
  const FormatArg args[] = {FormatArg(number), FormatArg(text), FormatArg(number)};
  static u16char full[8192];
  const u16char* pattern = format.c_str();
  const std::size_t length = osUTformat(full, sizeof full / sizeof full[0], pattern, args, 3);
  out = outputPage.place<u16char>(capacity);
  FUZZ_CHECK(osUTformat(out, capacity, pattern, args, 3) == length);
  if (capacity == 0 || length >= sizeof full / sizeof full[0]) return;
  const std::size_t kept = length < capacity ? length : capacity - 1;
  FUZZ_CHECK(out[kept] == u'\0');
  for (std::size_t i = 0; i < kept; ++i) FUZZ_CHECK(out[i] == full[i]);
}

// Widths of more than three digits would only measure the printer's speed.
bool modestWidths(const String16& format) {
  std::size_t run = 0;
  for (const u16char c : format) {
    run = osUTisdigit(c) ? run + 1 : 0;
    if (run > 3) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const auto character = static_cast<u16char>(input.byte());
  const std::size_t capacity = input.byte();
  const int32_t number = input.i32();
  const String16 first = input.text();
  const String16 second = input.text();
  readers(first, second, character);
  readers(second, first, character);
  if (modestWidths(second)) writers(first, second, capacity, number);
  return 0;
}
