// Address arithmetic on random items and access units: first and last address
// of an area, an item moved by an offset, the distance of two items; beside
// the floor of copying the 8-byte item, directly and through the exports.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_support.h"
#include "driver/CMOD_SIOM.h"

namespace {

using bench::kDeviceCodes;
using bench::kMaxAddress;
using bench::pick;
using bench::Random;

// Computes the expected result of each address operation from random areas, units and offsets, and
// holds the driver to it before timing. baseCase draws area, model and unit, the four case
// builders add operands and answers, and makeMix turns each builder into a fixed mix shared by the
// direct and exported runs. runItemOperation and runDistance check the output as well as the code,
// on refusals too. Units are 0 for the area's own, 1 bit, 2 byte, 3 word, 4 double and 5 quad;
// expected outputs start as zero, so an early return from a builder demands a zeroed output.
struct ArithmeticCase {
  uint16_t model;
  uint8_t accessUnit;
  TdaAT_Item item;   // the item given; item1 of a distance
  TdaAT_Item item2;  // item2 of a distance
  int32_t offset;
  uint32_t code;        // expected
  TdaAT_Item expected;  // expected output item
  int64_t difference;   // expected distance
};

// Mostly the units a host uses (own, bit, word, double, quad), now and then
// the refused byte and values past the vocabulary.
uint8_t randomUnit(Random& random) {
  // Repetition sets the weights: the five usual units appear three times each and 2, 6 and 7 once,
  // so about one case in six has an unusual unit.
  constexpr uint8_t kUnits[] = {0, 1, 3, 4, 5, 0, 1, 3, 4, 5, 0, 1, 3, 4, 5, 2, 6, 7};
  return kUnits[pick(random, 0, sizeof kUnits - 1)];
}

// Unit 0 behaves as a word. Builders use the resolved value for the answer, while the case keeps
// the raw 0 so that the driver has to resolve it itself.
uint8_t resolved(uint8_t accessUnit) { return accessUnit == 0 ? 3 : accessUnit; }

// Hands the area index back through type, because the case stores no area index and each builder
// needs it for the device code and limits.
ArithmeticCase baseCase(Random& random, uint32_t& type) {
  ArithmeticCase c{};
  type = pick(random, 0, 3);
  c.model = static_cast<uint16_t>(pick(random, 0, 15));
  c.accessUnit = randomUnit(random);
  return c;
}

ArithmeticCase firstCase(Random& random) {
  uint32_t type = 0;
  ArithmeticCase c = baseCase(random, type);
  // Only the device code of the given item counts.
  c.item = bench::makeItem(bench::any16(random), kDeviceCodes[type], bench::any32(random));
  // Just the byte unit is refused here. Units 6 and 7 succeed, since the first address is 0 with
  // bit 0 whatever the size.
  c.code = resolved(c.accessUnit) == 2 ? ED_RESULT_BAD_DEVICE : ED_RESULT_OK;
  // On a refusal expected stays all zero, so the driver must overwrite the marker bytes with
  // zeros, not leave them.
  if (c.code == ED_RESULT_OK) {
    c.expected = bench::makeItem(bench::expectedHeader(c.model, type, 0), kDeviceCodes[type], 0);
  }
  return c;
}

ArithmeticCase lastCase(Random& random) {
  uint32_t type = 0;
  ArithmeticCase c = baseCase(random, type);
  c.item = bench::makeItem(bench::any16(random), kDeviceCodes[type], bench::any32(random));
  const uint8_t unit = resolved(c.accessUnit);
  const uint32_t max = kMaxAddress[type];
  c.code = ED_RESULT_OK;
  if (unit == 2) {
    c.code = ED_RESULT_BAD_DEVICE;
    return c;
  }
  // The last address is where a whole unit still fits: with a maximum of 4095, a double starts at
  // 4094 and a quad at 4092. Units past 5 get address 0.
  const uint32_t address = unit == 1 || unit == 3 ? max
                           : unit == 4            ? max - 1
                           : unit == 5            ? max - 3
                                                  : 0;
  // The last bit of an area is bit 15 of its last word.
  const uint32_t bitNo = unit == 1 ? 15 : 0;
  // Units 6 and 7 differ from the byte unit: the code is the same refusal, but the output still
  // carries the area's header and device code with address 0.
  if (unit > 5) c.code = ED_RESULT_BAD_DEVICE;
  c.expected =
      bench::makeItem(bench::expectedHeader(c.model, type, bitNo), kDeviceCodes[type], address);
  return c;
}

int32_t randomOffset(Random& random) {
  // One offset in twenty is an arbitrary 32-bit pattern, to reach far out of the area; the others
  // lie between -200 and 200.
  if (bench::chance(random, 5)) return static_cast<int32_t>(bench::any32(random));
  return static_cast<int32_t>(pick(random, 0, 400)) - 200;
}

ArithmeticCase offsetCase(Random& random) {
  uint32_t type = 0;
  ArithmeticCase c = baseCase(random, type);
  const uint8_t unit = resolved(c.accessUnit);
  // Signed 64-bit arithmetic lets a target fall below 0 or far past the area without wrapping.
  const int64_t max = kMaxAddress[type];
  const auto address = static_cast<int64_t>(pick(random, 0, kMaxAddress[type]));
  // A bit number where the unit allows one, and now and then where it does not.
  const uint32_t bitNo = unit == 1 || bench::chance(random, 3) ? pick(random, 0, 15) : 0;
  // Whatever else the header holds is carried over unchanged.
  const auto header = static_cast<uint16_t>((bench::any16(random) & 0xFFC0) | bitNo);
  // The mask on the header clears its low six bits before the bit number goes in, so bits 4 and 5
  // are zero and everything above is random.
  c.item = bench::makeItem(header, kDeviceCodes[type], static_cast<uint32_t>(address));
  c.offset = randomOffset(random);
  // The code is set ahead of each test, so a return leaves the right refusal in place. Unit and
  // bit number are judged before the range: a case wrong in both ways expects
  // ED_RESULT_BAD_DEVICE.
  c.code = ED_RESULT_BAD_DEVICE;
  if (unit == 2 || unit > 5 || (unit != 1 && bitNo != 0)) return c;
  int64_t target = 0;
  uint8_t targetBit = 0;
  if (unit == 1) {
    // Bits are counted across the whole area: address 10, bit 3, moved by -5 gives 163 - 5 = 158,
    // which is address 9, bit 14.
    const int64_t position = address * 16 + bitNo + c.offset;
    target = position / 16;
    targetBit = static_cast<uint8_t>(position % 16);
    // Division rounds toward zero, so position -1 would give address 0 and look valid. Forcing -1
    // sends it to the range refusal below.
    if (position < 0) target = -1;
  } else {
    // The offset counts units, not words: 3 doubles move the address by 6. Widening before the
    // multiplication keeps large offsets from overflowing.
    target = address + int64_t{c.offset} * (unit == 3 ? 1 : unit == 4 ? 2 : 4);
  }
  c.code = ED_RESULT_BAD_PARAM;
  if (target < 0 || target > max) return c;
  c.code = ED_RESULT_OK;
  // Starting from the given item keeps its device code and the rest of its header; just address
  // and bit number change.
  c.expected = c.item;
  c.expected.SetAddress(static_cast<uint32_t>(target));
  c.expected.header.SetBitNo(targetBit);
  return c;
}

ArithmeticCase distanceCase(Random& random) {
  uint32_t type = 0;
  ArithmeticCase c = baseCase(random, type);
  const uint8_t unit = resolved(c.accessUnit);
  // One case in twenty compares items of two different areas, which has no distance and is
  // refused.
  const uint32_t type2 = bench::chance(random, 95) ? type : (type + 1) % 4;
  const auto a1 = static_cast<int64_t>(pick(random, 0, kMaxAddress[type]));
  // Often two items close together, as on one screen.
  const int64_t near = a1 + static_cast<int64_t>(pick(random, 0, 64)) - 32;
  // A neighbour up to 32 words away is used about half the time, if it lies inside the area;
  // otherwise the second address is drawn from the whole area.
  const int64_t a2 = bench::chance(random, 50) && near >= 0 && near <= kMaxAddress[type2]
                         ? near
                         : static_cast<int64_t>(pick(random, 0, kMaxAddress[type2]));
  // Bit numbers are drawn for all units, but count just for unit 1. For the others the answer
  // comes from the addresses alone, so the driver must ignore them.
  const uint32_t b1 = pick(random, 0, 15);
  const uint32_t b2 = pick(random, 0, 15);
  c.item = bench::makeItem(bench::expectedHeader(c.model, type, b1), kDeviceCodes[type],
                           static_cast<uint32_t>(a1));
  c.item2 = bench::makeItem(bench::expectedHeader(c.model, type2, b2), kDeviceCodes[type2],
                            static_cast<uint32_t>(a2));
  c.code = ED_RESULT_BAD_DEVICE;
  if (type2 != type || unit == 2) return c;
  c.code = ED_RESULT_OK;
  if (unit == 1) {
    // The sign is item1 minus item2: address 10, bit 3 against address 9, bit 14 gives 163 - 158 =
    // 5.
    c.difference = (a1 * 16 + b1) - (a2 * 16 + b2);
    return c;
  }
  const int64_t words = a1 - a2;
  // Units 6 and 7 fall through to divisor 1, so they are expected to succeed and count words.
  const int64_t divisor = unit == 4 ? 2 : unit == 5 ? 4 : 1;
  c.difference = words / divisor;
  // An uneven distance is refused but still reported, in words: 7 words apart in doubles gives
  // ED_RESULT_BAD_DEVICE with difference 7, not 3.
  if (words % divisor != 0) {
    c.code = ED_RESULT_BAD_DEVICE;
    c.difference = words;
  }
  return c;
}

// Uses kMixSize because Mix aborts unless the count is a power of two. A fixed seed per operation
// gives repeated runs of one build the same cases.
template <typename Make>
bench::Mix<ArithmeticCase> makeMix(uint32_t seed, Make make) {
  Random random(seed);
  std::vector<ArithmeticCase> cases;
  for (std::size_t i = 0; i < bench::kMixSize; ++i) cases.push_back(make(random));
  return bench::Mix<ArithmeticCase>(std::move(cases));
}

// Built on first use and then kept, so the direct and the exported benchmark walk the same cases.
// The other three mixes work alike.
const bench::Mix<ArithmeticCase>& firstMix() {
  static const auto mix = makeMix(0xF1257u, firstCase);
  return mix;
}
const bench::Mix<ArithmeticCase>& lastMix() {
  static const auto mix = makeMix(0x1A57u, lastCase);
  return mix;
}
const bench::Mix<ArithmeticCase>& offsetMix() {
  static const auto mix = makeMix(0x0FF5E7u, offsetCase);
  return mix;
}
const bench::Mix<ArithmeticCase>& distanceMix() {
  static const auto mix = makeMix(0xD157u, distanceCase);
  return mix;
}

std::string where(const ArithmeticCase& c) {
  // Prints the unit as passed, so an own-unit case shows 0, not 3. The offset reads 0 for
  // operations that take none.
  return bench::join("model ", std::to_string(c.model), ", unit ", std::to_string(c.accessUnit),
                     ", item ", bench::describe(c.item), ", offset ", std::to_string(c.offset),
                     ": ");
}

// An operation that writes an output item: its code and all 8 bytes of the
// output, which starts marker-filled.
template <typename Call>
void runItemOperation(benchmark::State& state, const bench::Mix<ArithmeticCase>& mix, Call call) {
  TdaAT_Item out{};
  bench::runMix(
      state, mix, bench::Allocation::kMustNotAllocate,
      [&](const ArithmeticCase& c) {
        TdaAT_Item result;
        // Neither zero nor a likely answer, so an output left unwritten fails the comparison even
        // where zeros are expected.
        std::memset(&result, 0xA5, sizeof result);
        const uint32_t code = call(c, &result);
        if (code == c.code && bench::sameItem(result, c.expected)) return std::string();
        return bench::join(where(c), "code ", std::to_string(code), " ", bench::describe(result),
                           ", expected ", std::to_string(c.code), " ", bench::describe(c.expected));
      },
      [&](const ArithmeticCase& c) {
        const uint32_t code = call(c, &out);
        // Makes the output count as used; otherwise the compiler could drop the stores when the
        // call is inlined.
        benchmark::DoNotOptimize(out);
        return code;
      });
}

template <typename Call>
void runDistance(benchmark::State& state, Call call) {
  int64_t difference = 0;
  bench::runMix(
      state, distanceMix(), bench::Allocation::kMustNotAllocate,
      [&](const ArithmeticCase& c) {
        // A marker again: refusals expect a written difference too, 0 or the word count, so
        // leaving the output alone is caught.
        int64_t result = 0x5A5A5A5A;
        const uint32_t code = call(c, &result);
        if (code == c.code && result == c.difference) return std::string();
        return bench::join(where(c), "item2 ", bench::describe(c.item2), ": code ",
                           std::to_string(code), " difference ", std::to_string(result),
                           ", expected ", std::to_string(c.code), " ",
                           std::to_string(c.difference));
      },
      [&](const ArithmeticCase& c) {
        const uint32_t code = call(c, &difference);
        benchmark::DoNotOptimize(difference);
        return code;
      });
}

// The hooks take the items by non-const pointer; each call gets its own copy.
void first(benchmark::State& state) {
  CMOD_SIOM driver;
  runItemOperation(state, firstMix(), [&](const ArithmeticCase& c, TdaAT_Item* out) {
    // The copy protects the shared mix from changes through the pointer, and its small cost falls
    // inside the timed call.
    TdaAT_Item item = c.item;
    return driver.ED_GetFirstAddress(c.model, c.accessUnit, &item, out);
  });
}

void last(benchmark::State& state) {
  CMOD_SIOM driver;
  runItemOperation(state, lastMix(), [&](const ArithmeticCase& c, TdaAT_Item* out) {
    TdaAT_Item item = c.item;
    return driver.ED_GetLastAddress(c.model, c.accessUnit, &item, out);
  });
}

void offset(benchmark::State& state) {
  CMOD_SIOM driver;
  runItemOperation(state, offsetMix(), [&](const ArithmeticCase& c, TdaAT_Item* out) {
    TdaAT_Item item = c.item;
    return driver.ED_GetDeviceItemFromOffset(c.model, c.accessUnit, &item, c.offset, out);
  });
}

void distance(benchmark::State& state) {
  CMOD_SIOM driver;
  runDistance(state, [&](const ArithmeticCase& c, int64_t* difference) {
    // Both items are copied here, so this loop carries twice the copying of the single-item
    // operations.
    TdaAT_Item item1 = c.item;
    TdaAT_Item item2 = c.item2;
    return driver.ED_CompareDeviceItem(c.model, c.accessUnit, &item1, &item2, difference);
  });
}

void exportsFirst(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* getFirstAddress = BENCH_EXPORT(state, GetFirstAddress);
  // Both lookups happen before the check and the timing, so the loop measures the call through the
  // pointer, not the symbol search.
  if (driver == nullptr || getFirstAddress == nullptr) return;
  runItemOperation(state, firstMix(), [&](const ArithmeticCase& c, TdaAT_Item* out) {
    TdaAT_Item item = c.item;
    return getFirstAddress(driver, c.model, &item, out, c.accessUnit);
  });
}

void exportsLast(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* getLastAddress = BENCH_EXPORT(state, GetLastAddress);
  if (driver == nullptr || getLastAddress == nullptr) return;
  runItemOperation(state, lastMix(), [&](const ArithmeticCase& c, TdaAT_Item* out) {
    TdaAT_Item item = c.item;
    return getLastAddress(driver, c.model, &item, out, c.accessUnit);
  });
}

void exportsOffset(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* getDeviceItemFromOffset = BENCH_EXPORT(state, GetDeviceItemFromOffset);
  if (driver == nullptr || getDeviceItemFromOffset == nullptr) return;
  runItemOperation(state, offsetMix(), [&](const ArithmeticCase& c, TdaAT_Item* out) {
    TdaAT_Item item = c.item;
    // This export also takes the size of the output item; the exports for first and last address
    // take none.
    return getDeviceItemFromOffset(driver, c.model, &item, c.offset, out, sizeof(TdaAT_Item),
                                   c.accessUnit);
  });
}

void exportsDistance(benchmark::State& state) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* compareDeviceItem = BENCH_EXPORT(state, CompareDeviceItem);
  if (driver == nullptr || compareDeviceItem == nullptr) return;
  runDistance(state, [&](const ArithmeticCase& c, int64_t* difference) {
    TdaAT_Item item1 = c.item;
    TdaAT_Item item2 = c.item2;
    return compareDeviceItem(driver, c.model, &item1, &item2, difference, c.accessUnit);
  });
}

// The floor of every item operation: the 8 bytes of an item copied.
void floorCopy8(benchmark::State& state) {
  // Borrows the offset mix just for its items; no driver is involved, so this is the cost of
  // moving the data alone.
  TdaAT_Item out{};
  bench::runMix(
      state, offsetMix(), bench::Allocation::kMustNotAllocate,
      [&](const ArithmeticCase& c) {
        std::memcpy(&out, &c.item, sizeof out);
        return bench::sameItem(out, c.item) ? std::string() : std::string("copy differs");
      },
      [&](const ArithmeticCase& c) {
        std::memcpy(&out, &c.item, sizeof out);
        benchmark::DoNotOptimize(out);
        // runMix needs a value to consume, and a field of the copy ties the result to the copied
        // bytes.
        return out.deviceCode;
      });
}

// The names group the runs by prefix, so a benchmark filter can pick the direct calls, the floor
// or the exports.
BENCHMARK(first)->Name("arith/first");
BENCHMARK(last)->Name("arith/last");
BENCHMARK(offset)->Name("arith/offset");
BENCHMARK(distance)->Name("arith/distance");
BENCHMARK(floorCopy8)->Name("floor/copy8");
BENCHMARK(exportsFirst)->Name("exports/arith/first");
BENCHMARK(exportsLast)->Name("exports/arith/last");
BENCHMARK(exportsOffset)->Name("exports/arith/offset");
BENCHMARK(exportsDistance)->Name("exports/arith/distance");

}  // namespace
