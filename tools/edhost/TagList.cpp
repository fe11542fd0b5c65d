// The tag list reader: lines of a file split as CSV, double quotes honoured,
// the columns named by the options or by a header line.
#include "tools/edhost/TagList.h"

#include <algorithm>
#include <string_view>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Values.h"

namespace edhost {
namespace {

constexpr const char* kUnits[] = {"bit", "word", "dword", "qword"};

// The fields of a CSV line: "" inside quotes stands for one quote, a comma
// inside quotes belongs to the field. False for a quote left open.
bool splitCsv(std::string_view line, std::vector<std::string>& fields) {
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

// The 1-based column the header names `name`, 0 when it names none.
unsigned headerColumn(const std::vector<std::string>& header, const char* name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (lowered(header[i]) == name) return static_cast<unsigned>(i + 1);
  }
  return 0;
}

struct Columns {
  unsigned address = 0;  // 0: the whole line
  unsigned name = 0;     // 0: none
  unsigned unit = 0;     // 0: none
  unsigned value = 0;    // 0: none
  unsigned as = 0;       // 0: none
  unsigned order = 0;    // 0: none
};

class Reader {
 public:
  Reader(std::string_view text, const std::string& name, const TagListOptions& options)
      : name_(name), lines_(fileLines(text)) {
    columns_.address = options.column;
    columns_.unit = options.unitColumn;
    finish();
    if (!options.header || lines_.empty()) return;
    checkText(0);
    std::vector<std::string> header;
    if (!splitCsv(lines_[0], header)) fail(0, "a double quote is left open");
    if (columns_.address == 0) columns_.address = headerColumn(header, "address");
    if (columns_.unit == 0) columns_.unit = headerColumn(header, "unit");
    columns_.name = headerColumn(header, "name");
    columns_.value = headerColumn(header, "value");
    columns_.as = headerColumn(header, "as");
    columns_.order = headerColumn(header, "order");
    headerColumns_ = header.size();
    finish();
    // Columns without an address among them: a whole line would pass for an address text.
    if (columns_.address == 0 && header.size() > 1) {
      fail(0, "the header names no \"address\" column; give --column N");
    }
  }

  std::vector<Tag> tags(const TagListOptions& options, std::vector<std::string>& warnings) {
    std::vector<Tag> tags;
    for (std::size_t n = options.header ? 1 : 0; n < lines_.size(); ++n) {
      if (lines_[n].empty()) continue;
      checkText(n);
      tags.push_back(tag(n, warnings));
    }
    return tags;
  }

 private:
  // A unit column makes the line CSV: the address is then its first column unless named.
  void finish() {
    if (columns_.address == 0 && columns_.unit != 0) columns_.address = 1;
  }

  [[noreturn]] void fail(std::size_t n, const std::string& why) const {
    throw InputError(name_ + ":" + std::to_string(n + 1) + ": " + why);
  }

  // Every field of a tag ends up on a terminal or in JSON: a line is UTF-8 with
  // no control character anywhere in it.
  void checkText(std::size_t n) const {
    const std::string& line = lines_[n];
    if (const std::size_t at = findControl(line); at != std::string::npos) {
      fail(n, "the line holds the control character " + shown(line.substr(at, 1)) + " at byte " +
                  std::to_string(at + 1) + ": \"" + shown(line) + "\"");
    }
    if (const std::size_t at = findInvalidUtf8(line); at != std::string::npos) {
      fail(n, "the line is not valid UTF-8 (byte " + std::to_string(at + 1) + "): \"" +
                  shown(line) + "\"");
    }
  }

  std::string field(std::size_t n, const std::vector<std::string>& fields, unsigned column,
                    const char* what) const {
    if (column > fields.size()) {
      fail(n, "the line has no column " + std::to_string(column) + " (the " + what + "): \"" +
                  shown(lines_[n]) + "\"");
    }
    return fields[column - 1];
  }

  Tag tag(std::size_t n, std::vector<std::string>& warnings) const {
    Tag tag{n + 1, "", lines_[n], "", ""};
    if (columns_.address == 0) return tag;
    std::vector<std::string> fields;
    if (!splitCsv(lines_[n], fields))
      fail(n, "a double quote is left open: \"" + shown(lines_[n]) + "\"");
    // A stray comma (a decimal comma in a value, say) would shift nothing, but is not read.
    if (headerColumns_ != 0 && fields.size() > headerColumns_) {
      warnings.push_back(name_ + ":" + std::to_string(n + 1) + ": the line has " +
                         std::to_string(fields.size()) + " fields, its header " +
                         std::to_string(headerColumns_) + " columns; the rest is not read: \"" +
                         shown(lines_[n]) + "\"");
    }
    tag.address = field(n, fields, columns_.address, "address");
    if (columns_.name != 0 && columns_.name <= fields.size()) tag.name = fields[columns_.name - 1];
    if (columns_.value != 0 && columns_.value <= fields.size())
      tag.value = fields[columns_.value - 1];
    if (columns_.unit != 0 && columns_.unit <= fields.size())
      tag.unit = lowered(fields[columns_.unit - 1]);
    tag.as = optionalField(fields, columns_.as, true);
    tag.order = optionalField(fields, columns_.order, false);
    if (tag.address.empty()) fail(n, "the address is empty");
    if (!tag.as.empty() && !listed(kForms, tag.as)) {
      fail(n, "the form \"" + shown(tag.as) + "\" is none of unsigned, signed, hex, binary, float");
    }
    if (!tag.order.empty() && !listed(kOrderNames, tag.order)) {
      fail(n, "the order \"" + shown(tag.order) + "\" is none of ABCD, CDAB, BADC, DCBA");
    }
    if (!tag.unit.empty() && !listed(kUnits, tag.unit)) {
      fail(n, "the unit \"" + shown(tag.unit) + "\" is none of bit, word, dword, qword");
    }
    return tag;
  }

  // A column the line may leave out or empty: "" then.
  static std::string optionalField(const std::vector<std::string>& fields, unsigned column,
                                   bool lower) {
    if (column == 0 || column > fields.size()) return "";
    return lower ? lowered(fields[column - 1]) : fields[column - 1];
  }

  template <std::size_t N>
  static bool listed(const char* const (&names)[N], const std::string& name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
  }

  std::string name_;
  std::vector<std::string> lines_;
  Columns columns_;
  std::size_t headerColumns_ = 0;  // 0: no header
};

}  // namespace

std::vector<Tag> readTagListText(std::string_view text, const std::string& name,
                                 const TagListOptions& options,
                                 std::vector<std::string>* warnings) {
  Reader reader(text, name, options);
  std::vector<std::string> found;
  std::vector<Tag> tags = reader.tags(options, found);
  if (warnings != nullptr) *warnings = std::move(found);
  return tags;
}

std::vector<Tag> readTagList(const std::string& path, const TagListOptions& options,
                             std::ostream* warnings) {
  std::vector<std::string> found;
  std::vector<Tag> tags = readTagListText(readInput(path), inputName(path), options, &found);
  if (warnings != nullptr) {
    for (const std::string& warning : found) *warnings << "edhost: warning: " << warning << '\n';
  }
  return tags;
}

}  // namespace edhost
