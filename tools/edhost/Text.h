// edhost's text boundary: UTF-8 at the terminal and in files, 16-bit text to
// the module, and the small splitting rules of settings texts and CSV files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/EdTypes.h"

namespace edhost {

// The offset of the first byte of `text` that is not UTF-8, or npos.
std::size_t findInvalidUtf8(std::string_view text);
// Invalid UTF-8 raises InputError naming `what` and the byte offset.
String16 toText16(std::string_view utf8, const std::string& what);
std::string toUtf8(const u16char* text);
std::string toUtf8(const String16& text);

// A path given in UTF-8 as a file system path, and back: std::string alone
// would be read in the system's code page on Windows, not as UTF-8.
std::filesystem::path filePath(const std::string& utf8);
std::string pathText(const std::filesystem::path& path);

// The whole of a file, or of standard input for "" or "-", without a UTF-8
// byte-order mark at its start. InputError when it cannot be read or is no
// regular file or pipe (a folder, a device).
struct InputText {
  std::string text;
  bool hadByteOrderMark = false;
};
InputText readInputText(const std::string& path);
std::string readInput(const std::string& path);
// The name of an input in messages.
std::string inputName(const std::string& path);

// A settings text as the module wants it. Unless `raw`, the file's own last
// line end is dropped and every lone LF becomes CR LF, so an ordinary text
// file reads as the CR LF lines the module expects.
String16 settingsText(std::string_view utf8, bool raw, const std::string& what);

// The lines of a settings text, split at CR LF as the module splits them.
std::vector<String16> settingsLines(const String16& text);

// The lines of a file, LF or CR LF ended.
std::vector<std::string> fileLines(std::string_view text);

// A decimal number as given, from `min` to `max`: "" when it is one, else
// what is wrong ("the number is empty", "65536 is out of range (0 to 65535)").
// Never wrapped or cut to a smaller type.
std::string numberFault(std::string_view text, int64_t min, int64_t max, int64_t& value);

// "2026-12-25T08:30:01.234Z": a time in UTC, to the millisecond.
std::string isoTime(std::chrono::system_clock::time_point when);

// "A-B", two decimal numbers from `min` to `max` with A <= B; InputError
// "WHAT A-B: FAULT" followed by `expected` (how to give it) otherwise.
struct NumberRange {
  int64_t first;
  int64_t last;
};
NumberRange numberRange(const std::string& text, const std::string& what, int64_t min, int64_t max,
                        const std::string& expected);

// "1 address text", "2 address texts".
std::string counted(uint64_t count, const std::string& noun);

// A text as a message shows it, never raw to a terminal: control characters
// and bytes that are not UTF-8 escaped, a long text cut to its start and its
// length in bytes.
// Messages show this many bytes of a text at most, then its length.
constexpr std::size_t kShownBytes = 60;
std::string shown(std::string_view text, std::size_t limit = kShownBytes);

// The first control character (C0, DEL or C1) of a text, or npos; a byte
// that is not UTF-8 is stepped over, and the search goes on after it.
std::size_t findControl(std::string_view text);

}  // namespace edhost
