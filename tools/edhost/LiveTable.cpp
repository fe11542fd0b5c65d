// The live table: its layout as a pure function of its cells and the terminal's width,
// and the screen that redraws it with the terminal's escapes.
#include "tools/edhost/LiveTable.h"

#include <algorithm>
#include <cstdio>

#include "tools/edhost/Console.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/transport/Signals.h"

namespace edhost {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kLeastCut = 8;  // columns a cut last column keeps at least
// A string literal lives as long as the program, so the pointer given to restoreTerminalOnSignal()
// stays valid whenever it is used.
constexpr const char* kShowCursor = "\033[?25h";

// The columns a UTF-8 text takes: one a code point.
std::size_t columnsOf(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts code points,
  // so a two-byte "é" is one column.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The text cut to `width` columns, never inside a code point.
std::string cut(const std::string& text, std::size_t width) {
  // Stops at the first byte of the code point after the last one that fits: "abcd" cut to 3
  // returns at index 3 with "abc". A width of 0 gives an empty text, and a text that fits comes
  // back whole.
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (columns++ == width) return text.substr(0, i);
  }
  return text;
}

// Measures all cells first, then chooses the columns that fit, then builds the lines, header
// first. Each row needs at least as many cells as the header, since cells are read by the header's
// index.
std::vector<std::string> gridLines(const Grid& grid, std::size_t width) {
  std::vector<std::size_t> widths(grid.header.size());
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = columnsOf(grid.header[i]);
  for (const auto& row : grid.rows) {
    for (std::size_t i = 0; i < widths.size(); ++i)
      widths[i] = std::max(widths[i], columnsOf(row[i]));
  }
  // As many columns from the left as fit whole; the first always, cut if need be.
  std::size_t kept = 0;
  std::size_t used = 0;
  for (; kept < widths.size(); ++kept) {
    // Every column but the first costs two more for the space before it. With widths 5, 6 and 10
    // in 24 columns, used goes to 5, then 13; the third would need 25 and is dropped.
    const std::size_t need = used + (kept == 0 ? 0 : 2) + widths[kept];
    if (need > width && kept != 0) break;
    used = need;
  }
  // If only the last column failed to fit, it returns in shortened form when 8 columns remain for
  // it. In the same example 13 + 2 + 8 = 23 fits in 24, so it is shown cut to 9.
  if (kept + 1 == widths.size() && used + 2 + kLeastCut <= width) kept = widths.size();
  std::vector<std::string> lines;
  const auto lineOf = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < kept; ++i) {
      if (i != 0) line += "  ";
      line += cells[i];
      // The last kept column is not padded, so lines carry no trailing fill that cut() would count
      // as width.
      if (i + 1 != kept) line += std::string(widths[i] - columnsOf(cells[i]), ' ');
    }
    lines.push_back(cut(line, width));
  };
  lineOf(grid.header);
  for (const auto& row : grid.rows) lineOf(row);
  return lines;
}

std::string millisecondsOf(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

// "4.2 s", "12 min 05 s", "3 h 20 min".
std::string sinceText(Clock::duration since) {
  // Minutes and hours come from the whole seconds: 725 s gives "12 min 05 s", 12000 s gives "3 h
  // 20 min".
  const double seconds = std::chrono::duration<double>(since).count();
  char text[32];
  const auto whole = static_cast<long long>(seconds);
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  }
  return text;
}

// No answers means no average, and the early return also avoids dividing by zero. A total count of
// 4500 over 3 answers gives 1500, shown as "1.5 ms".
std::string turnaroundOf(const LinkCounts& counts) {
  if (counts.answers == 0) return "-";
  const auto average = counts.answerTime / static_cast<int64_t>(counts.answers);
  return millisecondsOf(static_cast<double>(average.count()) / 1000.0);
}

// The cells stand in the order of the header that redraw() sets; a new column must be added in
// both.
std::vector<std::string> footRow(const std::string& who, uint64_t rounds, double tookMs,
                                 double planMs, const LinkCounts& counts) {
  return {who,
          std::to_string(rounds),
          millisecondsOf(tookMs),
          millisecondsOf(planMs),
          turnaroundOf(counts),
          std::to_string(counts.timeouts),
          std::to_string(counts.badCrcs),
          std::to_string(counts.exceptions)};
}

double msOf(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

}  // namespace

// Only the tag rows give way when space is short; the title, the foot and the note keep their
// lines. With height 10, a two-line foot and 20 tags, fixed is 4 and room is 4: the header, 4 tags
// and a line for the 16 hidden ones fill it exactly.
std::vector<std::string> liveLines(const LiveRows& rows, std::size_t width, std::size_t height) {
  std::vector<std::string> tags = gridLines(rows.tags, width);
  const std::vector<std::string> foot = gridLines(rows.line, width);
  const std::size_t fixed = 2 + foot.size() + (rows.note.empty() ? 0 : 1);  // title, blank line
  if (fixed + tags.size() > height && tags.size() > 1) {
    // The header, the tags that fit, and the line that says how many do not.
    const std::size_t room = height > fixed + 2 ? height - fixed - 2 : 0;
    const std::size_t hidden = tags.size() - 1 - room;
    tags.resize(1 + room);
    tags.push_back(cut("... " + counted(hidden, "more tag") + " below", width));
  }
  std::vector<std::string> lines{cut(rows.title, width)};
  lines.insert(lines.end(), tags.begin(), tags.end());
  lines.emplace_back();
  lines.insert(lines.end(), foot.begin(), foot.end());
  if (!rows.note.empty()) lines.push_back(cut(rows.note, width));
  // On a terminal too short even for the fixed lines, the bottom is dropped. The result must never
  // exceed the height, because redraw() moves the cursor up by this number of lines.
  if (lines.size() > height) lines.resize(height);
  return lines;
}

LiveScreen::LiveScreen(std::ostream& out) : out_(out) {
  out_ << "\033[?25l" << std::flush;
  restoreTerminalOnSignal(kShowCursor);
}

LiveScreen::~LiveScreen() {
  // The signal's restore text is withdrawn first, as the destructor shows the cursor itself from
  // here on.
  restoreTerminalOnSignal(nullptr);
  // The line below the table: where the terminal echoed ^C, and where what follows goes.
  out_ << "\r\033[K" << kShowCursor << std::flush;
}

// States are kept by node and target position from round to round, so both lists must keep their
// order between calls. The node list must not be empty. The grid is rebuilt each round; values,
// change times and fault counts carry over.
void LiveScreen::show(uint64_t n, const std::vector<LiveNode>& nodes, const std::string& note) {
  const auto now = Clock::now();
  round_ = n;
  // An empty note leaves the previous one on display.
  if (!note.empty()) rows_.note = note;
  rows_.title = "edhost: round " + std::to_string(n) + " at " +
                isoTime(std::chrono::system_clock::now()) + "  (Ctrl-C ends)";
  tags_.resize(nodes.size());
  foot_.clear();
  const bool several = nodes.size() > 1;
  // The first node decides for the whole table, so each row has the same cells as the header.
  const bool named = nodes.front().view.named;
  Grid& grid = rows_.tags;
  grid = {};
  if (several) grid.header.emplace_back("slave");
  if (named) grid.header.emplace_back("name");
  for (const char* column : {"address", "value", "changed", "faults", "status"})
    grid.header.emplace_back(column);
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    const LiveNode& live = nodes[node];
    std::vector<TagState>& states = tags_[node];
    states.resize(live.view.targets.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
      const Target& target = live.view.targets[i];
      TagState& state = states[i];
      const std::string& failure = live.round.failures[i];
      // A failed read keeps the last value on show beside its failure. The change time moves only
      // when the printed text differs, so a change that the form does not show is not counted.
      // Failures in a round set aside are displayed but not added to the faults.
      if (failure.empty()) {
        const std::string value = valueText(live.view, live.round, target);
        if (value != state.value) state.changed = now;
        state.value = value;
      } else if (!live.round.aside) {
        ++state.faults;
      }
      std::vector<std::string> row;
      if (several) row.push_back(std::to_string(live.view.slave));
      if (named) row.push_back(target.name);
      row.push_back(target.text);
      row.push_back(state.value.empty() ? "-" : state.value);
      row.push_back(state.value.empty() ? "-" : sinceText(now - state.changed));
      row.push_back(std::to_string(state.faults));
      row.push_back(failure.empty() ? "ok" : failure);
      grid.rows.push_back(std::move(row));
    }
    // The foot points at the tally and copies only the times. A later redraw() thus shows current
    // counts, and the tally must stay alive until the next show() replaces the pointer.
    foot_.push_back({&live.tally, live.planNs, live.took});
  }
  redraw();
}

void LiveScreen::redraw() {
  // Before the first show() there is nothing to draw.
  if (foot_.empty()) return;
  rows_.line = {
      {"", "rounds", "cycle", "plan", "turnaround", "time-outs", "bad CRCs", "exceptions"}, {}};
  LinkCounts all;
  uint64_t planNs = 0;
  std::chrono::nanoseconds took{0};
  for (const FootNode& node : foot_) {
    const SlaveTally& tally = *node.tally;
    rows_.line.rows.push_back(footRow("slave " + std::to_string(tally.slave), tally.rounds,
                                      msOf(node.took), static_cast<double>(node.planNs) / 1e6,
                                      tally.counts));
    addCounts(all, LinkCounts{}, tally.counts);
    planNs += node.planNs;
    took += node.took;
  }
  // With one slave the total would only repeat its row. The total's turnaround is averaged over
  // all answers, not over the slaves' averages.
  if (foot_.size() > 1) {
    rows_.line.rows.push_back(
        footRow("line", round_, msOf(took), static_cast<double>(planNs) / 1e6, all));
  }
  const ConsoleSize size = consoleSize();
  // One column and one line short of the terminal: no line wraps, and the cursor's line
  // below the table never scrolls it.
  const std::vector<std::string> lines = liveLines(rows_, size.columns > 1 ? size.columns - 1 : 1,
                                                   size.lines > 1 ? size.lines - 1 : 1);
  // Skipped on the first draw, since common terminals take a count of 0 as 1 and would move up
  // onto a line that is not the table's.
  if (drawn_ != 0) out_ << "\033[" << drawn_ << 'A';
  out_ << '\r';
  // Each line is erased before it is written, or the end of a longer old line would remain.
  for (const std::string& line : lines) out_ << "\033[K" << line << '\n';
  // Clears what is left below when the new table has fewer lines than the last.
  out_ << "\033[J";
  flushOrFail(out_);
  // The next redraw moves up by this count, so it holds only while nothing else writes to the
  // screen in between.
  drawn_ = lines.size();
}

}  // namespace edhost
