// --live: the poll as one table on the terminal, redrawn in place each round: a row a
// tag, and at its foot the line's figures, a row a slave.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/edhost/PollOutput.h"
#include "tools/edhost/Round.h"

namespace edhost {

// A table as cells: its header, then its rows.
struct Grid {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// What one redraw shows.
struct LiveRows {
  std::string title;
  Grid tags;
  Grid line;
  std::string note;  // the last change of a slave's state; "" for none
};

// The lines of a redraw, none wider than `width` columns. A table's columns stand two
// apart, each as wide as its widest cell; where the width cannot hold them all, those at
// the right are left out, the last (free text) cut short when some of it fits. Where
// `height` cannot hold every tag, the foot stays and a line says how many tags are not shown.
std::vector<std::string> liveLines(const LiveRows& rows, std::size_t width, std::size_t height);

// One node's part of a round, as the table shows it.
struct LiveNode {
  const ValueView& view;
  const Round& round;
  const SlaveTally& tally;
  uint64_t planNs;                // its plan's time on the line
  std::chrono::nanoseconds took;  // its part of the round
};

// The table on standard output, the cursor hidden while it is shown and put back at the
// end, by a second Ctrl-C too; the last table stays on the terminal.
class LiveScreen {
 public:
  explicit LiveScreen(std::ostream& out);
  ~LiveScreen();
  LiveScreen(const LiveScreen&) = delete;
  LiveScreen& operator=(const LiveScreen&) = delete;
  // Draws round `n` over the one before; `note` (when not "") stays until the next.
  void show(uint64_t n, const std::vector<LiveNode>& nodes, const std::string& note);
  // Draws the last round again with the figures as they are now: a round cut short by
  // Ctrl-C sent requests its table has not shown.
  void redraw();

 private:
  struct TagState {
    std::string value;  // "" until read
    std::chrono::steady_clock::time_point changed;
    uint64_t faults = 0;
  };
  // What the foot shows of a node: its tally goes on counting after the round is shown.
  struct FootNode {
    const SlaveTally* tally;
    uint64_t planNs;
    std::chrono::nanoseconds took;
  };
  std::ostream& out_;
  std::vector<std::vector<TagState>> tags_;  // a list a node
  std::vector<FootNode> foot_;
  LiveRows rows_;
  uint64_t round_ = 0;
  std::size_t drawn_ = 0;
};

}  // namespace edhost
