// The live table's layout: its cells and the terminal's size in, its lines out.
#include <gtest/gtest.h>

#include "tools/edhost/LiveTable.h"

namespace edhost {
namespace {

// The widths in the cases follow from these cells. With two blanks between columns, the tag table
// takes 5+2+7+2+5+2+7 = 30 up to "changed", and 40 before the free "status" column begins, so a
// width of 56 leaves that column 16 characters.
LiveRows twoTags() {
  LiveRows rows;
  rows.title = "edhost: round 3 at 2026-01-02T03:04:05.678Z  (Ctrl-C ends)";
  rows.tags = {{"name", "address", "value", "changed", "faults", "status"},
               {{"speed", "400001", "1500", "2.0 s", "0", "ok"},
                {"flow", "400002", "70000", "0.5 s", "2", "no answer to 3 tries (time-out)"}}};
  rows.line = {{"", "rounds", "cycle", "time-outs"}, {{"slave 17", "3", "4.2 ms", "2"}}};
  return rows;
}

// The lines hold the whole output in order, blank separator included, so a line too many fails as
// surely as a wrong one.
struct LayoutCase {
  const char* name;
  std::size_t width;
  std::size_t height;
  std::vector<std::string> lines;
};

TEST(LiveTable, ColumnsAreCutNotLines) {
  const std::vector<LayoutCase> cases = {
      {"wide: every column",
       80,
       24,
       {"edhost: round 3 at 2026-01-02T03:04:05.678Z  (Ctrl-C ends)",
        "name   address  value  changed  faults  status",
        "speed  400001   1500   2.0 s    0       ok",
        "flow   400002   70000  0.5 s    2       no answer to 3 tries (time-out)", "",
        "          rounds  cycle   time-outs", "slave 17  3       4.2 ms  2"}},
      {"the free last column cut short",
       56,
       24,
       {"edhost: round 3 at 2026-01-02T03:04:05.678Z  (Ctrl-C end",
        "name   address  value  changed  faults  status",
        "speed  400001   1500   2.0 s    0       ok",
        "flow   400002   70000  0.5 s    2       no answer to 3 t", "",
        "          rounds  cycle   time-outs", "slave 17  3       4.2 ms  2"}},
      {"narrow: whole columns left out",
       30,
       24,
       {"edhost: round 3 at 2026-01-02T", "name   address  value  changed",
        "speed  400001   1500   2.0 s", "flow   400002   70000  0.5 s", "",
        "          rounds  cycle", "slave 17  3       4.2 ms"}},
      {"narrower than the first column", 4, 24, {"edho", "name", "spee", "flow", "", "", "slav"}},
      {"short: the foot stays, the tags that fit",
       80,
       6,
       {"edhost: round 3 at 2026-01-02T03:04:05.678Z  (Ctrl-C ends)",
        "name   address  value  changed  faults  status", "... 2 more tags below", "",
        "          rounds  cycle   time-outs", "slave 17  3       4.2 ms  2"}},
  };
  // The full layout has seven lines. At height 6, one tag and the notice would still need seven,
  // so both tags give way to the notice.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = liveLines(twoTags(), c.width, c.height);
    EXPECT_EQ(lines, c.lines);
    // Here size() counts bytes, which equals the width only because these cells are plain ASCII.
    for (const std::string& line : lines) EXPECT_LE(line.size(), c.width) << line;
  }
}

TEST(LiveTable, AWidthCountsCodePointsNotBytes) {
  LiveRows rows;
  rows.title = "round 1";
  rows.tags = {{"name", "value"}, {{"débit", "7"}, {"niveau", "8"}}};
  rows.line = {{"", "rounds"}, {{"slave 1", "1"}}};
  const std::vector<std::string> lines = liveLines(rows, 14, 24);
  // The é takes two bytes in UTF-8, so "débit" is six bytes but five code points. Padded to the
  // six of "niveau" plus the gap of two, it needs three blanks; counting bytes would give two.
  EXPECT_EQ(lines[2], "débit   7");
  EXPECT_EQ(lines[3], "niveau  8");
}

}  // namespace
}  // namespace edhost
