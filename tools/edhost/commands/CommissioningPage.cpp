// The commissioning report: one read of every tag, and the page that shows it.
// The page is written by hand: it is a few tables and their style, and a page
// that fetches nothing and runs no script needs no template engine.
#include "tools/edhost/commands/CommissioningPage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tools/edhost/Files.h"
#include "tools/edhost/LineCost.h"
#include "tools/edhost/TagSpans.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/commands/Commands.h"
#include "tools/edhost/trace/TraceRead.h"

namespace edhost {

using nlohmann::json;

// Reads the tags of each node once over a single link, collects the results as JSON and renders
// that JSON as one self-contained HTML page. tagsReport opens the link with a trace file, calls
// slaveFindings for one node after another and writes the page at the end; with JSON output it
// prints the same findings. Each slave's frames are taken from the trace right after its reading,
// so the next slave's timeline starts clean. Texts from the findings pass through htmlEscaped,
// which works character by character and so does not escape its own ampersands again.
std::string htmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

namespace {

// ---- the findings -----------------------------------------------------------

// What a refusal means to the one commissioning the plant, said before the link's own words;
// "" for a fault the link's words say best.
std::string plainReason(const std::string& failure) {
  const auto has = [&](const char* part) { return failure.find(part) != std::string::npos; };
  // The comma ends the number, so exception 20 would not pass for exception 2. This test must come
  // before the general one, which matches it too.
  if (has("with exception 2,")) return "the slave has no such element";
  if (has("with exception")) return "the slave refused the request";
  if (has("bad CRC")) return "an answer with a bad CRC";
  if (has("did not answer")) return "no answer in time";
  return "";
}

// Bits counted from the area's start, as the device map's overlay counts them.
std::pair<uint64_t, uint64_t> bitsOf(const WireItem& item) {
  const bool bits = wireAreaInfo(item.span.area).bits;
  // Registers are widened to 64 bits before the multiplication, so a high address cannot overflow.
  // Bit 5 of register 3 starts at 3 x 16 + 5 = 53.
  const uint64_t first = bits ? uint64_t{item.span.first}
                              : uint64_t{item.span.first} * 16 + item.registerBit.value_or(0);
  // The end is exclusive: a double word at register 3 gives 48 to 80, and a neighbour starting at
  // 80 does not overlap it.
  return {first, first + item.bits()};
}

// The device map of `area` as `map --tags` gives it, whole, as JSON; null when the driver
// gives none.
json mapJson(Driver& driver, const MapOptions& base, const std::string& area) {
  // Runs the map command into string streams and parses what it printed. Its exit code and error
  // text are dropped; no output at all is what stands for no map.
  const auto map = [&](const std::optional<std::string>& rows) {
    std::ostringstream out;
    std::ostringstream err;
    MapOptions options = base;
    options.rows = rows;
    deviceMap(driver, Output{out, err, true}, options, area);
    return out.str().empty() ? json() : json::parse(out.str());
  };
  // The first call, with the default rows, serves only to learn rowCount. The second asks for the
  // whole area: 40 rows become "0-39".
  const json first = map(std::nullopt);
  if (first.is_null() || !first.contains("rowCount")) return json();
  return map("0-" + std::to_string(first["rowCount"].get<uint32_t>() - 1));
}

// The first bit of a row, from the address text that heads it.
uint64_t rowBit(Driver& driver, uint16_t model, const std::string& text) {
  const Tag tag{0, "", text, "", "", "", ""};
  TagSpan span{};
  // An address the driver refuses gives 0. usedRows allows for that by trusting a cell size only
  // when the second row lies above the first.
  return tagSpan(driver, model, false, tag, span) == ED_RESULT_OK ? span.first : 0;
}

// The rows of the map that hold a tag, each cell a refused tag uses marked 'x'.
json usedRows(Driver& driver, uint16_t model, const json& map,
              const std::vector<std::pair<uint64_t, uint64_t>>& refused) {
  const json& rows = map["rows"];
  const std::size_t columns = map["columns"].size();
  // A cell's bits: the step from one row to the next over its columns (a word when one row).
  uint64_t cellBits = 16;
  if (rows.size() > 1 && columns != 0) {
    const uint64_t first = rowBit(driver, model, rows[0]["first"]);
    const uint64_t second = rowBit(driver, model, rows[1]["first"]);
    // With ten registers a row, rows start 160 bits apart and a cell is 160 / 10 = 16 bits;
    // sixteen coils a row give 16 / 16 = 1. The max keeps a cell from shrinking to no bits at all,
    // which would stop the overlap test below from working.
    if (second > first) cellBits = std::max<uint64_t>(1, (second - first) / columns);
  }
  json kept = json::array();
  for (const json& row : rows) {
    std::string cells = row["cells"];
    // Decided on the driver's own marks, before 'x' replaces any of them. Rows without a used or
    // overlapping cell are left out of the page.
    if (cells.find_first_of("#!") == std::string::npos) continue;
    const uint64_t first = rowBit(driver, model, row["first"]);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const uint64_t start = first + c * cellBits;
      for (const auto& [from, end] : refused) {
        // Two half-open ranges overlap when each starts before the other ends. A tag on bits 53 to
        // 54 marks the cell 48 to 64, and one that ends at 48 does not. Cells past the area's end
        // keep their '~'.
        if (from < start + cellBits && start < end && cells[c] != '~') cells[c] = 'x';
      }
    }
    kept.push_back({{"first", row["first"]}, {"cells", cells}});
  }
  return kept;
}

// The trace of the reading, read back a slave at a time: the frames since the last look.
class TraceCursor {
 public:
  explicit TraceCursor(std::string path) : path_(std::move(path)) {}
  std::vector<trace::TracedFrame> next() {
    // The file is opened and read from its start on each call, because the link is still adding to
    // it between calls.
    std::ifstream file(filePath(path_), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<trace::TracedFrame> frames = trace::readTrace(bytes);
    // Drops the frames handed out earlier. This needs a trace that only grows: with fewer frames
    // than taken_ the range would run past the end.
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(taken_));
    // Only new frames are left at this point: with 6 taken before and 10 in the file, 4 are
    // returned and taken_ becomes 10.
    taken_ += frames.size();
    return frames;
  }

 private:
  std::string path_;
  std::size_t taken_ = 0;
};

// The frames of a slave's reading as the timeline draws them: each at its time from the first,
// its length on the line, and what was wrong with it.
json timelineJson(const std::vector<trace::TracedFrame>& frames, uint64_t characterNs) {
  json timeline = json::array();
  if (frames.empty()) return timeline;
  // Times are counted from this slave's first frame, so each slave's timeline begins at 0.
  const uint64_t start = frames.front().ns;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const trace::TracedFrame& frame = frames[i];
    const bool out = frame.direction == trace::Direction::kOut;
    std::string fault = frame.comment;
    // A comment already in the trace wins. Otherwise the high bit of the function byte marks an
    // exception answer, with its code in the byte after: 0x83 0x02 reads as "exception 2". A frame
    // cut off before the code shows 0.
    if (!out && fault.empty() && frame.bytes.size() > 1 &&
        (static_cast<uint8_t>(frame.bytes[1]) & 0x80u) != 0) {
      fault = "exception " +
              std::to_string(frame.bytes.size() > 2 ? static_cast<uint8_t>(frame.bytes[2]) : 0);
    }
    // Only the very next frame counts as the answer, so a request followed by another request, or
    // by nothing, is shown as unanswered.
    const bool answered = i + 1 < frames.size() && frames[i + 1].direction == trace::Direction::kIn;
    if (out && fault.empty() && !answered) fault = "no answer";
    // Its time on the line at the line's speed; on a line that does not pace its characters (a
    // pseudo-terminal), no longer than until the next frame.
    uint64_t lengthNs = frame.bytes.size() * characterNs;
    // The subtraction is unsigned and relies on the frames being in time order.
    if (i + 1 < frames.size()) lengthNs = std::min(lengthNs, frames[i + 1].ns - frame.ns);
    const uint8_t function = frame.bytes.size() > 1 ? static_cast<uint8_t>(frame.bytes[1]) : 0;
    // The exception bit is masked off the function, so an answer of 0x83 is still listed under
    // function 3, with the exception told in its fault.
    timeline.push_back({{"direction", out ? "request" : "answer"},
                        {"us", (frame.ns - start) / 1000},
                        {"lengthUs", lengthNs / 1000},
                        {"bytes", frame.bytes.size()},
                        {"function", function & 0x7Fu},
                        {"fault", fault}});
  }
  return timeline;
}

// Reads one node's tags in one round and gathers what its section of the page shows: a value or
// failure for each tag, the link's counts, the maps of the areas used and the timeline. The link
// and the trace cursor are shared between slaves, so the calls must follow one another.
json slaveFindings(Driver& driver, const LinkOptions& options, Link& link, const ReportNode& report,
                   TraceCursor& trace, uint64_t characterNs) {
  const PollNode& node = report.node;
  ReadPlan plan = planWithGap(spansOf(node.targets), node.settings.reads);
  // One span that cannot be planned ends the whole report, before any request goes to this slave.
  // Only the first refusal is named, and its span number is used as an index into the targets, so
  // spans and targets must stay in the same order.
  if (!plan.refusals.empty()) {
    const PlanRefusal& refusal = plan.refusals.front();
    throw Refusal(node.targets[refusal.span].subject + ": " + refusalReason(refusal));
  }
  RunPlan run{plan.requests, node.settings.reads, {}};
  // The link stays open from slave to slave, so the address has to change before the first
  // request.
  link.setSlave(node.settings.slave);
  LinkCounts counts;
  const Round round = fetch(link, run, node.targets, counts);
  // Taken before anything else uses the link, so the frames belong to this reading alone.
  const std::vector<trace::TracedFrame> frames = trace.next();
  const ValueView view{node.targets,
                       commandOrder(options, node.settings),
                       options,
                       true,
                       nullptr,
                       node.file,
                       node.settings.slave,
                       ""};
  json tags = valuesJson(view, round);
  std::size_t read = 0;
  std::map<WireArea, std::vector<std::pair<uint64_t, uint64_t>>> refused;
  std::vector<WireArea> areas;
  // Tags, targets and failures are parallel lists, and i must mean the same tag in all three.
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const WireArea area = node.targets[i].wire.span.area;
    // Keeps each area once, in the order the tags first use it, which is also the order of the
    // maps on the page.
    if (std::find(areas.begin(), areas.end(), area) == areas.end()) areas.push_back(area);
    // An empty failure text is the sign that the tag was read.
    if (round.failures[i].empty()) {
      ++read;
      continue;
    }
    refused[area].push_back(bitsOf(node.targets[i].wire));
    // The plain reason is added beside the link's own error, not in its place; writeSlave shows
    // both.
    if (const std::string plain = plainReason(round.failures[i]); !plain.empty())
      tags[i]["reason"] = plain;
  }
  MapOptions mapOptions;
  mapOptions.address.model = options.address.model;
  mapOptions.tags = report.tagList;
  mapOptions.list = options.list;
  json maps = json::array();
  for (const WireArea area : areas) {
    const WireAreaInfo& info = wireAreaInfo(area);
    const json map = mapJson(driver, mapOptions, info.word);
    // An area without a map is passed over, and the other areas still get theirs.
    if (map.is_null()) continue;
    // For an area where nothing was refused, refused[area] makes an empty list, and no cell turns
    // to 'x'.
    maps.push_back({{"area", info.name},
                    {"header", map["header"]},
                    {"columns", map["columns"]},
                    {"rows", usedRows(driver, options.address.model, map, refused[area])}});
  }
  return {{"node", node.file},
          {"slave", node.settings.slave},
          {"tagList", inputName(report.tagList)},
          {"read", read},
          {"refused", tags.size() - read},
          {"requests", counts.requests},
          {"answers", counts.answers},
          {"timeouts", counts.timeouts},
          {"badCrcs", counts.badCrcs},
          {"exceptions", counts.exceptions},
          {"tags", tags},
          {"maps", maps},
          {"timeline", timelineJson(frames, characterNs)}};
}

// ---- the page ---------------------------------------------------------------

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 2em; border-bottom: 1px solid #999; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
th { background: #eee; }
tr.refused td { background: #fde0dc; }
table.map td { font-family: monospace; text-align: center; padding: 0.1em 0.4em; }
td.free { color: #999; } td.used { background: #d6efd6; } td.overlap { background: #ffe8a0; }
td.refused { background: #f4a79d; font-weight: bold; } td.past { color: #ccc; }
.summary { font-weight: bold; }
svg.timeline { font-size: 11px; font-family: sans-serif; }
svg .request { fill: #4a7bd0; } svg .answer { fill: #4caf50; } svg .fault { fill: #d9362b; }
svg .axis { stroke: #555; }
@media print { body { margin: 0; } h2 { break-before: auto; } tr, table.map { break-inside: avoid; } }
)";

std::string cellClass(char mark) {
  // The names returned must match the td rules in kStyle. A mark not listed here is drawn as free.
  switch (mark) {
    case '#':
      return "used";
    case '!':
      return "overlap";
    case 'x':
      return "refused";
    case '~':
      return "past";
    default:
      return "free";
  }
}

void writeMap(std::ostream& page, const json& map) {
  page << "<h3>" << htmlEscaped(map["area"]) << " map (header &quot;" << htmlEscaped(map["header"])
       << "&quot;)</h3>\n<table class=\"map\"><tr><th></th>";
  for (const json& label : map["columns"]) page << "<th>" << htmlEscaped(label) << "</th>";
  page << "</tr>\n";
  for (const json& row : map["rows"]) {
    page << "<tr><th>" << htmlEscaped(row["first"]) << "</th>";
    for (const char mark : row["cells"].get<std::string>()) {
      page << "<td class=\"" << cellClass(mark) << "\">" << htmlEscaped(std::string(1, mark))
           << "</td>";
    }
    page << "</tr>\n";
  }
  page << "</table>\n";
}

// The SVG's geometry: a row for the requests, one for the answers, a time axis under them.
constexpr int kWidth = 900;
// Leaves room at the left for the labels of the two rows.
constexpr int kLeft = 80;
// 900 - 80 - 20 = 800 units are left for the bars.
constexpr int kPlot = kWidth - kLeft - 20;
constexpr int kRequestY = 10;
constexpr int kAnswerY = 40;
constexpr int kBarHeight = 20;
constexpr int kAxisY = 72;
constexpr int kTicks = 5;

std::string milliseconds(double us) {
  std::ostringstream text;
  // With fixed notation this means one digit after the point: 1234 microseconds become "1.2 ms".
  text.precision(1);
  text << std::fixed << us / 1000.0 << " ms";
  return text.str();
}

// Each request and its answer on one time axis: the bars the bytes on the line, the gaps
// between them the silences and turnarounds, a fault in red with its reason as the bar's title.
void writeTimeline(std::ostream& page, const json& timeline) {
  if (timeline.empty()) return;
  const json& last = timeline.back();
  // The axis ends where the last frame ends. At least one microsecond, so that x never divides by
  // zero.
  const double span = std::max(1.0, last["us"].get<double>() + last["lengthUs"].get<double>());
  // With a span of 2000 microseconds, a frame at 500 lands at 80 + 0.25 x 800 = 280.
  const auto x = [&](double us) { return kLeft + us / span * kPlot; };
  page << "<h3>Timeline of the reading</h3>\n<svg class=\"timeline\" "
          "xmlns=\"http://www.w3.org/2000/svg\" width=\""
       << kWidth << "\" height=\"" << kAxisY + 24 << "\" viewBox=\"0 0 " << kWidth << ' '
       << kAxisY + 24 << "\">\n"
       << "<text x=\"4\" y=\"" << kRequestY + 15 << "\">request</text><text x=\"4\" y=\""
       << kAnswerY + 15 << "\">answer</text>\n"
       << "<line x1=\"" << kLeft << "\" y1=\"" << kAxisY << "\" x2=\"" << kLeft + kPlot
       << "\" y2=\"" << kAxisY << "\" class=\"axis\"/>\n";
  // Both ends get a mark, so five steps draw six. The first label starts at its mark and the last
  // ends there, which keeps them from running past the plot's edges.
  for (int t = 0; t <= kTicks; ++t) {
    const double us = span * t / kTicks;
    page << "<line x1=\"" << x(us) << "\" y1=\"" << kAxisY << "\" x2=\"" << x(us) << "\" y2=\""
         << kAxisY + 4 << "\" class=\"axis\"/><text x=\"" << x(us) << "\" y=\"" << kAxisY + 18
         << "\" text-anchor=\""
         << (t == kTicks ? "end"
             : t == 0    ? "start"
                         : "middle")
         << "\">" << milliseconds(us) << "</text>\n";
  }
  for (const json& frame : timeline) {
    const bool request = frame["direction"] == "request";
    const std::string fault = frame["fault"];
    const double start = frame["us"].get<double>();
    // A short frame on a long axis would be too thin to see, so a bar is at least one unit wide.
    const double width = std::max(1.0, x(start + frame["lengthUs"].get<double>()) - x(start));
    const std::string title = std::string(request ? "request" : "answer") + " FC" +
                              std::to_string(frame["function"].get<int>()) + ", " +
                              counted(frame["bytes"].get<uint64_t>(), "byte") + " at " +
                              milliseconds(start) + (fault.empty() ? "" : ": " + fault);
    // A fault decides the colour before the direction does; the row still tells a request from an
    // answer.
    page << "<rect x=\"" << x(start) << "\" y=\"" << (request ? kRequestY : kAnswerY)
         << "\" width=\"" << width << "\" height=\"" << kBarHeight << "\" class=\""
         << (!fault.empty() ? "fault"
             : request      ? "request"
                            : "answer")
         << "\"><title>" << htmlEscaped(title) << "</title></rect>\n";
  }
  page << "</svg>\n<ul class=\"faults\">\n";
  // Repeats the faults as text, since a bar's title shows only under a pointer and not on paper.
  // The list is empty when there were none.
  for (const json& frame : timeline) {
    if (frame["fault"] == "") continue;
    page << "<li>" << milliseconds(frame["us"].get<double>()) << ", "
         << htmlEscaped(frame["direction"]) << " FC" << frame["function"].get<int>() << ": "
         << htmlEscaped(frame["fault"]) << "</li>\n";
  }
  page << "</ul>\n";
}

void writeSlave(std::ostream& page, const json& slave) {
  const std::string node = slave["node"];
  page << "<section class=\"slave\">\n<h2>Slave " << slave["slave"].get<int>() << " ("
       << htmlEscaped(node.empty() ? std::string("the driver's default node") : node) << ", "
       << htmlEscaped(slave["tagList"]) << ")</h2>\n";
  page << "<p class=\"summary\">" << slave["read"].get<std::size_t>() << " read, "
       << slave["refused"].get<std::size_t>() << " refused; "
       << counted(slave["requests"].get<uint64_t>(), "request") << ", "
       << counted(slave["answers"].get<uint64_t>(), "answer") << ", "
       << counted(slave["timeouts"].get<uint64_t>(), "time-out") << ", "
       << counted(slave["badCrcs"].get<uint64_t>(), "bad CRC") << ", "
       << counted(slave["exceptions"].get<uint64_t>(), "exception") << "</p>\n";
  page << "<table class=\"tags\"><tr><th>tag</th><th>address</th><th>value or why not</th></tr>\n";
  for (const json& tag : slave["tags"]) {
    // The presence of "error" tells a refused tag from a read one, whatever its value looks like.
    const bool read = !tag.contains("error");
    page << "<tr class=\"" << (read ? "read" : "refused") << "\"><td>" << htmlEscaped(tag["name"])
         << "</td><td>" << htmlEscaped(tag["text"]) << "</td><td>";
    if (read) {
      // dump would put a string in quotation marks, so strings are taken as they are, and numbers
      // go through dump.
      page << htmlEscaped(tag["value"].is_string() ? tag["value"].get<std::string>()
                                                   : tag["value"].dump());
    } else {
      page << "refused: "
           << htmlEscaped(tag.contains("reason") ? tag["reason"].get<std::string>() + " (" +
                                                       tag["error"].get<std::string>() + ")"
                                                 : tag["error"].get<std::string>());
    }
    page << "</td></tr>\n";
  }
  page << "</table>\n";
  page << "<p>Legend: . free, # used by a tag, ! used by overlapping tags, x used by a refused "
          "tag, ~ past the end of the area. Only the rows that hold a tag are shown.</p>\n";
  for (const json& map : slave["maps"]) writeMap(page, map);
  writeTimeline(page, slave["timeline"]);
  page << "</section>\n";
}

}  // namespace

// Works from the findings alone, without driver or link. They are const, and indexing a const JSON
// object needs the key to exist, so a key used here or in the writers must be set by tagsReport or
// slaveFindings.
std::string commissioningPage(const json& findings) {
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>Commissioning report</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
       << "<h1>Commissioning report</h1>\n<p>" << htmlEscaped(findings["time"]) << ", "
       << htmlEscaped(findings["line"]) << ": " << findings["read"].get<std::size_t>()
       << " tags read, " << findings["refused"].get<std::size_t>() << " refused.</p>\n";
  page << "<table class=\"slaves\"><tr><th>slave</th><th>node</th><th>read</th><th>refused</th>"
          "</tr>\n";
  for (const json& slave : findings["slaves"]) {
    page << "<tr><td>" << slave["slave"].get<int>() << "</td><td>" << htmlEscaped(slave["node"])
         << "</td><td>" << slave["read"].get<std::size_t>() << "</td><td>"
         << slave["refused"].get<std::size_t>() << "</td></tr>\n";
  }
  page << "</table>\n";
  for (const json& slave : findings["slaves"]) writeSlave(page, slave);
  page << "</body>\n</html>\n";
  return page.str();
}

int tagsReport(Driver& driver, const Output& output, const LinkOptions& options,
               const std::vector<ReportNode>& nodes, const std::string& htmlPath) {
  const std::filesystem::path path = filePath(htmlPath);
  // A path that ends in a slash has no file name and is refused here, before the line is opened.
  if (path.filename().empty()) throw InputError("--html " + htmlPath + ": name a file");
  // A bare file name has no parent path; the current folder stands in for it.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const PortSettings port = portOf(driver, output, options);
  // The timeline is drawn from a trace of the reading: the one asked for, else one of the
  // report's own beside the page, removed once read.
  LinkOptions traced = options;
  const bool ownTrace = traced.trace.empty();
  // For out/report.html this gives out/.report.html.pcapng.
  if (ownTrace) traced.trace = pathText(folder / ("." + pathText(path.filename()) + ".pcapng"));
  // Removes the report's own trace on every way out, an exception included; an empty path keeps a
  // trace the user asked for. It is declared before the link and so destroyed after it, when the
  // link no longer uses the file. Errors are swallowed because a destructor must not throw.
  const struct Remove {
    std::string path;
    ~Remove() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove(filePath(path), ignored);
    }
  } remove{ownTrace ? traced.trace : ""};
  // The first node's settings open the link, so the list of nodes must not be empty.
  const std::unique_ptr<Link> link = openLink(traced, port, nodes.front().node.settings);
  TraceCursor cursor(traced.trace);
  LineSettings line;
  line.baud = static_cast<uint32_t>(port.baud);
  line.dataBits = static_cast<uint32_t>(port.dataBits);
  line.parity = port.parity;
  line.stopBits = static_cast<uint32_t>(port.stopBits);
  // The time of one character at the port's speed and format, from which the timeline works out
  // how long each frame occupied the line.
  const uint64_t characterNs = lineTiming(line).characterNs;
  json slaves = json::array();
  std::size_t read = 0;
  std::size_t refused = 0;
  for (const ReportNode& node : nodes) {
    // Runs strictly one slave after another. An exception here ends the report before a page is
    // written.
    slaves.push_back(slaveFindings(driver, options, *link, node, cursor, characterNs));
    read += slaves.back()["read"].get<std::size_t>();
    refused += slaves.back()["refused"].get<std::size_t>();
  }
  const json findings = {{"time", isoTime(std::chrono::system_clock::now())},
                         {"line", link->device() + ", " + link->appliedLine()},
                         {"read", read},
                         {"refused", refused},
                         {"slaves", slaves}};
  // Written only once all the nodes are done, so the page covers either the whole list or does not
  // appear.
  writeFilesWhole(pathText(folder), {{pathText(path.filename()), commissioningPage(findings)}});
  if (output.json) {
    output.out << findings.dump(2) << '\n';
  } else {
    output.out << pathText(path) << ": " << counted(read + refused, "tag") << ", " << read
               << " read, " << refused << " refused\n";
  }
  // A refused tag changes the exit code even though the page was written, so a script can notice
  // it without reading the report.
  return refused == 0 ? kExitOk : kExitLink;
}

}  // namespace edhost
