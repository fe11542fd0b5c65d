// The display operations: the node summary read back from the host's
// properties, and the device map header and column labels.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "driver/CMOD_SIOM.h"
#include "tests/cases/cases.h"

namespace {

constexpr const u16char* kDefaultSummary =
    u"08,001,2000,800,2000,125,125,100,ON,OFF,Low word first(L/H)";

// The summary of the default node, the summary String16 reused as a host
// would reuse its own.
void summary(benchmark::State& state) {
  // The order matters: the driver is initialized, the node text is stored under its section, and
  // only then can the summary be read back. A refused text ends the benchmark, since the summary
  // would have nothing known to be compared with.
  CMOD_SIOM driver;
  driver.Initialize();
  const uint32_t stored = driver.SetProperty(u"[node]", cases::kDefaultNodeText16);
  if (stored != ED_RESULT_OK) {
    bench::fail(state, bench::join("the host refused the node text: ", std::to_string(stored)));
    return;
  }
  // Both spellings must give the same summary, so the section is expected to be found without
  // regard to case.
  const bench::Mix<const u16char*> sections({u"[node]", u"[NODE]"});
  // Declared outside the calls so that a buffer it has grown can serve the following ones.
  String16 text;
  bench::runMix(
      state, sections, bench::Allocation::kMayAllocate,
      [&](const u16char* section) {
        const u16char* result = driver.MakeSummary(section, text);
        if (result != nullptr && bench::sameText(result, kDefaultSummary)) return std::string();
        return bench::join("summary \"", bench::narrow(result), "\"");
      },
      [&](const u16char* section) { return driver.MakeSummary(section, text); });
  driver.Terminate();
}

// One question and its expected answer. A column count of 0 leaves the number of labels to the
// driver; another value sets it.
struct MapCase {
  uint16_t deviceCode;
  uint8_t accessUnit;
  uint8_t columnCount;
  const u16char* header;
  const u16char* labels;
};

// The maps a host shows: each area by its own unit and by bits, and a few
// chosen column counts.
const bench::Mix<MapCase>& mapCases() {
  // With count 0 the expected labels run to 10 for words, 5 in steps of 16 for the bit areas, and
  // 16 when the unit is 1. The last two cases ask for 3 columns and expect 3, the step still being
  // 1 or 16.
  static const bench::Mix<MapCase> cases({
      {0x0000, 0, 0, u"4", u"0,1,2,3,4,5,6,7,8,9"},
      {0x0001, 0, 0, u"3", u"0,1,2,3,4,5,6,7,8,9"},
      {0x0080, 0, 0, u"0", u"0,16,32,48,64"},
      {0x0081, 3, 0, u"1", u"0,16,32,48,64"},
      {0x0000, 1, 0, u"4", u"00,01,02,03,04,05,06,07,08,09,10,11,12,13,14,15"},
      {0x0080, 1, 0, u"0", u"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"},
      {0x0000, 3, 3, u"4", u"0,1,2"},
      {0x0080, 4, 3, u"0", u"0,16,32"},
  });
  return cases;
}

// In characters, terminator included. The longest expected text, 00 to 15 with commas, takes 47
// characters and its terminator.
constexpr uint16_t kColumnsSize = 64;

struct MapText {
  // One area digit and the terminator, which is why the calls pass 2 as its size.
  u16char header[2];
  u16char columns[kColumnsSize];
  uint32_t rows;
};

template <typename Call>
void runMapHeader(benchmark::State& state, Call call) {
  // Target of the timed calls; the check fills a structure of its own, so neither sees what the
  // other left behind.
  MapText out{};
  bench::runMix(
      state, mapCases(), bench::Allocation::kMayAllocate,
      [&](const MapCase& c) {
        MapText result;
        // The fill makes sure that only what the call wrote can pass: a header without its
        // terminator, for instance, would leave 0xA5A5 in header[1] and fail the comparison.
        std::memset(&result, 0xA5, sizeof result);
        const uint32_t code = call(c, result);
        const bool right = code == ED_RESULT_OK && result.header[0] == c.header[0] &&
                           result.header[1] == u'\0' && bench::sameText(result.columns, c.labels);
        if (right) return std::string();
        return bench::join("code ", std::to_string(code), ", columns \"",
                           bench::narrow(result.columns), "\", expected \"",
                           bench::narrow(c.labels), "\"");
      },
      [&](const MapCase& c) {
        const uint32_t code = call(c, out);
        benchmark::DoNotOptimize(out);
        return code;
      });
}

void mapHeader(benchmark::State& state) {
  CMOD_SIOM driver;
  runMapHeader(state, [&](const MapCase& c, MapText& out) {
    // The item is built anew for each call and its making is measured too. The exported variant
    // does the same, so the difference between the two is the cost of the export.
    TdaAT_Item item = bench::makeItem(0, c.deviceCode, 0);
    return driver.GetDeviceMapHeader(0, &item, out.header, 2, out.columns, kColumnsSize, &out.rows,
                                     c.accessUnit, c.columnCount);
  });
}

void exportsMapHeader(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* getDeviceMapHeader = BENCH_EXPORT(state, GetDeviceMapHeader);
  // Leaves before the loop when the driver or the entry point could not be had.
  if (driver == nullptr || getDeviceMapHeader == nullptr) return;
  runMapHeader(state, [&](const MapCase& c, MapText& out) {
    TdaAT_Item item = bench::makeItem(0, c.deviceCode, 0);
    return getDeviceMapHeader(driver, 0, &item, out.header, 2, out.columns, kColumnsSize, &out.rows,
                              c.accessUnit, c.columnCount);
  });
}

// The room a host asks before it reads a map's header: the labels built to be
// measured and written again by the header.
void mapHeaderSizes(benchmark::State& state) {
  CMOD_SIOM driver;
  struct Sizes {
    uint16_t header;
    uint16_t columns;
  };
  Sizes out{};
  auto call = [&](const MapCase& c, Sizes& sizes) {
    TdaAT_Item item = bench::makeItem(0, c.deviceCode, 0);
    return driver.GetDeviceMapHeaderSize(0, &item, &sizes.header, &sizes.columns, c.accessUnit,
                                         c.columnCount);
  };
  bench::runMix(
      state, mapCases(), bench::Allocation::kMayAllocate,
      [&](const MapCase& c) {
        // 0xA5A5 is 42405, far from the expected sizes, so a size the call did not set is noticed.
        Sizes sizes{0xA5A5, 0xA5A5};
        const uint32_t code = call(c, sizes);
        const std::size_t labels = std::char_traits<u16char>::length(c.labels);
        // Both sizes count the terminator: the header is one digit plus one, and "0,1,2" with its
        // 5 characters needs 6.
        if (code == ED_RESULT_OK && sizes.header == 2 && sizes.columns == labels + 1) {
          return std::string();
        }
        return bench::join("code ", std::to_string(code), ", sizes ", std::to_string(sizes.header),
                           " and ", std::to_string(sizes.columns), ", expected 2 and ",
                           std::to_string(labels + 1));
      },
      [&](const MapCase& c) {
        const uint32_t code = call(c, out);
        benchmark::DoNotOptimize(out);
        return code;
      });
}

// The labels alone, into a String16 the caller clears and reuses.
void mapLabels(benchmark::State& state) {
  CMOD_SIOM driver;
  String16 columns;
  auto call = [&](const MapCase& c) {
    TdaAT_Item item = bench::makeItem(0, c.deviceCode, 0);
    // Emptied as part of each call, so that each case starts from an empty text whatever the
    // operation does with what it finds there.
    columns.clear();
    return driver.GetDeviceColumnsString(0, &item, columns, c.accessUnit, c.columnCount);
  };
  bench::runMix(
      state, mapCases(), bench::Allocation::kMayAllocate,
      [&](const MapCase& c) {
        call(c);
        // The comparison is of the whole text, so a missing or an extra label fails as well as a
        // wrong one.
        if (columns == c.labels) return std::string();
        return bench::join("labels \"", bench::narrow(columns.c_str()), "\"");
      },
      call);
}

// These names must agree with the operation and baseline columns of the table in bench/main.cpp,
// which looks its results up by them.
BENCHMARK(summary)->Name("summary/node");
BENCHMARK(mapHeader)->Name("map/header");
BENCHMARK(mapHeaderSizes)->Name("map/header-sizes");
BENCHMARK(mapLabels)->Name("map/labels");
BENCHMARK(exportsMapHeader)->Name("exports/map/header");

}  // namespace
