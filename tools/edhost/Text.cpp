// UTF-8 <-> 16-bit text with utfcpp, input files, and line and field splitting.
#include "tools/edhost/Text.h"

#include <utf8.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/edhost/Report.h"

namespace edhost {

String16 toText16(std::string_view utf8, const std::string& what) {
  const auto invalid = utf8::find_invalid(utf8.begin(), utf8.end());
  if (invalid != utf8.end()) {
    throw InputError(what + " is not valid UTF-8 (byte " +
                     std::to_string(invalid - utf8.begin() + 1) + ")");
  }
  String16 text;
  utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(text));
  return text;
}

std::string toUtf8(const String16& text) {
  std::string out;
  utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

std::string toUtf8(const u16char* text) { return toUtf8(String16(text == nullptr ? u"" : text)); }

std::string inputName(const std::string& path) {
  return path.empty() || path == "-" ? std::string("standard input") : path;
}

std::string readInput(const std::string& path) {
  std::ostringstream contents;
  if (path.empty() || path == "-") {
    contents << std::cin.rdbuf();
    return contents.str();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw InputError("cannot read " + path);
  contents << file.rdbuf();
  return contents.str();
}

String16 settingsText(std::string_view utf8, bool raw, const std::string& what) {
  String16 text = toText16(utf8, what);
  if (raw) return text;
  if (text.ends_with(u"\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with(u"\n")) {
    text.pop_back();
  }
  String16 lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) lines += u'\r';
    lines += text[i];
  }
  return lines;
}

std::vector<String16> settingsLines(const String16& text) {
  std::vector<String16> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(u"\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == String16::npos) return lines;
    start = end + 2;
  }
}

std::vector<std::string> fileLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

bool csvField(std::string_view line, unsigned column, std::string& field) {
  unsigned current = 1;
  std::size_t i = 0;
  for (;;) {
    field.clear();
    if (i < line.size() && line[i] == '"') {
      // Quoted field: "" stands for one quote; the field ends at the closing quote.
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      while (i < line.size() && line[i] != ',') field += line[i++];
    } else {
      while (i < line.size() && line[i] != ',') field += line[i++];
    }
    if (current == column) return true;
    if (i >= line.size()) return false;
    ++i;  // the comma
    ++current;
  }
}

}  // namespace edhost
