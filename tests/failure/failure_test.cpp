// No failure inside the module crosses an export. Each family of exports is
// run with its 1st, 2nd, ... allocation failing until it completes without a
// failure: every failed call gives its documented answer, changes nothing
// the driver object holds, leaks nothing, and the same call then succeeds.
// A driver whose every operation throws shows the guard on every export.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "convert/old_project.h"
#include "driver/exports.h"
#include "failure/failing_new.h"
#include "support/test_support.h"

using failing_new::Failure;

namespace {

// The allocation tests fail the first allocation of a call, then the second and so on, each time
// with a fresh driver, until the call completes without the failure having struck. Around a failed
// call they compare snapshots of the driver and the number of live blocks. The guard tests use no
// countdown: they hand a driver whose overrides throw to the exports and compare the answers with
// those derived from the export list. Since the countdown is global, allocations made by the test
// itself must stay outside the stretch between arming and disarming.
constexpr Failure kFailures[] = {Failure::kBadAlloc, Failure::kOtherException};

const char* failureName(Failure failure) {
  return failure == Failure::kBadAlloc ? "std::bad_alloc" : "another exception";
}

// Everything an export may change in a driver object: the property store in
// order, the conversion's nodes and their texts, the warnings.
struct TDriverState {
  // Each entry is one key=value text in enumeration order, so a reordered store differs from the
  // snapshot just as a changed value does.
  std::vector<std::u16string> properties;
  uint16_t nodes = 0;
  std::vector<std::u16string> nodeTexts;
  uint16_t warnings = 0;
  // The defaulted comparison takes in every member, so a field added here joins the check without
  // further work.
  bool operator==(const TDriverState&) const = default;
};

// Takes the snapshot through the exports alone and allocates freely while doing so, which is why
// it may run only while no failure is armed.
TDriverState stateOf(CEdDriver* driver) {
  TDriverState state;
  uint32_t count = 0;
  EXPECT_EQ(EnumPropertyCount(driver, nullptr, &count, nullptr), ED_RESULT_OK);
  for (uint32_t i = 0; i < count; ++i) {
    constexpr uint16_t kRoom = 512;
    std::array<u16char, kRoom> key{};
    std::array<u16char, kRoom> value{};
    EXPECT_EQ(EnumProperty(driver, nullptr, i, key.data(), kRoom), ED_RESULT_OK);
    EXPECT_EQ(GetProperty(driver, key.data(), value.data(), kRoom), ED_RESULT_OK);
    state.properties.push_back(std::u16string(key.data()) + u"=" + value.data());
  }
  state.nodes = CVT_GetNumOfNodes(driver, 0);
  for (uint16_t i = 0; i < state.nodes; ++i) {
    // The answer of the next call is not looked at; the zeroed buffer makes a node without a text
    // count as an empty string instead of stray units.
    std::array<u16char, ED_CVT_NODE_TEXT_UNITS> text{};
    CVT_GetNodeSetting(driver, static_cast<uint8_t>(i), ED_CONNECT_SERIAL, 1, text.data());
    state.nodeTexts.emplace_back(text.data());
  }
  state.warnings = CVT_GetNumOfWarnings(driver);
  return state;
}

// An old project of `nodes` nodes, slave addresses from `firstSlave`, and a
// port record of the given old speed.
struct OldProject {
  std::array<uint8_t, 14> port;
  convert_test::OldData data;
  uint16_t data1 = 0;
  uint16_t data2 = 0;

  // Slave addresses run upwards from the first one: two nodes from 17 give 17 and 18. The port
  // record is kept as bytes, the form in which the conversion receives it.
  OldProject(uint8_t nodes, uint8_t firstSlave, uint32_t speed = 96) {
    convert_test::OldPort oldPort;
    oldPort.baudrate100 = speed;
    port = oldPort.bytes();
    data.setNodeCount(nodes);
    for (uint8_t i = 0; i < nodes; ++i) {
      data.setNode(i, static_cast<uint8_t>(firstSlave + i), convert_test::kPackedMixed);
    }
  }
  // The driver is given pointers into this object, so the object has to stay in place for as long
  // as the conversion may read them.
  bool initialize(CEdDriver* driver) {
    return CVT_Initialize(driver, convert_test::kOldFormatModel, &data1, &data2, port.data(),
                          data.bytes.data());
  }
};

std::u16string defaultText(CEdDriver* driver, const u16char* key) {
  std::array<u16char, 256> text{};
  EXPECT_EQ(GetDefaultProperty(driver, key, text.data(), 256), ED_RESULT_OK);
  // The string ends at the first NUL, which the zeroed array supplies even if the call wrote
  // nothing.
  return text.data();
}

// The default node text with another slave address.
std::u16string nodeTextWithSlave(CEdDriver* driver, const std::u16string& slave) {
  std::u16string text = defaultText(driver, u"[node]");
  const std::size_t at = text.find(u"SlvAddr=");
  EXPECT_NE(at, std::u16string::npos);
  // The search text is 8 units long, so at + 8 is the first digit of the address. Exactly 3 units
  // are replaced, hence the callers pass three digits such as 009.
  return text.replace(at + 8, 3, slave);
}

// One family's call: its answer as a number (true is 1), and the answer it
// must give when it cannot complete.
struct TFamily {
  // A row runs in two steps: setUp prepares a fresh driver while nothing can fail, then call runs
  // armed. Whatever a row allocates for its own arguments therefore belongs in setUp.
  const char* name;
  std::function<void(CEdDriver*)> setUp;
  // Result codes, counts and booleans are all widened to one number, so one loop can check every
  // family.
  std::function<uint32_t(CEdDriver*)> call;
  // Must differ from the answer of a successful call, or the test could not tell the two apart;
  // the test asserts this first.
  uint32_t failure;
};

constexpr uint32_t kFalse = 0;
constexpr uint32_t kNoCount = 0;

// The item of an address text, parsed by a driver of its own.
TdaAT_Item parsed(const u16char* text) {
  // The item is returned by value, so releasing this driver at once does not touch it.
  CEdDriver* driver = nullptr;
  EXPECT_EQ(CreateDriver(&driver), ED_RESULT_OK);
  TdaAT_Item item{};
  EXPECT_EQ(StringToDeviceItem(driver, 0, text, &item, sizeof item, false), ED_RESULT_OK);
  ReleaseDriver(driver);
  return item;
}

// Builds the table of calls. The lambdas use the static objects below without capturing them, so
// the rows stay usable after this function returns.
std::vector<TFamily> families() {
  // Outputs live here, never allocated during a call.
  static std::array<u16char, 4096> text;
  static std::array<u16char, 8> header;
  static std::array<TdaAT_Item, 256> items;
  // The two projects differ in node count and addresses (17 and 18 against 40, 41 and 42), so a
  // failed second initialization that let anything of the new project through would show in the
  // snapshot.
  static OldProject before(2, 17);
  static OldProject after(3, 40);
  // One node with old speed 123 instead of the default 96, used by the row whose port setting has
  // to replace the speed.
  static OldProject replacedSpeed(1, 1, 123);
  static std::u16string nodeText;
  static std::u16string portText;
  // Parsed once, on the first call of this function, and so before any failure is armed.
  static TdaAT_Item item = parsed(u"400001");
  const auto nothing = [](CEdDriver*) {};
  // ASSERT needs a function returning void, and on failure it leaves only this lambda, not the
  // test that called it.
  const auto converted = [](CEdDriver* driver) { ASSERT_TRUE(before.initialize(driver)); };

  return {
      // The property store.
      {"SetProperty [node] over a stored node",
       [](CEdDriver* driver) {
         // Stores a node with address 009 first, so the tested call, which sets 017, has an
         // earlier value that a failure must leave in place.
         ASSERT_EQ(SetProperty(driver, u"[node]", nodeTextWithSlave(driver, u"009").c_str()),
                   ED_RESULT_OK);
         // Built here and not in the call: its allocations would otherwise use up the countdown,
         // and the injected exception would come out of the test's own code.
         nodeText = nodeTextWithSlave(driver, u"017");
       },
       [](CEdDriver* driver) { return SetProperty(driver, u"[node]", nodeText.c_str()); },
       ED_RESULT_OUT_OF_MEMORY},
      {"SetProperty [port]", [](CEdDriver* driver) { portText = defaultText(driver, u"[port]"); },
       [](CEdDriver* driver) { return SetProperty(driver, u"[port]", portText.c_str()); },
       ED_RESULT_OUT_OF_MEMORY},
      {"SetProperty of a new key", nothing,
       [](CEdDriver* driver) { return SetProperty(driver, u"engineer", u"a note"); },
       ED_RESULT_OUT_OF_MEMORY},
      {"SetProperty of a present key", nothing,
       [](CEdDriver* driver) { return SetProperty(driver, u"NAME", u"another name"); },
       ED_RESULT_OUT_OF_MEMORY},
      {"GetProperty", nothing,
       [](CEdDriver* driver) { return GetProperty(driver, u"name", text.data(), 64); },
       ED_RESULT_OUT_OF_MEMORY},
      {"GetDefaultProperty [node]", nothing,
       [](CEdDriver* driver) { return GetDefaultProperty(driver, u"[node]", text.data(), 256); },
       ED_RESULT_OUT_OF_MEMORY},
      {"EnumPropertyCount by prefix", nothing,
       [](CEdDriver* driver) {
         // Only the answer of a row is compared, so outputs such as this count can be local and
         // are dropped.
         uint32_t count = 0;
         return EnumPropertyCount(driver, u"[driver", &count, nullptr);
       },
       ED_RESULT_OUT_OF_MEMORY},
      {"EnumProperty by prefix", nothing,
       [](CEdDriver* driver) { return EnumProperty(driver, u"[driver", 1, text.data(), 64); },
       ED_RESULT_OUT_OF_MEMORY},
      {"InQuiry", nothing, [](CEdDriver* driver) { return InQuiry(driver, u"version"); },
       ED_RESULT_OUT_OF_MEMORY},
      // The device map.
      {"GetDeviceMapHeader, 255 columns", nothing,
       [](CEdDriver* driver) {
         uint32_t rows = 0;
         // 255 is the largest column count an 8-bit argument can carry.
         return GetDeviceMapHeader(driver, 0, &item, header.data(), 8, text.data(), 4096, &rows, 1,
                                   255);
       },
       ED_RESULT_OUT_OF_MEMORY},
      {"GetDeviceMapHeaderSize", nothing,
       [](CEdDriver* driver) {
         uint16_t headerSize = 0;
         uint16_t columnsSize = 0;
         return GetDeviceMapHeaderSize(driver, 0, &item, &headerSize, &columnsSize, 0, 0);
       },
       ED_RESULT_OUT_OF_MEMORY},
      {"GetDeviceItemArray", nothing,
       [](CEdDriver* driver) {
         // The room is given in bytes for all 256 items, while only 3 are asked for.
         return GetDeviceItemArray(driver, 0, &item, 3, items.data(), sizeof items, 0, 0);
       },
       ED_RESULT_OUT_OF_MEMORY},
      // Addresses.
      {"StringToDeviceItem", nothing,
       [](CEdDriver* driver) {
         TdaAT_Item parsed{};
         return StringToDeviceItem(driver, 0, u"400001,05", &parsed, sizeof parsed, true);
       },
       ED_RESULT_OUT_OF_MEMORY},
      {"DeviceItemToString", nothing,
       [](CEdDriver* driver) {
         return DeviceItemToString(driver, 0, &item, text.data(), 16, false);
       },
       ED_RESULT_OUT_OF_MEMORY},
      {"CompareDeviceItem", nothing,
       [](CEdDriver* driver) {
         int64_t difference = 0;
         return CompareDeviceItem(driver, 0, &item, &item, &difference, 3);
       },
       ED_RESULT_OUT_OF_MEMORY},
      // Old project conversion.
      {"CVT_Initialize over a conversion", converted,
       [](CEdDriver* driver) { return uint32_t{after.initialize(driver)}; }, kFalse},
      {"CVT_GetPortSetting with a replaced speed",
       [](CEdDriver* driver) { ASSERT_TRUE(replacedSpeed.initialize(driver)); },
       [](CEdDriver* driver) {
         uint16_t word = 0;
         return uint32_t{
             CVT_GetPortSetting(driver, ED_CONNECT_SERIAL, header.data(), &word, text.data())};
       },
       kFalse},
      {"CVT_GetNodeSetting", converted,
       [](CEdDriver* driver) {
         return uint32_t{CVT_GetNodeSetting(driver, 1, ED_CONNECT_SERIAL, 1, text.data())};
       },
       kFalse},
      {"CVT_OldStringToNewItem", converted,
       [](CEdDriver* driver) {
         // The text reads 2_400001, naming the second of the two nodes set up. The unset units are
         // zero and end the text; the array is writable because the export takes a pointer to
         // non-const units.
         std::array<u16char, 16> oldText = {u'2', u'_', u'4', u'0', u'0', u'0', u'0', u'1'};
         uint8_t node = 0;
         TdaAT_Item newItem{};
         return uint32_t{CVT_OldStringToNewItem(driver, oldText.data(), 1, &node, &newItem, false)};
       },
       kFalse},
      {"CVT_GetNumOfNodes", converted,
       [](CEdDriver* driver) { return uint32_t{CVT_GetNumOfNodes(driver, 0)}; }, kNoCount},
      {"CVT_Shutdown", converted, [](CEdDriver* driver) { return uint32_t{CVT_Shutdown(driver)}; },
       kFalse},
  };
}

CEdDriver* createDriver() {
  CEdDriver* driver = nullptr;
  EXPECT_EQ(CreateDriver(&driver), ED_RESULT_OK);
  return driver;
}

// The answer of a call that can allocate as it needs.
uint32_t referenceAnswer(const TFamily& family) {
  CEdDriver* driver = createDriver();
  family.setUp(driver);
  const uint32_t answer = family.call(driver);
  ReleaseDriver(driver);
  return answer;
}

TEST(AllocationFailure, EveryFailurePointOfEveryFamilyIsSurvived) {
  for (const TFamily& family : families()) {
    for (const Failure failure : kFailures) {
      SCOPED_TRACE(std::string(family.name) + ", " + failureName(failure));
      const uint32_t reference = referenceAnswer(family);
      // If success and failure gave the same number, the comparisons below would prove nothing, so
      // the test stops here.
      ASSERT_NE(reference, family.failure);
      // No upper bound is needed: a call that makes two allocations fails at n = 1 and n = 2, and
      // at n = 3 nothing strikes and the loop ends. A call that allocates nothing ends at n = 1.
      for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        // Taken after the trace text is built and compared before that text is destroyed, so the
        // trace does not disturb the balance.
        const std::size_t liveBefore = failing_new::liveBlocks();
        CEdDriver* driver = createDriver();
        family.setUp(driver);
        {
          // The inner scope frees this snapshot before the live blocks are compared; one scope
          // further out, its strings would be reported as leaked.
          const TDriverState before = stateOf(driver);
          failing_new::failAllocation(n, failure);
          const uint32_t answer = family.call(driver);
          // Disarmed straight after the call, before any expectation or snapshot allocates. If the
          // call made fewer than n allocations, the rest of the countdown would otherwise strike
          // inside the test.
          const bool failed = failing_new::disarm();
          if (!failed) {
            EXPECT_EQ(answer, reference);
            ReleaseDriver(driver);
            break;
          }
          EXPECT_EQ(answer, family.failure);
          // Compared inside EXPECT_TRUE with a message, as the state type has no printer of its
          // own to show the difference.
          EXPECT_TRUE(stateOf(driver) == before) << "the failed call changed the driver object";
          // The same driver is used again with nothing armed, which shows that the failure left it
          // not only unchanged but working.
          EXPECT_EQ(family.call(driver), reference) << "the call after the failure";
        }
        ReleaseDriver(driver);
        EXPECT_EQ(failing_new::liveBlocks(), liveBefore) << "blocks leaked";
        // EXPECT does not end a test; without this return one defect would be reported again for
        // each later allocation and family.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(AllocationFailure, CreateDriverThatCannotCompleteStoresNoObject) {
  for (const Failure failure : kFailures) {
    SCOPED_TRACE(failureName(failure));
    for (std::size_t n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      const std::size_t liveBefore = failing_new::liveBlocks();
      // The address of a local variable serves as a mark and is never dereferenced. It is neither
      // null nor a driver, so storing either one during a failed creation would be noticed.
      CEdDriver* const untouched = reinterpret_cast<CEdDriver*>(&n);
      CEdDriver* driver = untouched;
      failing_new::failAllocation(n, failure);
      const uint32_t result = CreateDriver(&driver);
      if (!failing_new::disarm()) {
        EXPECT_EQ(result, ED_RESULT_OK);
        ASSERT_NE(driver, untouched);
        // A further call on the new object shows that it can be used, not merely that a pointer
        // was stored.
        EXPECT_EQ(InQuiry(driver, u"[driver,summary]"), ED_RESULT_OK);
        ReleaseDriver(driver);
        break;
      }
      EXPECT_EQ(result, ED_RESULT_OUT_OF_MEMORY);
      // Nothing is released on this path because no object was handed out; the block count below
      // must show that a half-built one is gone.
      EXPECT_EQ(driver, untouched);
      EXPECT_EQ(failing_new::liveBlocks(), liveBefore) << "blocks leaked";
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// ---- An exception thrown inside the module through every export. ----

[[noreturn]] void throwInside() { throw std::logic_error("thrown inside the module"); }

// Every operation an export reaches throws.
class ThrowingDriver : public CMOD_SIOM {
 public:
  // These bodies need no return statement, since throwInside never returns. The override keyword
  // turns a changed base signature into a compile error; otherwise the export would quietly reach
  // the base's version and nothing would be thrown.
  uint32_t ED_MaxPortConfigSize(uint16_t, uint16_t*) override { throwInside(); }
  uint32_t ED_MaxPlcConfigSize(uint16_t, uint16_t, uint16_t*) override { throwInside(); }
  bool CVT_Initialize(uint16_t, uint16_t*, uint16_t*, void*, void*) override { throwInside(); }
  bool CVT_Shutdown() override { throwInside(); }
  bool CVT_OldStringToNewString(u16char*, uint16_t, uint8_t*, u16char*, bool) override {
    throwInside();
  }
  bool CVT_OldStringToNewItem(u16char*, uint16_t, uint8_t*, TdaAT_Item*, bool) override {
    throwInside();
  }
  bool CVT_GetPortSetting(uint16_t, u16char*, uint16_t*, u16char*) override { throwInside(); }
  uint16_t CVT_GetNumOfNodes(uint16_t) override { throwInside(); }
  bool CVT_GetNodeSetting(uint8_t, uint16_t, uint16_t, u16char*) override { throwInside(); }
  // Reached through ReleaseDriver, which has a test of its own at the end.
  void Terminate() override { throwInside(); }
  uint16_t CVT_GetNumOfWarnings() override { throwInside(); }
  uint16_t CVT_GetWarningMessages(uint16_t, u16char*) override { throwInside(); }
  uint32_t EnumPropertyCount(const u16char*, uint32_t*, uint16_t*) override { throwInside(); }
  uint32_t EnumProperty(const u16char*, uint32_t, u16char*, uint16_t) override { throwInside(); }
  uint32_t GetDefaultProperty(const u16char*, u16char*, uint16_t) override { throwInside(); }
  uint32_t GetDefaultAddress(uint16_t, uint8_t, void*, uint16_t) override { throwInside(); }
  uint32_t EnumConnectTypeCount(uint32_t*, uint16_t*) override { throwInside(); }
  uint32_t EnumConnectType(uint32_t, u16char*, uint16_t, uint32_t*) override { throwInside(); }
  uint32_t StringToDeviceItem(uint16_t, const u16char*, void*, uint16_t, bool) override {
    throwInside();
  }
  uint32_t DeviceItemToString(uint16_t, void*, u16char*, uint16_t, bool) override { throwInside(); }
  bool IsSystemDeviceItem(void*) override { throwInside(); }
  uint32_t GetDeviceItemFromOffset(uint16_t, void*, int32_t, void*, uint16_t, uint8_t) override {
    throwInside();
  }
  uint32_t GetFirstAddress(uint16_t, void*, void*, uint8_t) override { throwInside(); }
  uint32_t GetLastAddress(uint16_t, void*, void*, uint8_t) override { throwInside(); }
  bool IsSameDeviceType(void*, void*) override { throwInside(); }
  uint32_t CompareDeviceItem(uint16_t, void*, void*, int64_t*, uint8_t) override { throwInside(); }
  uint32_t GetDeviceItemArray(uint16_t, void*, uint32_t, void*, uint32_t, uint16_t,
                              uint8_t) override {
    throwInside();
  }
  uint32_t GetDeviceMapHeader(uint16_t, void*, u16char*, uint16_t, u16char*, uint16_t, uint32_t*,
                              uint8_t, uint8_t) override {
    throwInside();
  }
  uint32_t GetDeviceBitMap(uint16_t, void*, uint32_t, uint32_t, int64_t*, u16char*, uint16_t,
                           uint8_t, uint8_t) override {
    throwInside();
  }
  uint32_t DeviceMapToDeviceItem(uint16_t, void*, uint32_t, uint32_t, void*, uint16_t, uint8_t,
                                 uint8_t) override {
    throwInside();
  }
  uint32_t DeviceItemToDeviceMap(uint16_t, void*, uint32_t*, uint32_t*, uint8_t, uint8_t) override {
    throwInside();
  }
  uint32_t GetDeviceMapHeaderSize(uint16_t, void*, uint16_t*, uint16_t*, uint8_t,
                                  uint8_t) override {
    throwInside();
  }
  uint32_t EnumDeviceTypeCount(uint16_t, uint32_t*, uint16_t*) override { throwInside(); }
  uint32_t EnumDeviceType(uint16_t, uint32_t, u16char*, uint16_t) override { throwInside(); }
  uint32_t EnumDeviceTypeDetail(uint16_t, uint32_t, int32_t*, uint16_t, u16char*, uint16_t,
                                int32_t*, uint16_t, u16char*, uint16_t) override {
    throwInside();
  }
  uint32_t GetProperty(const u16char*, u16char*, uint16_t) override { throwInside(); }
  uint32_t SetProperty(const u16char*, const u16char*) override { throwInside(); }
  uint32_t GetPropertySize(const u16char*, uint16_t*) override { throwInside(); }
  uint32_t InQuiry(const u16char*) override { throwInside(); }
};

// An export called with the driver object and every other argument zero.
template <typename Result, typename... Parameters>
uint32_t callWithZeros(Result (*function)(CEdDriver*, Parameters...), CEdDriver* driver) {
  // Parameters{} gives null for a pointer, 0 for a number and false for a flag. The check relies
  // on the export passing such arguments on, so that the throwing override is what decides the
  // answer.
  return static_cast<uint32_t>(function(driver, Parameters{}...));
}

// Documented: an export that cannot complete answers as for a null driver
// object, but a result code is ED_RESULT_OUT_OF_MEMORY.
template <typename Result>
uint32_t failureAnswer(Result onNull) {
  // A uint32_t row with ED_RESULT_BAD_PARAM becomes ED_RESULT_OUT_OF_MEMORY; any other uint32_t
  // keeps its value, and a false or a 16-bit count of 0 stays 0.
  if constexpr (std::is_same_v<Result, uint32_t>) {
    if (onNull == ED_RESULT_BAD_PARAM) return ED_RESULT_OUT_OF_MEMORY;
  }
  return static_cast<uint32_t>(onNull);
}

struct TForwardingExport {
  const char* name;
  // A plain function pointer is enough because the generated lambda captures nothing: it names its
  // export directly.
  uint32_t (*call)(CEdDriver*);
  uint32_t failure;
};

// Including the list with these macros makes one row for each forwarded export, while the entries
// with a body of their own expand to nothing. An export added to the list as forwarded is tested
// without a change here.
const TForwardingExport kForwardingExports[] = {
#define MOD_SIOM_FORWARD(result, name, params, onNull, call)                \
  {#name, [](CEdDriver* driver) { return callWithZeros(&::name, driver); }, \
   failureAnswer<result>(onNull)},
#define MOD_SIOM_OWN(result, name, params)
#include "driver/exports.def"
#undef MOD_SIOM_FORWARD
#undef MOD_SIOM_OWN
};

TEST(ExceptionGuard, EveryForwardingExportAnswersAnExceptionThrownInside) {
  // A local object will do, as no row of the table releases the driver it is given.
  ThrowingDriver driver;
  for (const TForwardingExport& row : kForwardingExports) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(&driver), row.failure);
  }
}

TEST(ExceptionGuard, ReleaseDriverDeletesAnObjectWhoseTerminateThrows) {
  const std::size_t liveBefore = failing_new::liveBlocks();
  // Created with new because ReleaseDriver is expected to delete it; the test must not touch the
  // pointer afterwards.
  CEdDriver* driver = new ThrowingDriver();
  EXPECT_EQ(ReleaseDriver(driver), 0xFFFFFFFFU);
  // Equal counts prove the deletion took place although Terminate threw before it could finish.
  EXPECT_EQ(failing_new::liveBlocks(), liveBefore);
}

}  // namespace
