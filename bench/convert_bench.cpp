// Old project conversion: a node block of 31 nodes carried over into node
// settings texts, and node-numbered old address texts split into node index
// and address text; directly and through the exports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "convert/OldNodeBlock.h"
#include "driver/CMOD_SIOM.h"

namespace {

using bench::pick;
using bench::Random;

using old_node_block::kOldFormatModel;
constexpr std::size_t kNodes = 31;
constexpr std::size_t kTextSize = 128;

// An old project: its port record (read by the base) and its driver data with
// a node block of 31 nodes at byte 66, every fifth node without packed sizes.
struct OldProject {
  // Only byte 0 is filled, with the speed in units of 100 bit/s (96 for 9600); the other fifteen
  // stay zero.
  uint8_t portRecord[16];
  // The size fits the block exactly: 66 bytes before it, 12 bytes of its own header and 31 entries
  // of 6 bytes make 264. Raising kNodes without enlarging this array would write past its end.
  uint8_t oldData[264];
  u16char expected[kNodes][kTextSize];
};

// Fills the old bytes and works out the expected texts from the same random numbers, with a
// decoding of its own, so that the driver's result is compared with something it did not produce.
// The fixed seed gives the same project in each run.
OldProject makeOldProject() {
  OldProject project{};
  Random random(0x0D1Du);
  project.portRecord[0] = 96;  // 9600 bit/s
  uint8_t* block = project.oldData + 66;
  block[9] = kNodes;
  for (std::size_t i = 0; i < kNodes; ++i) {
    uint8_t* entry = block + 12 + 6 * i;
    entry[0] = static_cast<uint8_t>(pick(random, 1, 247));
    uint64_t packed = 0;
    // Five bytes hold 40 bits, lowest byte first. Byte 2 is zero for nodes 4, 9, 14 and so on, and
    // at least 1 for the others, so that byte alone tells the two kinds of node apart here; the
    // other four are nonzero in both.
    for (std::size_t b = 0; b < 5; ++b) {
      entry[1 + b] = static_cast<uint8_t>(i % 5 == 4 && b == 2 ? 0 : pick(random, 1, 255));
      packed |= uint64_t{entry[1 + b]} << (8 * b);
    }
    // Fields cross byte borders, which is why they are cut from one 64-bit value. With first bytes
    // 0x80 and 0x03 the low bits are 0x0380, and bits(7, 7) gives 0x0380 >> 7 = 7, printed as
    // RdHR=007.
    auto bits = [&](unsigned shift, unsigned width) {
      return static_cast<unsigned>((packed >> shift) & ((uint64_t{1} << width) - 1));
    };
    const bool sized = i % 5 != 4;
    char text[kTextSize];
    // The six fields of 7, 7, 6, 7, 7 and 6 bits use up all 40 bits. Coil and discrete input sizes
    // are stored in units of 16, so a field of 125 becomes 2000. A node without packed sizes gets
    // the fixed numbers whatever its other bytes hold. The longest text is 118 characters, which
    // leaves room in kTextSize for the terminator.
    std::snprintf(text, sizeof text,
                  "Model=08\r\nSlvAddr=%03u\r\nRdCoil=%04u\r\nWtCoil=%03u\r\nRdDI=%04u\r\n"
                  "RdIR=%03u\r\nRdHR=%03u\r\nWtHR=%03u\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0",
                  unsigned{entry[0]}, sized ? bits(27, 7) * 16 : 992,
                  sized ? bits(34, 6) * 16 : 640, sized ? bits(20, 7) * 16 : 992,
                  sized ? bits(0, 7) : 62, sized ? bits(7, 7) : 62, sized ? bits(14, 6) : 40);
    bench::setText(project.expected[i], text);
  }
  return project;
}

// Built on the first call and then shared, so the direct and the exported benchmark convert the
// same bytes and their times can be compared.
const bench::Mix<OldProject>& oldProject() {
  static const bench::Mix<OldProject> project({makeOldProject()});
  return project;
}

struct NodeTexts {
  u16char text[kNodes][kTextSize];
};

// One whole conversion of the node block: CVT_Initialize, the 31 node texts,
// CVT_Shutdown. Calls are the driver's operations or the module's exports.
template <typename Initialize, typename NodeSetting, typename Shutdown>
void runNodeBlock(benchmark::State& state, Initialize initialize, NodeSetting nodeSetting,
                  Shutdown shutdown) {
  // One buffer serves both the checked and the timed conversions and is not cleared between them.
  NodeTexts out{};
  auto convert = [&](const OldProject& project) {
    uint16_t data1 = 0;
    uint16_t data2 = 0;
    // The operations take plain void pointers, hence the casts. The project is shared by both
    // benchmarks, so a conversion that wrote into it would change the input of the next one.
    bool ok = initialize(&data1, &data2, const_cast<uint8_t*>(project.portRecord),
                         const_cast<uint8_t*>(project.oldData));
    for (std::size_t i = 0; i < kNodes; ++i) {
      // The call stands left of && so that it is made even after an earlier node failed: each
      // conversion does the same work, and one false answer still makes the whole result false.
      // The shutdown below follows the same rule, so an opened conversion is also closed after a
      // failure.
      ok = nodeSetting(static_cast<uint8_t>(i), out.text[i]) && ok;
    }
    ok = shutdown() && ok;
    benchmark::DoNotOptimize(out);
    return ok;
  };
  bench::runMix(
      state, oldProject(), bench::Allocation::kMayAllocate,
      [&](const OldProject& project) {
        // The answers are judged before the texts, because after a failed step the buffer may
        // still hold the texts of an earlier conversion.
        if (!convert(project)) return std::string("a conversion step answered false");
        for (std::size_t i = 0; i < kNodes; ++i) {
          if (!bench::sameText(out.text[i], project.expected[i])) {
            return bench::join("node ", std::to_string(i), ": \"", bench::narrow(out.text[i]),
                               "\", expected \"", bench::narrow(project.expected[i]), "\"");
          }
        }
        return std::string();
      },
      convert);
}

void nodeBlock(benchmark::State& state) {
  CMOD_SIOM driver;
  // Done once, outside the measured conversion, which starts at CVT_Initialize.
  driver.Initialize();
  runNodeBlock(
      state,
      [&](uint16_t* data1, uint16_t* data2, void* port, void* old) {
        return driver.CVT_Initialize(kOldFormatModel, data1, data2, port, old);
      },
      [&](uint8_t node, u16char* text) {
        return driver.CVT_GetNodeSetting(node, ED_CONNECT_SERIAL, 1, text);
      },
      [&] { return driver.CVT_Shutdown(); });
}

void exportsNodeBlock(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* initialize = BENCH_EXPORT(state, CVT_Initialize);
  auto* nodeSetting = BENCH_EXPORT(state, CVT_GetNodeSetting);
  auto* shutdown = BENCH_EXPORT(state, CVT_Shutdown);
  // Without the driver or one of its three entry points there is nothing to call, so the benchmark
  // ends before its loop.
  if (driver == nullptr || initialize == nullptr || nodeSetting == nullptr || shutdown == nullptr)
    return;
  runNodeBlock(
      state,
      [&](uint16_t* data1, uint16_t* data2, void* port, void* old) {
        return initialize(driver, kOldFormatModel, data1, data2, port, old);
      },
      [&](uint8_t node, u16char* text) {
        return nodeSetting(driver, node, ED_CONNECT_SERIAL, 1, text);
      },
      [&] { return shutdown(driver); });
}

// ---- Old address texts. ----

struct AddressCase {
  u16char oldText[24];
  uint16_t convertMode;
  uint8_t nodeIndex;  // expected
  u16char newText[24];
};

AddressCase addressCase(Random& random) {
  AddressCase c{};
  std::string address(1, bench::kPrefixes[pick(random, 0, 3)]);
  // Adding 100000 and dropping the leading 1 pads the number to five digits: 42 gives "100042" and
  // then "00042".
  address += std::to_string(100000 + pick(random, 1, 65536)).substr(1);
  if (bench::chance(random, 30))
    address += bench::join(",", std::to_string(10 + pick(random, 0, 5)));
  // Nine in ten cases use a node number from 1 to 31, the rest 0 to 300, to reach the wrap of the
  // 8-bit index below.
  const uint32_t node = bench::chance(random, 90) ? pick(random, 1, 31) : pick(random, 0, 300);
  const std::string old = bench::join(std::to_string(node), "_", address);
  bench::setText(c.oldText, old);
  // Odd modes select the node-numbered form; even ones take the text whole.
  constexpr uint16_t kModes[] = {1, 3, 9, 15, 0, 2, 8};
  c.convertMode = kModes[pick(random, 0, 6)];
  const bool numbered = (c.convertMode & 1) != 0;
  // Texts count nodes from 1, the index from 0. The cast keeps the low 8 bits: node 31 gives 30,
  // node 0 gives 255 and node 300 gives 43.
  c.nodeIndex = numbered ? static_cast<uint8_t>(node - 1) : 0;
  bench::setText(c.newText, numbered ? address : old);
  return c;
}

const bench::Mix<AddressCase>& addressMix() {
  static const bench::Mix<AddressCase> mix = [] {
    Random random(0xADD2u);
    std::vector<AddressCase> cases;
    for (std::size_t i = 0; i < bench::kMixSize; ++i) cases.push_back(addressCase(random));
    return bench::Mix<AddressCase>(std::move(cases));
  }();
  return mix;
}

template <typename Convert>
void runAddress(benchmark::State& state, Convert convert) {
  uint8_t nodeIndex = 0;
  u16char newText[24];
  // The conversion takes a writable text, so each call works on a copy and the shared case stays
  // as it was. The copy of 48 bytes is part of the measured time.
  auto call = [&](const AddressCase& c) {
    u16char oldText[24];
    std::memcpy(oldText, c.oldText, sizeof oldText);
    const bool ok = convert(oldText, c.convertMode, &nodeIndex, newText);
    benchmark::DoNotOptimize(newText);
    return ok;
  };
  bench::runMix(
      state, addressMix(), bench::Allocation::kMustNotAllocate,
      [&](const AddressCase& c) {
        const bool ok = call(c);
        // The index is compared in the even modes too, where 0 is expected. As nodeIndex keeps its
        // value from call to call, the conversion has to write that 0 itself after a numbered
        // case.
        if (ok && nodeIndex == c.nodeIndex && bench::sameText(newText, c.newText)) {
          return std::string();
        }
        return bench::join("\"", bench::narrow(c.oldText), "\" mode ",
                           std::to_string(c.convertMode), ": node ", std::to_string(nodeIndex),
                           " \"", bench::narrow(newText), "\"");
      },
      call);
}

void oldAddress(benchmark::State& state) {
  CMOD_SIOM driver;
  runAddress(state, [&](u16char* oldText, uint16_t mode, uint8_t* node, u16char* newText) {
    return driver.CVT_OldStringToNewString(oldText, mode, node, newText, false);
  });
}

void exportsOldAddress(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* convert = BENCH_EXPORT(state, CVT_OldStringToNewString);
  if (driver == nullptr || convert == nullptr) return;
  runAddress(state, [&](u16char* oldText, uint16_t mode, uint8_t* node, u16char* newText) {
    return convert(driver, oldText, mode, node, newText, false);
  });
}

// The names are the keys by which the table in bench/main.cpp finds its rows; a name changed on
// one side only makes the row disappear from the table.
BENCHMARK(nodeBlock)->Name("convert/nodes31");
BENCHMARK(exportsNodeBlock)->Name("exports/convert/nodes31");
BENCHMARK(oldAddress)->Name("convert/address");
BENCHMARK(exportsOldAddress)->Name("exports/convert/address");

}  // namespace
