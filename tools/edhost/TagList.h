// A tag list: one tag a line, its address text and, in a CSV file, its name,
// access unit, and the form and byte order its value is shown in. Read by
// every command that takes a tag list.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace edhost {

struct TagListOptions {
  // 1-based CSV column of the address text; 0: the header's "address" column
  // when it names one, else the whole line is the address text.
  unsigned column = 0;
  bool header = false;  // the first line names the columns
  // 1-based CSV column of the unit; 0: the header's "unit" column, if any.
  unsigned unitColumn = 0;
};

struct Tag {
  std::size_t line;     // 1-based line of the file
  std::string name;     // "" when the list has no name
  std::string address;  // the address text
  std::string unit;     // "bit", "word", "dword", "qword" or "" for the area's own unit
  std::string value;    // the header's "value" column: a simulated slave's initial value
  std::string as{};     // a form of kForms, "" for the command's (a header's "as" column)
  std::string order{};  // a name of kOrderNames, "" for the command's (a header's "order" column)
};

// The tags of a file ("" or "-": standard input). Blank lines hold no tag.
// InputError for an unreadable file or a malformed line: a missing or empty
// column, an unknown unit, form or order, a control character, a byte that is
// not UTF-8, an unclosed quote. What it takes but should not hold (a line with more fields
// than its header's columns) is warned of on `warnings`, each with its line.
std::vector<Tag> readTagList(const std::string& path, const TagListOptions& options,
                             std::ostream* warnings = nullptr);
// The same of a file's text; `name` names it in messages; the warnings kept in `warnings`.
std::vector<Tag> readTagListText(std::string_view text, const std::string& name,
                                 const TagListOptions& options,
                                 std::vector<std::string>* warnings = nullptr);

}  // namespace edhost
