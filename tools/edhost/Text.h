// edhost's text boundary: UTF-8 at the terminal and in files, 16-bit text to
// the module, and the small splitting rules of settings texts and CSV files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/EdTypes.h"

namespace edhost {

// Invalid UTF-8 raises InputError naming `what` and the byte offset.
String16 toText16(std::string_view utf8, const std::string& what);
std::string toUtf8(const u16char* text);
std::string toUtf8(const String16& text);

// The whole of a file, or of standard input for "" or "-"; InputError when it cannot be read.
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

// Field `column` (from 1) of a CSV line, double quotes honoured; false when
// the line has fewer fields.
bool csvField(std::string_view line, unsigned column, std::string& field);

}  // namespace edhost
