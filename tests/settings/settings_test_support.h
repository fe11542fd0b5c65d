// Settings texts for the tests: the default lines of a text, edited line by
// line and joined again with CR LF.
#pragma once

#include <string>
#include <vector>

#include "host/EdTypes.h"

namespace settings_test {

using Lines = std::vector<String16>;

inline String16 join(const Lines& lines) {
  String16 text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text += u"\r\n";
    text += lines[i];
  }
  return text;
}

inline Lines split(const String16& text) {
  Lines lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(u"\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == String16::npos) return lines;
    start = end + 2;
  }
}

// The line of lines whose key is key; lines.size() when none.
inline std::size_t lineOf(const Lines& lines, const String16& key) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, key.size() + 1, key + u"=") == 0) return i;
  }
  return lines.size();
}

inline String16 decimal(long long value) {
  String16 text;
  for (const char c : std::to_string(value)) text += static_cast<u16char>(c);
  return text;
}

}  // namespace settings_test
