// The host's text and memory utilities (the osUT* functions of its utility
// library) and the standard 16-bit text functions the driver uses, built
// portably over char16_t: on Linux wchar_t is 32 bits wide, so the C
// library's wide functions cannot serve.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/EdTypes.h"

// The small utilities are inline: the address hooks and the settings reader
// call them per character, per item or per line, and a call would cost more
// than their work.
inline void osUTmemset(void* buffer, int value, std::size_t count) {
  std::memset(buffer, value, count);
}

inline void osUTmemcpy(void* destination, const void* source, std::size_t count) {
  std::memcpy(destination, source, count);
}

inline int osUTmemcmp(const void* first, const void* second, std::size_t count) {
  return std::memcmp(first, second, count);
}

char* osUTstrcpy(char* destination, const char* text);

u16char* osUTustrcpy(u16char* destination, const u16char* text);

// Copies the first n characters; the caller writes the NUL at position n.
inline u16char* osUTustrncpy(u16char* destination, const u16char* source, std::size_t n) {
  std::memcpy(destination, source, n * sizeof(u16char));
  return destination;
}

// constexpr, as osUTustrcmp: the key tables are measured and searched with
// them at compile time too.
constexpr std::size_t osUTustrlen(const u16char* text) {
  std::size_t length = 0;
  while (text[length] != u'\0') ++length;
  return length;
}

inline const u16char* osUTustrchr(const u16char* text, u16char character) {
  for (; *text != u'\0'; ++text) {
    if (*text == character) return text;
  }
  return character == u'\0' ? text : nullptr;
}

inline const u16char* osUTustrstr(const u16char* text, const u16char* pattern) {
  if (*pattern == u'\0') return text;
  for (; *text != u'\0'; ++text) {
    std::size_t i = 0;
    while (pattern[i] != u'\0' && text[i] == pattern[i]) ++i;
    if (pattern[i] == u'\0') return text;
  }
  return nullptr;
}

constexpr int osUTustrcmp(const u16char* first, const u16char* second) {
  while (*first != u'\0' && *first == *second) {
    ++first;
    ++second;
  }
  return static_cast<int>(*first) - static_cast<int>(*second);
}

// True for the ASCII digits 0 to 9 only.
inline bool osUTisdigit(u16char character) { return character >= u'0' && character <= u'9'; }

// Decimal number at text, with an optional sign; leading zeros are decimal, no
// digits give 0. Values beyond the i32 range saturate at INT32_MAX or
// INT32_MIN so that an overlong number never wraps into a small one. text is
// left on the first character after the number.
inline int32_t osUTreadDecimal(const u16char*& text) {
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  // Accumulate towards the sign so INT32_MIN itself is reachable.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; osUTisdigit(*text); ++text) {
    magnitude = magnitude * 10 + (*text - u'0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return magnitude >= kLimit ? INT32_MAX : static_cast<int32_t>(magnitude);
}

// The number osUTreadDecimal reads at the start of the text.
int32_t osUTutoi(const u16char* text);
// Decimal value of exactly count digit characters (count 1 to 5).
inline uint32_t osUTgetDecimalFromUnicode(const u16char* digits, uint16_t count) {
  uint32_t value = 0;
  for (uint16_t i = 0; i < count; ++i) value = value * 10 + static_cast<uint32_t>(digits[i] - u'0');
  return value;
}

// One argument of a 16-bit formatted print: an integer for %d or a text for %s.
struct FormatArg {
  enum class Kind : uint8_t { Integer, Text };
  Kind kind;
  int64_t integer = 0;
  const u16char* text = nullptr;

  template <std::integral T>
  FormatArg(T value) : kind(Kind::Integer), integer(static_cast<int64_t>(value)) {}
  FormatArg(const u16char* value) : kind(Kind::Text), text(value) {}
};

// Formats into destination, writing at most capacity characters including the
// NUL (capacity 0 writes nothing). Conversions: %s, %d, %0Nd and %Nd (N one
// digit or more), %%. A conversion whose argument is missing or of the other
// kind writes nothing. Returns the length the full text has.
std::size_t osUTformat(u16char* destination, std::size_t capacity, const u16char* format,
                       const FormatArg* args, std::size_t argCount);

// The texts "00" to "99": a number is written a pair of digits at a time, so
// that its digits come from independent divisions rather than one chain.
inline constexpr auto osUTdigitPairs = [] {
  struct Pairs {
    u16char pair[100][2];
  } pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs.pair[i][0] = static_cast<u16char>(u'0' + i / 10);
    pairs.pair[i][1] = static_cast<u16char>(u'0' + i % 10);
  }
  return pairs;
}();

// Writes value as "%0Nd" does, N being width (0 or 1 as "%d"; a sign counts
// in the width), without a NUL, and returns the end. The label and settings
// writers use it where the general formatter would cost more than the text.
u16char* osUTputDecimal(u16char* out, int64_t value, std::size_t width);

// Copies text without its NUL, as "%s" does, and returns the end.
inline u16char* osUTputText(u16char* out, const u16char* text) {
  while (*text != u'\0') *out++ = *text++;
  return out;
}

// The host's formatted print: no size is given, the caller's buffer must hold
// the text. osUTusnprintf is the bounded form for buffers of known size.
template <typename... Args>
std::size_t osUTusprintf(u16char* destination, const u16char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return osUTformat(destination, SIZE_MAX, format, list, sizeof...(Args));
}

template <typename... Args>
std::size_t osUTusnprintf(u16char* destination, std::size_t capacity, const u16char* format,
                          const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return osUTformat(destination, capacity, format, list, sizeof...(Args));
}

// The standard 16-bit text functions, over char16_t. Their own namespace keeps
// them apart from the C library's wchar_t functions of the same names.
namespace wide {

template <typename... Args>
std::size_t swprintf(u16char* destination, const u16char* format, const Args&... args) {
  return osUTusprintf(destination, format, args...);
}

// As osUTutoi, after leading blanks (space, tab).
int32_t _wtoi(const u16char* text);

// The first n characters at most compared ignoring the case of ASCII letters:
// 0 when they are equal. The one case fold of the module and its host.
constexpr int _wcsnicmp(const u16char* first, const u16char* second, std::size_t n) {
  const auto fold = [](u16char c) -> int { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; };
  for (; n != 0; --n, ++first, ++second) {
    if (fold(*first) != fold(*second) || *first == u'\0') return fold(*first) - fold(*second);
  }
  return 0;
}

// 0 when the texts are equal ignoring the case of ASCII letters.
constexpr int _wcsicmp(const u16char* first, const u16char* second) {
  return _wcsnicmp(first, second, SIZE_MAX);
}
// At most n characters; pads with NULs up to n, no NUL when the source has n
// or more characters.
u16char* wcsncpy(u16char* destination, const u16char* source, std::size_t n);

}  // namespace wide
