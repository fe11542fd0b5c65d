// Shared pieces of the benchmarks: the allocation count of a timed loop,
// seeded input mixes walked in a fixed order, 16-bit text and item helpers,
// the expected headers of the four data areas, and the module loaded by file
// name for the "through the exports" benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/exports.h"
#include "host/EdTypes.h"
#include "tests/cases/cases.h"
#include "tests/modbus/item_support.h"
#include "tests/support/test_support.h"
#include "tools/ModuleLoader.h"

namespace bench {

// Allocations made by the whole process so far (alloc_counter.cpp).
uint64_t allocationCount();

// The pieces joined into one message (append rather than operator+, which
// g++ 12 misreads under -Wrestrict).
template <typename... Parts>
std::string join(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Fails the benchmark with a message; its timed loop then does not run.
inline void fail(benchmark::State& state, const std::string& message) {
  state.SkipWithError(message.c_str());
}

// The allocations of one timed loop, reported as the counter "allocs" (per
// call). An operation under kMustNotAllocate fails its benchmark when it
// allocates.
enum class Allocation { kMustNotAllocate, kMayAllocate };

class AllocationCount {
 public:
  AllocationCount() : start_(allocationCount()) {}
  void report(benchmark::State& state, Allocation rule) const {
    const uint64_t made = allocationCount() - start_;
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (rule == Allocation::kMustNotAllocate && made != 0) {
      fail(state, join(std::to_string(made), " allocations in the timed loop"));
    }
  }

 private:
  uint64_t start_;
};

// A fixed set of cases, walked cyclically. Random mixes hold kMixSize cases,
// a power of two big enough that the branch predictor cannot learn the
// sequence; a short list of hand-made cases is a power of two as well.
inline constexpr std::size_t kMixSize = 4096;

template <typename Case>
class Mix {
 public:
  explicit Mix(std::vector<Case> cases) : cases_(std::move(cases)) {
    if (cases_.empty() || (cases_.size() & (cases_.size() - 1)) != 0) std::abort();
  }
  const Case& at(std::size_t i) const { return cases_[i & (cases_.size() - 1)]; }
  const std::vector<Case>& cases() const { return cases_; }

 private:
  std::vector<Case> cases_;
};

// The body of every mix benchmark: `check` each case once (an empty text when
// the answer is right, else what is wrong), then time `call` over the mix.
template <typename Case, typename Check, typename Call>
void runMix(benchmark::State& state, const Mix<Case>& mix, Allocation rule, Check check,
            Call call) {
  for (const Case& c : mix.cases()) {
    const std::string problem = check(c);
    if (!problem.empty()) {
      fail(state, problem);
      return;
    }
  }
  std::size_t i = 0;
  AllocationCount allocations;
  for (auto _ : state) benchmark::DoNotOptimize(call(mix.at(i++)));
  allocations.report(state, rule);
}

using Random = std::mt19937;

inline uint32_t pick(Random& random, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(random);
}
inline uint32_t any32(Random& random) { return pick(random, 0, 0xFFFFFFFF); }
inline uint16_t any16(Random& random) { return static_cast<uint16_t>(pick(random, 0, 0xFFFF)); }
inline bool chance(Random& random, uint32_t percent) { return pick(random, 1, 100) <= percent; }

// ---- 16-bit texts. ----

template <std::size_t N>
void setText(u16char (&out)[N], std::string_view ascii) {
  std::size_t i = 0;
  for (; i < ascii.size() && i + 1 < N; ++i) out[i] = static_cast<u16char>(ascii[i]);
  out[i] = u'\0';
}

inline String16 widen(std::string_view ascii) {
  String16 text;
  for (char c : ascii) text += static_cast<u16char>(c);
  return text;
}

using test_support::narrow;

inline bool sameText(const u16char* a, const u16char* b) {
  for (; *a != u'\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// ---- Device items. ----

// The four data areas in table order (coil, discrete input, input register,
// holding register), from the shared case table.
template <typename Field>
constexpr std::array<Field, std::size(cases::kAreas)> areaColumn(Field cases::TArea::*field) {
  std::array<Field, std::size(cases::kAreas)> column{};
  for (std::size_t i = 0; i < column.size(); ++i) column[i] = cases::kAreas[i].*field;
  return column;
}
inline constexpr auto kDeviceCodes = areaColumn(&cases::TArea::deviceCode);
inline constexpr auto kMaxAddress = areaColumn(&cases::TArea::maxAddress);
inline constexpr auto kPrefixes = areaColumn(&cases::TArea::prefix);
inline constexpr bool isBitArea(uint32_t deviceType) { return cases::kAreas[deviceType].bits; }

// The header an item of the area gets under `model`: unit word, modelFlag from
// model bit 2, typeFlag from model bit 3 for holding registers and set for
// coils.
inline uint16_t expectedHeader(uint16_t model, uint32_t deviceType, uint32_t bitNo) {
  const bool typeFlag = deviceType == 3 ? (model & 8) != 0 : deviceType == 0;
  return static_cast<uint16_t>(bitNo | (typeFlag ? 0x0040 : 0) | 0x0300 |
                               ((model & 4) ? 0x0800 : 0));
}

inline TdaAT_Item makeItem(uint16_t header, uint16_t deviceCode, uint32_t address) {
  return item_support::makeItem(deviceCode, address, header);
}

inline bool sameItem(const TdaAT_Item& a, const TdaAT_Item& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string describe(const TdaAT_Item& item) {
  char text[64];
  std::snprintf(text, sizeof text, "{header %04X, code %04X, address %u}", item.header.value,
                item.deviceCode, item.address());
  return text;
}

// ---- The module loaded by file name. ----

// One driver object created through the exports, released at exit.
class ExportedModule {
 public:
  ExportedModule() : loader_(MOD_SIOM_PATH) {
    if (!loader_.loaded()) return;
    auto* create = loader_.function<decltype(::CreateDriver)>("CreateDriver");
    if (create != nullptr) create(&driver_);
  }
  ~ExportedModule() {
    auto* release = loader_.function<decltype(::ReleaseDriver)>("ReleaseDriver");
    if (driver_ != nullptr && release != nullptr) release(driver_);
  }
  ExportedModule(const ExportedModule&) = delete;
  ExportedModule& operator=(const ExportedModule&) = delete;

  const ModuleLoader& loader() const { return loader_; }
  CEdDriver* driver() const { return driver_; }
  std::string error() const {
    return loader_.loaded() ? "CreateDriver gave no driver" : loader_.error();
  }

 private:
  ModuleLoader loader_;
  CEdDriver* driver_ = nullptr;
};

inline ExportedModule& exportedModule() {
  static ExportedModule module;
  return module;
}

// The driver created through the exports, or null after failing the benchmark.
inline CEdDriver* exportedDriver(benchmark::State& state) {
  CEdDriver* driver = exportedModule().driver();
  if (driver == nullptr) fail(state, exportedModule().error());
  return driver;
}

// The export of that name resolved in the loaded module, or null after
// failing the benchmark.
template <typename F>
F* exportedFunction(benchmark::State& state, const char* name) {
  F* function = exportedModule().loader().function<F>(name);
  if (function == nullptr) fail(state, join("the module lacks the export ", name));
  return function;
}

#define BENCH_EXPORT(state, name) ::bench::exportedFunction<decltype(::name)>(state, #name)

}  // namespace bench
