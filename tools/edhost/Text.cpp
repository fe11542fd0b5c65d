// UTF-8 <-> 16-bit text with utfcpp, input files, and line and field splitting.
#include "tools/edhost/Text.h"

#include <utf8.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

#include "tools/edhost/Report.h"

namespace edhost {

std::size_t findInvalidUtf8(std::string_view text) {
  const auto invalid = utf8::find_invalid(text.begin(), text.end());
  return invalid == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(invalid - text.begin());
}

String16 toText16(std::string_view utf8, const std::string& what) {
  // Checked before the conversion because utf8to16 throws utfcpp's own exception on bad input,
  // which would name neither the input nor the place. The byte in the message counts from 1: a bad
  // byte at offset 0 is "byte 1".
  if (const std::size_t invalid = findInvalidUtf8(utf8); invalid != std::string_view::npos) {
    throw InputError(what + " is not valid UTF-8 (byte " + std::to_string(invalid + 1) + ")");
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

// A null pointer gives "", and a pointer is read up to its first NUL.
std::string toUtf8(const u16char* text) { return toUtf8(String16(text == nullptr ? u"" : text)); }

std::string inputName(const std::string& path) {
  return path.empty() || path == "-" ? std::string("standard input") : path;
}

namespace {

std::string readAll(std::istream& in, const std::string& name) {
  std::string text;
  char buffer[1 << 16];
  // A short last block makes read fail but still sets gcount, so the second test keeps it. 70000
  // bytes arrive as 65536 and then 4464; the next read gets 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // End of input sets the fail and eof bits as well, so only the bad bit tells a real read error
  // from a normal end.
  if (in.bad()) throw InputError("cannot read " + name);
  return text;
}

// Only what can be read to its end as a text: a folder or a device read as
// empty (or forever) would pass for an empty input.
void checkReadable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(filePath(path), error);
  if (error) throw InputError("cannot read " + path + ": " + error.message());
  if (fs::is_directory(status)) throw InputError(path + " is a folder, not a file");
  if (!fs::is_regular_file(status) && !fs::is_fifo(status)) {
    throw InputError(path + " is not a regular file or a pipe");
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::filesystem::path filePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathText(const std::filesystem::path& path) {
  // In C++20 u8string holds char8_t, which does not convert to std::string; copying the units one
  // by one keeps the UTF-8 bytes as they are.
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

InputText readInputText(const std::string& path) {
  InputText input;
  if (path.empty() || path == "-") {
    input.text = readAll(std::cin, inputName(path));
  } else {
    checkReadable(path);
    // Binary mode leaves the line ends as they stand in the file; settingsText and fileLines deal
    // with CR LF themselves.
    std::ifstream file(filePath(path), std::ios::binary);
    if (!file) {
      throw InputError("cannot read " + path + ": " + std::generic_category().message(errno));
    }
    input.text = readAll(file, path);
  }
  if (input.text.starts_with(kByteOrderMark)) {
    input.text.erase(0, kByteOrderMark.size());
    input.hadByteOrderMark = true;
  }
  return input;
}

std::string readInput(const std::string& path) { return readInputText(path).text; }

String16 settingsText(std::string_view utf8, bool raw, const std::string& what) {
  // The module reads a text up to its first NUL: what follows would pass unseen.
  if (const std::size_t nul = utf8.find('\0'); nul != std::string_view::npos) {
    const std::size_t line =
        static_cast<std::size_t>(
            std::count(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(nul), '\n')) +
        1;
    throw InputError(what + ": line " + std::to_string(line) + " holds a NUL character (byte " +
                     std::to_string(nul + 1) + "); the driver would read the text only up to it");
  }
  String16 text = toText16(utf8, what);
  // Raw skips only the line end changes; the NUL and UTF-8 checks above hold for it too.
  if (raw) return text;
  // CR LF is tested first, since dropping only the LF would leave a stray CR. One line end goes at
  // most, so blank lines before it stay.
  if (text.ends_with(u"\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with(u"\n")) {
    text.pop_back();
  }
  String16 lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An LF gets a CR only when none precedes it in the source, so mixed input comes out uniform
    // and existing CR LF pairs are not doubled.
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
    // Without a further CR LF, end is npos and the substr takes the rest. An empty text therefore
    // gives one empty line, and a text ending in CR LF gives an empty last line, unlike fileLines.
    lines.push_back(text.substr(start, end - start));
    if (end == String16::npos) return lines;
    start = end + 2;
  }
}

std::vector<std::string> fileLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final LF opens no further line: "a", LF, LF, "b", LF gives "a", "" and "b", and an empty
  // text gives no lines.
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

namespace {

// The length of the UTF-8 sequence a byte starts, 0 for a byte no sequence starts with.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF. Continuation
  // bytes, 80 to BF, start nothing either.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Takes a code point, not a byte: "É" is C3 89 in UTF-8, and its second byte must not count as the
// control U+0089.
bool isControl(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The code point of the valid sequence at `at`, or false.
bool codePointAt(std::string_view text, std::size_t at, std::size_t& length, uint32_t& codePoint) {
  length = sequenceLength(static_cast<unsigned char>(text[at]));
  // The size is tested before the iterators are formed, so a sequence cut off by the end of the
  // text is refused without reading past it. On false, callers step one byte, not length.
  if (length == 0 || at + length > text.size()) return false;
  const auto first = text.begin() + static_cast<std::ptrdiff_t>(at);
  const auto last = first + static_cast<std::ptrdiff_t>(length);
  // The lead byte gives only a length; this checks the continuation bytes and refuses surrogates
  // and overlong forms, so that peek_next cannot throw.
  if (!utf8::is_valid(first, last)) return false;
  codePoint = utf8::peek_next(first, last);
  return true;
}

std::string escaped(uint32_t value, bool byte) {
  switch (value) {
    case 0:
      return "\\0";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      break;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = byte || value < 0x80 ? "\\x" : "\\u00";
  text += kDigits[(value >> 4) & 0xF];
  text += kDigits[value & 0xF];
  return text;
}

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  // Whole seconds go through strftime and the remainder is added by hand: 1234 ms gives 1 second
  // and ".234Z".
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms.count() % 1000));
  return std::string(text) + millis;
}

std::string counted(uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string numberFault(std::string_view text, int64_t min, int64_t max, int64_t& value) {
  if (text.empty()) return "the number is empty";
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign and stops at the first character that does not
  // belong. On overflow it still consumes all the digits but leaves value untouched, so a 30-digit
  // number is reported as out of range, not as no number.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  const std::string range = " (" + std::to_string(min) + " to " + std::to_string(max) + ")";
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) {
    return "\"" + shown(text) + "\" is not a decimal number" + range;
  }
  // The error is tested first because value holds nothing parsed after an overflow. A parsed
  // number outside the limits does stay in value, so callers use it only when the result is "".
  if (error == std::errc::result_out_of_range || value < min || value > max) {
    return shown(text) + " is out of range" + range;
  }
  return "";
}

NumberRange numberRange(const std::string& text, const std::string& what, int64_t min, int64_t max,
                        const std::string& expected) {
  // The first dash splits the text, so A cannot carry a minus sign: "-5" gives an empty A and the
  // fault "the number is empty".
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos)
    throw InputError(what + " " + shown(text) + ": not A-B" + expected);
  int64_t bounds[2] = {};
  const std::string parts[2] = {text.substr(0, dash), text.substr(dash + 1)};
  for (int i = 0; i < 2; ++i) {
    const std::string fault = numberFault(parts[i], min, max, bounds[i]);
    if (!fault.empty()) throw InputError(what + " " + shown(text) + ": " + fault + expected);
  }
  if (bounds[0] > bounds[1])
    throw InputError(what + " " + shown(text) + ": A is above B" + expected);
  return {bounds[0], bounds[1]};
}

std::string shown(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t at = 0;
  // The limit counts escaped output and is tested before each character, so the last one is added
  // whole and may pass it by a few bytes. Thirty NULs, two bytes each as \0, already fill 60.
  while (at < text.size() && out.size() < limit) {
    std::size_t length = 0;
    uint32_t codePoint = 0;
    if (!codePointAt(text, at, length, codePoint)) {
      // Only this one byte is skipped, so a valid character right after it is still shown as
      // itself.
      out += escaped(static_cast<unsigned char>(text[at]), true);
      ++at;
      continue;
    }
    if (isControl(codePoint)) {
      out += escaped(codePoint, false);
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  // Input left over means the text was cut. The length given is that of the source, not of the
  // escaped output: 70 letters show as 60 and "... (70 bytes)".
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::size_t findControl(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    uint32_t codePoint = 0;
    // A byte that is not UTF-8 hides nothing behind it: step over it alone.
    if (!codePointAt(text, at, length, codePoint)) {
      ++at;
      continue;
    }
    // The offset is that of the first byte of the sequence: for U+0085, stored as C2 85, it points
    // at C2.
    if (isControl(codePoint)) return at;
    at += length;
  }
  return std::string_view::npos;
}

}  // namespace edhost
