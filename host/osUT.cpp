// The host's text and memory utilities over char16_t.
#include "host/osUT.h"

#include <algorithm>
#include <cstring>

// Copies, parses and formats NUL-terminated text, nearly all of it in 16-bit units. osUTformat
// sends literals, texts and the digits from putInteger through one BoundedOut, which stores what
// fits and counts the rest. osUTputDecimal bypasses that path and writes straight to the caller's
// buffer, with neither bound nor NUL. Both number parsers rely on osUTreadDecimal for sign and
// saturation.
char* osUTstrcpy(char* destination, const char* text) { return std::strcpy(destination, text); }

u16char* osUTustrcpy(u16char* destination, const u16char* text) {
  u16char* out = destination;
  // The NUL is copied before it is tested, so the empty body still leaves the destination
  // terminated.
  while ((*out++ = *text++) != u'\0') {
  }
  return destination;
}

namespace {

// Appends to a bounded output, counting what the full text would take.
class BoundedOut {
 public:
  BoundedOut(u16char* destination, std::size_t capacity) : out_(destination), capacity_(capacity) {}
  void put(u16char c) {
    // The last unit stays reserved for the NUL: with capacity 4, "abcde" stores "abc" while
    // length_ reaches 5.
    if (length_ + 1 < capacity_) out_[length_] = c;  // false for capacity 0
    ++length_;
  }
  std::size_t finish() {
    if (capacity_ != 0) out_[length_ < capacity_ ? length_ : capacity_ - 1] = u'\0';
    return length_;
  }

 private:
  u16char* out_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

void putInteger(BoundedOut& out, int64_t value, std::size_t width, bool zeroPad) {
  u16char digits[24];
  std::size_t count = 0;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN defined, whose magnitude does not fit int64_t.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<u16char>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t used = count + (negative ? 1 : 0);
  const std::size_t pad = width > used ? width - used : 0;
  if (!zeroPad) {
    for (std::size_t i = 0; i < pad; ++i) out.put(u' ');
  }
  // The sign goes after blanks but before zeros: -7 in width 4 gives "  -7" or "-007".
  if (negative) out.put(u'-');
  if (zeroPad) {
    for (std::size_t i = 0; i < pad; ++i) out.put(u'0');
  }
  while (count != 0) out.put(digits[--count]);
}

}  // namespace

u16char* osUTputDecimal(u16char* out, int64_t value, std::size_t width) {
  u16char digits[20];  // the 20 digits of the largest magnitude
  u16char* const end = digits + 20;
  u16char* first = end;
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Pairs fill the array from its end: 1205 stores "05", then leaves 12 for the last step. A
  // remainder below 10 takes one digit, so no leading zero appears.
  for (; magnitude >= 100; magnitude /= 100) {
    first -= 2;
    osUTmemcpy(first, osUTdigitPairs.pair[magnitude % 100], 2 * sizeof(u16char));
  }
  if (magnitude >= 10) {
    first -= 2;
    osUTmemcpy(first, osUTdigitPairs.pair[magnitude], 2 * sizeof(u16char));
  } else {
    *--first = static_cast<u16char>(u'0' + magnitude);
  }
  const auto count = static_cast<std::size_t>(end - first);
  const std::size_t used = count + (negative ? 1 : 0);
  if (negative) *out++ = u'-';
  for (std::size_t pad = width > used ? width - used : 0; pad != 0; --pad) *out++ = u'0';
  osUTmemcpy(out, first, count * sizeof(u16char));
  return out + count;
}

// osUTreadDecimal advances only this function's copy of the pointer.
int32_t osUTutoi(const u16char* text) { return osUTreadDecimal(text); }

std::size_t osUTformat(u16char* destination, std::size_t capacity, const u16char* format,
                       const FormatArg* args, std::size_t argCount) {
  BoundedOut out(destination, capacity);
  std::size_t next = 0;
  for (const u16char* p = format; *p != u'\0'; ++p) {
    if (*p != u'%') {
      out.put(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.put(u'%');
      continue;
    }
    const bool zeroPad = *p == u'0';
    std::size_t width = 0;
    // The zero flag is read again here as a digit, harmlessly: "05" gives width 5.
    for (; osUTisdigit(*p); ++p) width = width * 10 + static_cast<std::size_t>(*p - u'0');
    // A format ending inside a conversion stops here, before the loop's ++p could step over the
    // NUL.
    if (*p == u'\0') break;
    const FormatArg* arg = next < argCount ? &args[next] : nullptr;
    // A mismatched or unknown conversion still uses up its argument, so later ones stay aligned;
    // %% uses none.
    ++next;
    if (*p == u'd' && arg != nullptr && arg->kind == FormatArg::Kind::Integer) {
      putInteger(out, arg->integer, width, zeroPad);
    } else if (*p == u's' && arg != nullptr && arg->kind == FormatArg::Kind::Text && arg->text) {
      for (const u16char* s = arg->text; *s != u'\0'; ++s) out.put(*s);
    }
  }
  return out.finish();
}

namespace wide {

int32_t _wtoi(const u16char* text) {
  while (*text == u' ' || *text == u'\t') ++text;
  // A blank left in front would read as no digits and give 0.
  return osUTreadDecimal(text);
}

u16char* wcsncpy(u16char* destination, const u16char* source, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && source[i] != u'\0'; ++i) destination[i] = source[i];
  // The padding in one fill: a caller's buffer may be thousands of units.
  std::fill(destination + i, destination + n, u'\0');
  return destination;
}

}  // namespace wide
