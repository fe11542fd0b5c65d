// Address text both ways, on seeded random mixes of real address forms:
// parse (word and bit mode) against std::from_chars of the same digits, format
// against std::to_chars of the same numbers, directly and through the exports.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "bench_support.h"
#include "driver/CMOD_SIOM.h"

namespace {

using bench::kMaxAddress;
using bench::kPrefixes;
using bench::pick;
using bench::Random;

// Builds parse and format cases from seeded random numbers, works out the expected answer beside
// each input, then checks and times the driver on them. validParseCase and invalidParseCase feed
// parseMix, and formatCase feeds formatMix; the direct, exported and floor benchmarks share these
// mixes, so their times cover the same inputs. runParse and runFormat take the operation as a
// callable and hand it to bench::runMix, which checks the whole mix before timing starts. The
// order of the random draws is part of the data: an added or moved pick changes the cases after
// it.
constexpr uint32_t kFloorUnchecked = 0xFFFFFFFF;

struct ParseCase {
  // The longest text made here has 11 characters (node pair, prefix and "65536,15"), so 16 units
  // leave room for the terminator.
  u16char text[16];
  char digits[16];  // the text after its area prefix, as plain ASCII
  uint8_t digitsLength;
  uint16_t model;
  uint32_t code;
  TdaAT_Item item;      // the expected item when code is 0
  uint32_t floorValue;  // what the floor reads from the digits, or kFloorUnchecked
};

std::string zeroPadded(uint32_t number, uint32_t width) {
  std::string text = std::to_string(number);
  // Pads but never cuts: 7 at width 5 gives 00007, while 65536 at width 3 stays 65536.
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Gives the lower bound of the random width in validParseCase. Numbers there end at 65536, so the
// result is at most 5 and the range up to 5 is never inverted.
uint32_t digitCount(uint32_t number) {
  return static_cast<uint32_t>(std::to_string(number).size());
}

ParseCase finishCase(Random& random, char prefix, const std::string& rest, uint16_t model) {
  // Value-initialising zero-fills digits, and the copy below takes at most 15 characters, so
  // digits stays terminated and can be joined into a message.
  ParseCase c{};
  std::string text(1, prefix);
  text += rest;
  // Now and then the skipped pair in front, as a node-numbered text carries it.
  if (bench::chance(random, 10)) text.insert(0, bench::chance(random, 50) ? "1_" : "x_");
  bench::setText(c.text, text);
  rest.copy(c.digits, sizeof c.digits - 1);
  c.digitsLength = static_cast<uint8_t>(rest.size());
  c.model = model;
  // validParseCase overwrites this; invalid cases keep it, so the floor still times their digits
  // but their value is not judged. The largest real value, 65536 * 100 + 15, is far below the
  // marker.
  c.floorValue = kFloorUnchecked;
  return c;
}

constexpr char kSeparators[] = {' ', ',', '-', '.', '/', ':', ';', '\\'};

// A valid address of a random area: 1 to 5 register digits with leading
// zeros, in bit mode on registers a separated or an unseparated bit number.
ParseCase validParseCase(Random& random, bool bitMode) {
  const uint32_t type = pick(random, 0, 3);
  const auto model = static_cast<uint16_t>(pick(random, 0, 15));
  uint32_t number = 0;
  uint32_t address = 0;
  uint32_t bitNo = 0;
  if (bench::isBitArea(type)) {
    // In word mode a coil or discrete input must be the first of its 16-bit word, so the numbers
    // run 1, 17, 33 and so on up to 65521.
    number = bitMode ? pick(random, 1, 65536) : pick(random, 0, 4095) * 16 + 1;
    // Bit areas pack 16 numbers into one word address: number 35 gives address 2 and bit 2.
    address = (number - 1) / 16;
    bitNo = (number - 1) % 16;
  } else {
    number = pick(random, 1, 65536);
    address = number - 1;
    bitNo = bitMode ? pick(random, 0, 15) : 0;
  }
  // The width runs from the number's own length to 5, so 42 may appear as 42, 042, 0042 or 00042,
  // all with the same expected item.
  std::string rest = zeroPadded(number, pick(random, digitCount(number), 5));
  uint32_t floorValue = number;
  if (bitMode && !bench::isBitArea(type)) {
    if (bench::chance(random, 50)) {
      rest += kSeparators[pick(random, 0, 7)];
      // A bit below 10 may stand as one or two digits after a separator, since the separator
      // already marks where the register number ends.
      rest += zeroPadded(bitNo, bitNo >= 10 ? 2 : pick(random, 1, 2));
      // readDigits adds the two numbers it finds, so "00042,05" must read as 47.
      floorValue = number + bitNo;
    } else {
      // Without a separator the bit takes exactly two digits, which is what tells it from the
      // register number. "0004205" is register 42, bit 5, and the floor reads it as one number,
      // 4205.
      rest += zeroPadded(bitNo, 2);
      floorValue = number * 100 + bitNo;
    }
  }
  ParseCase c = finishCase(random, kPrefixes[type], rest, model);
  c.code = ED_RESULT_OK;
  c.item = bench::makeItem(bench::expectedHeader(model, type, bitNo), bench::kDeviceCodes[type],
                           address);
  c.floorValue = floorValue;
  return c;
}

// The faults a user types: no area prefix, number 0, a number past 65536, a
// stray letter, nothing after the prefix, and the mode's own misfits.
ParseCase invalidParseCase(Random& random, bool bitMode) {
  const uint32_t type = pick(random, 0, 3);
  const auto model = static_cast<uint16_t>(pick(random, 0, 15));
  const char prefix = kPrefixes[type];
  const bool registers = !bench::isBitArea(type);
  switch (pick(random, 0, 5)) {
    case 0: {
      // The digits are valid on their own, so the wrong first character is the sole reason for the
      // syntax code.
      ParseCase c = finishCase(random, "25A"[pick(random, 0, 2)], "00001", model);
      c.code = ED_RESULT_SYNTAX;
      return c;
    }
    case 1: {
      ParseCase c = finishCase(random, prefix, "00000", model);
      c.code = ED_RESULT_RANGE;
      return c;
    }
    case 2: {
      // A bare 65537 in bit mode could be split by the unseparated form into register 655 and bit
      // 37. The separator keeps the number itself out of range.
      ParseCase c = finishCase(random, prefix, bitMode && registers ? "65537,01" : "65537", model);
      c.code = ED_RESULT_RANGE;
      return c;
    }
    case 3: {
      ParseCase c = finishCase(random, prefix, "00001x", model);
      c.code = ED_RESULT_SYNTAX;
      return c;
    }
    case 4: {
      ParseCase c = finishCase(random, prefix, "", model);
      c.code = ED_RESULT_SYNTAX;
      return c;
    }
    // Coils and discrete inputs have no bit suffix to get wrong in bit mode, so they get a stray
    // letter instead. In word mode 00002 fails because (2 - 1) % 16 is 1, not 0. These misfits
    // expect the syntax code, not the range code.
    default: {
      // Bit mode: bit 16 of a register. Word mode: a bit number on a register,
      // or a coil that does not start a word.
      const char* rest =
          bitMode ? (registers ? "00001,16" : "1234x") : (registers ? "00001,05" : "00002");
      ParseCase c = finishCase(random, prefix, rest, model);
      c.code = ED_RESULT_SYNTAX;
      return c;
    }
  }
}

// The first call builds both mixes, whichever mode it asks for. That happens while runMix's
// arguments are evaluated, before the allocation count starts, so the strings and vectors made
// here do not count against the timed loop.
const bench::Mix<ParseCase>& parseMix(bool bitMode) {
  auto make = [](bool bits) {
    Random random(bits ? 0xB17B17u : 0x3070A1u);
    std::vector<ParseCase> cases;
    for (std::size_t i = 0; i < bench::kMixSize; ++i) {
      // About 15 in 100 cases are faulty, so the timed loop also takes the error paths, mixed in
      // at random places.
      cases.push_back(bench::chance(random, 85) ? validParseCase(random, bits)
                                                : invalidParseCase(random, bits));
    }
    return bench::Mix<ParseCase>(std::move(cases));
  };
  static const bench::Mix<ParseCase> word = make(false);
  static const bench::Mix<ParseCase> bit = make(true);
  return bitMode ? bit : word;
}

// The code, the item on success, the untouched item on a failure.
template <typename Parse>
std::string parseProblem(const ParseCase& c, Parse parse) {
  TdaAT_Item item;
  // The marker bytes make any write visible: a parse that fails after storing part of the item no
  // longer matches the copy taken here.
  std::memset(&item, 0xA5, sizeof item);
  const TdaAT_Item before = item;
  const uint32_t code = parse(c, &item);
  const TdaAT_Item& expected = c.code == ED_RESULT_OK ? c.item : before;
  // An empty string is how runMix is told that the case passed.
  if (code == c.code && bench::sameItem(item, expected)) return {};
  return bench::join("\"", bench::narrow(c.text), "\": code ", std::to_string(code), " ",
                     bench::describe(item), ", expected ", std::to_string(c.code), " ",
                     bench::describe(expected));
}

// Shared by the direct and the exported benchmark, so both are judged by parseProblem and timed by
// the same loop; they differ just in the callable.
template <typename Parse>
void runParse(benchmark::State& state, bool bitMode, Parse parse) {
  TdaAT_Item item{};
  bench::runMix(
      state, parseMix(bitMode), bench::Allocation::kMustNotAllocate,
      [&](const ParseCase& c) { return parseProblem(c, parse); },
      [&](const ParseCase& c) {
        const uint32_t code = parse(c, &item);
        // The returned code is consumed by runMix, but the item is not. This keeps the compiler
        // from dropping the stores into it.
        benchmark::DoNotOptimize(item);
        return code;
      });
}

void parse(benchmark::State& state, bool bitMode) {
  // Constructed once, outside the timed loop, so its set-up is not part of the measured call.
  CMOD_SIOM driver;
  runParse(state, bitMode, [&](const ParseCase& c, TdaAT_Item* item) {
    return driver.ED_StringToDeviceItem(c.model, bitMode, c.text, item);
  });
}

void exportsParse(benchmark::State& state, bool bitMode) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* stringToDeviceItem = BENCH_EXPORT(state, StringToDeviceItem);
  // The helper that returned null has already failed the benchmark with a message, so leaving is
  // enough.
  if (driver == nullptr || stringToDeviceItem == nullptr) return;
  runParse(state, bitMode, [&](const ParseCase& c, TdaAT_Item* item) {
    // The export takes the size of the output item as well, and the mode comes last instead of
    // second.
    return stringToDeviceItem(driver, c.model, c.text, item, sizeof(TdaAT_Item), bitMode);
  });
}

// The digits after the prefix read by std::from_chars: the register number,
// then the bit number where a separator stands between them.
uint32_t readDigits(const ParseCase& c) {
  const char* end = c.digits + c.digitsLength;
  uint32_t value = 0;
  auto [stop, error] = std::from_chars(c.digits, end, value);
  // Stops here when the text held just one number, or none: after a lone prefix the range is
  // empty, from_chars reports an error and value stays 0.
  if (error != std::errc() || stop == end) return value;
  uint32_t bit = 0;
  // stop + 1 skips one separator of whatever kind. If no digit follows, as in "00001x", bit stays
  // 0, so the result needs no check.
  std::from_chars(stop + 1, end, bit);
  return value + bit;
}

void floorFromChars(benchmark::State& state, bool bitMode) {
  bench::runMix(
      state, parseMix(bitMode), bench::Allocation::kMustNotAllocate,
      [](const ParseCase& c) {
        // Invalid texts pass unchecked here but are still timed, so the floor walks the same
        // sequence as the parse benchmarks.
        const bool misread = c.floorValue != kFloorUnchecked && readDigits(c) != c.floorValue;
        return misread ? bench::join("from_chars misread \"", c.digits, "\"") : std::string();
      },
      readDigits);
}

// ---- Format. ----

struct FormatCase {
  TdaAT_Item item;
  uint16_t model;
  uint32_t number;  // the one-based element number the text shows
  uint32_t bitNo;
  bool withBit;  // bit mode on a register area: ",NN" follows
  u16char expected[16];
};

FormatCase formatCase(Random& random, bool bitMode) {
  FormatCase c{};
  const uint32_t type = pick(random, 0, 3);
  const uint32_t address = pick(random, 0, kMaxAddress[type]);
  c.bitNo = bitMode ? pick(random, 0, 15) : 0;
  c.model = static_cast<uint16_t>(pick(random, 0, 15));
  c.item = bench::makeItem(bench::expectedHeader(c.model, type, c.bitNo), bench::kDeviceCodes[type],
                           address);
  c.withBit = bitMode && !bench::isBitArea(type);
  // The reverse of the parse mapping: in a bit area, address 2 with bit 2 shows as 35; in a
  // register area, address 41 shows as 42.
  c.number = bench::isBitArea(type) ? address * 16 + c.bitNo + 1 : address + 1;
  std::string text(1, kPrefixes[type]);
  text += zeroPadded(c.number, 5);
  // The bit always has two digits here and the separator is always a comma, since formatting has
  // one right answer where parsing accepts several spellings.
  if (c.withBit) text += bench::join(",", zeroPadded(c.bitNo, 2));
  bench::setText(c.expected, text);
  return c;
}

// Holds no failing cases, which is why runFormat can demand ED_RESULT_OK throughout. As with
// parseMix, both mixes are built on the first call.
const bench::Mix<FormatCase>& formatMix(bool bitMode) {
  auto make = [](bool bits) {
    Random random(bits ? 0xF0B17u : 0xF0304Du);
    std::vector<FormatCase> cases;
    for (std::size_t i = 0; i < bench::kMixSize; ++i) cases.push_back(formatCase(random, bits));
    return bench::Mix<FormatCase>(std::move(cases));
  };
  static const bench::Mix<FormatCase> word = make(false);
  static const bench::Mix<FormatCase> bit = make(true);
  return bitMode ? bit : word;
}

template <typename Format>
void runFormat(benchmark::State& state, bool bitMode, Format format) {
  u16char text[16];
  bench::runMix(
      state, formatMix(bitMode), bench::Allocation::kMustNotAllocate,
      [&](const FormatCase& c) {
        const uint32_t code = format(c, text);
        // The comparison ends at the terminator, so whatever lies behind it in the buffer does not
        // matter.
        if (code == ED_RESULT_OK && bench::sameText(text, c.expected)) return std::string();
        return bench::join(bench::describe(c.item), ": code ", std::to_string(code), ", \"",
                           bench::narrow(text), "\", expected \"", bench::narrow(c.expected), "\"");
      },
      [&](const FormatCase& c) {
        const uint32_t code = format(c, text);
        benchmark::DoNotOptimize(text);
        return code;
      });
}

void format(benchmark::State& state, bool bitMode) {
  CMOD_SIOM driver;
  runFormat(state, bitMode, [&](const FormatCase& c, u16char* text) {
    // The driver takes a non-const pointer, so it works on a copy and the shared mix stays
    // unchanged. The copy is part of the timed call.
    TdaAT_Item item = c.item;
    return driver.ED_DeviceItemToString(c.model, bitMode, &item, text);
  });
}

void exportsFormat(benchmark::State& state, bool bitMode) {
  CEdDriver* driver = bench::exportedDriver(state);
  auto* deviceItemToString = BENCH_EXPORT(state, DeviceItemToString);
  if (driver == nullptr || deviceItemToString == nullptr) return;
  runFormat(state, bitMode, [&](const FormatCase& c, u16char* text) {
    TdaAT_Item item = c.item;
    // The 16 repeats the length of the text array in runFormat, which the pointer does not carry;
    // change both together.
    return deviceItemToString(driver, c.model, &item, text, 16, bitMode);
  });
}

// The same numbers written by std::to_chars; its length, so that the digits
// are used.
std::size_t writeDigits(const FormatCase& c, char* out) {
  // Writes neither padding nor separator, so number 42 with bit 5 becomes "425". Five digits and
  // two more fit well within the limits of 8 and 3, so the error codes are not looked at.
  char* end = std::to_chars(out, out + 8, c.number).ptr;
  if (c.withBit) end = std::to_chars(end, end + 3, c.bitNo).ptr;
  return static_cast<std::size_t>(end - out);
}

void floorToChars(benchmark::State& state, bool bitMode) {
  char out[16];
  bench::runMix(
      state, formatMix(bitMode), bench::Allocation::kMustNotAllocate,
      [&](const FormatCase& c) {
        const std::string expected =
            bench::join(std::to_string(c.number), c.withBit ? std::to_string(c.bitNo) : "");
        // writeDigits runs while the constructor's arguments are evaluated, so out is filled
        // before the string copies from it.
        const bool right = std::string(out, writeDigits(c, out)) == expected;
        return right ? std::string() : bench::join("to_chars miswrote ", expected);
      },
      [&](const FormatCase& c) {
        const std::size_t length = writeDigits(c, out);
        benchmark::DoNotOptimize(out);
        return length;
      });
}

// The second argument is just a label; the third selects bit mode.
BENCHMARK_CAPTURE(parse, word, false)->Name("parse/word");
BENCHMARK_CAPTURE(parse, bit, true)->Name("parse/bit");
BENCHMARK_CAPTURE(floorFromChars, word, false)->Name("floor/from_chars/word");
BENCHMARK_CAPTURE(floorFromChars, bit, true)->Name("floor/from_chars/bit");
BENCHMARK_CAPTURE(exportsParse, word, false)->Name("exports/parse/word");
BENCHMARK_CAPTURE(exportsParse, bit, true)->Name("exports/parse/bit");
BENCHMARK_CAPTURE(format, word, false)->Name("format/word");
BENCHMARK_CAPTURE(format, bit, true)->Name("format/bit");
BENCHMARK_CAPTURE(floorToChars, word, false)->Name("floor/to_chars/word");
BENCHMARK_CAPTURE(floorToChars, bit, true)->Name("floor/to_chars/bit");
BENCHMARK_CAPTURE(exportsFormat, word, false)->Name("exports/format/word");
BENCHMARK_CAPTURE(exportsFormat, bit, true)->Name("exports/format/bit");

}  // namespace
