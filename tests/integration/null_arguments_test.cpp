// Every export and every hook of the loaded module with each pointer argument
// null in turn: the documented result, and nothing written to the other
// arguments. The exports also refuse a null driver object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "support/loaded_module.h"
#include "support/test_support.h"

namespace {

using test_support::kMarker;

// What an argument of a call is. Inputs hold valid content, so that only the
// null pointer can be what the call refuses; an output is marker-filled.
enum class Arg : char {
  Text = 't',          // a valid address text, 400001
  Item = 'i',          // a holding register item, address 0
  Data = 'd',          // zero bytes: old project data, a port record
  Out = 'o',           // an output: must stay marker-filled
  Optional = 'n',      // an output (or unread input) that may be null: the call then succeeds
  OptionalText = 'q',  // a text that may be null, a key prefix
};

// Larger than the sizes the cases pass: 64 UTF-16 units take 128 bytes. The spare bytes let
// unchanged() notice a write beyond the given size as long as it stays inside the slot.
constexpr std::size_t kSlotBytes = 512;
// Upper limit for the length of an args string, since Slots has this many buffers. It also serves
// as the index that makes no pointer null, because slot numbers end at 7.
constexpr std::size_t kMaxArgs = 8;

using Call = std::function<uint64_t(CEdDriver* driver, void* const* args)>;

// One row of a test table. The kinds in args tell Slots what to prepare, call hands the prepared
// pointers to the function under test, and the two results say what must come back. Results are
// widened to 64 bits so that codes, booleans and counts fit one type.
struct NullCase {
  const char* name;
  // The position in this string is the index the call uses in its args array, so both must change
  // together. In "iio" the output is args[2].
  const char* args;   // one Arg character per pointer argument, in order
  uint64_t refused;   // the result when a required pointer is null
  // Read only for the kinds Optional and OptionalText; rows without them put 0 here.
  uint64_t accepted;  // the result when an Optional one is null
  Call call;
};

// Exports of the driver-object kind also get a null driver object.
struct ExportCase {
  NullCase base;
  // Kept apart from refused because the two can differ: GetDeviceBitMap answers a null item with
  // ED_RESULT_NOT_SUPPORTED but a null driver with ED_RESULT_BAD_PARAM.
  uint64_t nullDriver;
};

// Owns the memory behind the pointer arguments of one call, a buffer for each. The constructor
// fills the buffers by kind, with() hands out the pointers with one of them null, and unchanged()
// compares the buffers with what they held at the start. Use one object per call, as nothing
// refills the buffers afterwards. The args string is kept by pointer and must outlive the object.
class Slots {
 public:
  explicit Slots(const char* args) : args_(args) {
    // Prepares the slots named in args and no others, so a call must not use an index beyond the
    // end of its string.
    for (std::size_t i = 0; args_[i] != '\0'; ++i) fill(i);
  }
  void* const* with(std::size_t nullIndex) {
    // Rewrites the whole array, so a later with() also changes what an earlier one returned. The
    // array belongs to this object and ends with it. An index of kMaxArgs matches no slot and
    // leaves each pointer set.
    for (std::size_t i = 0; i < kMaxArgs; ++i) pointers_[i] = i == nullIndex ? nullptr : bytes_[i];
    return pointers_;
  }
  // The inputs as they were given and the outputs untouched.
  bool unchanged(std::size_t nullIndex) const {
    for (std::size_t i = 0; args_[i] != '\0'; ++i) {
      // The call never received the address of this slot, so its content tells nothing.
      if (i == nullIndex) continue;
      unsigned char expected[kSlotBytes];
      // Builds the expected bytes with the function that filled the slot, so the two cannot drift
      // apart when a kind changes.
      initial(i, expected);
      // Compares the whole slot, not just the size given to the call.
      if (std::memcmp(bytes_[i], expected, kSlotBytes) != 0) return false;
    }
    return true;
  }

 private:
  void fill(std::size_t i) { initial(i, bytes_[i]); }
  void initial(std::size_t i, unsigned char* out) const {
    // Zeroes first, so the bytes behind a text or an item have a known value and can be compared
    // too.
    std::memset(out, 0, kSlotBytes);
    switch (static_cast<Arg>(args_[i])) {
      case Arg::Text:
      case Arg::OptionalText:
        // Copies the NUL as well: seven units, 14 bytes.
        std::memcpy(out, u"400001", sizeof u"400001");
        return;
      case Arg::Item: {
        // Built as a typed object and then copied, because the slot itself is raw bytes.
        TdaAT_Item item{};
        item.header.value = 0x0300;
        std::memcpy(out, &item, sizeof item);
        return;
      }
      case Arg::Data:
        return;
      case Arg::Out:
      case Arg::Optional:
        // A call that writes zeros or an empty text into an output it should leave alone must be
        // noticed, which needs a pattern instead of cleared memory.
        std::memset(out, kMarker, kSlotBytes);
        return;
    }
  }

  const char* args_;
  // The slots are used as uint32_t, int64_t and item objects, which need alignment. As 512 is a
  // multiple of 8, each row of the array is aligned, not only the first.
  alignas(8) unsigned char bytes_[kMaxArgs][kSlotBytes];
  void* pointers_[kMaxArgs] = {};
};

// Gives the typed pointer back from the untyped array. A null pointer stays null through the cast,
// so the null under test reaches the call.
template <typename T>
T* as(void* const* args, std::size_t i) {
  return static_cast<T*>(args[i]);
}

// Runs the tables of this file. checkExports() and checkHooks() create one driver per family and
// pass each row to check(), which makes one call per pointer argument. Exports also go through
// checkNullDriver(). With a real driver each call has exactly one null pointer; a call with its
// pointers complete is made on a null driver only.
class NullArguments : public test_support::LoadedModule {
 protected:
  // Runs the case with each of its pointer arguments null in turn.
  void check(CEdDriver* driver, const NullCase& c) {
    SCOPED_TRACE(c.name);
    // The args string decides the number of calls: "iio" gives three, with pointer 0, 1 and 2 null
    // in turn.
    for (std::size_t i = 0; c.args[i] != '\0'; ++i) {
      SCOPED_TRACE("argument " + std::to_string(i) + " null");
      // A new object each time, because an accepted call may have written to its outputs.
      Slots slots(c.args);
      const uint64_t result = c.call(driver, slots.with(i));
      const auto kind = static_cast<Arg>(c.args[i]);
      if (kind == Arg::Optional || kind == Arg::OptionalText) {
        EXPECT_EQ(result, c.accepted);
        // A successful call may fill its other outputs, so they are not compared.
        continue;
      }
      EXPECT_EQ(result, c.refused);
      // Together with the result this shows that the pointers are checked before the first output
      // is written: with "oo" and the second null, the first must still hold the marker.
      EXPECT_TRUE(slots.unchanged(i));
    }
  }
  // The case with every pointer given and a null driver object.
  void checkNullDriver(const ExportCase& c) {
    SCOPED_TRACE(std::string(c.base.name) + " with a null driver");
    Slots slots(c.base.args);
    // kMaxArgs makes none of the pointers null, so the driver object is the only thing left to
    // refuse.
    EXPECT_EQ(c.base.call(nullptr, slots.with(kMaxArgs)), c.nullDriver);
    EXPECT_TRUE(slots.unchanged(kMaxArgs));
  }
  // A family of exports: each case with each pointer null, then with a null driver object.
  void checkExports(std::initializer_list<ExportCase> cases) {
    // The whole family shares this driver, so state a row leaves in it is seen by the rows after
    // it.
    CEdDriver* driver = createDriver();
    for (const ExportCase& c : cases) {
      check(driver, c.base);
      checkNullDriver(c);
    }
  }
  // A family of hooks: each case with each pointer null.
  void checkHooks(std::initializer_list<NullCase> cases) {
    // There is no null driver round here: hooks are member functions and need an object to be
    // called on.
    CEdDriver* driver = createDriver();
    for (const NullCase& c : cases) check(driver, c);
  }
};

constexpr uint64_t kBad = ED_RESULT_BAD_PARAM;
constexpr uint64_t kOk = ED_RESULT_OK;
constexpr uint64_t kFalse = 0;
constexpr uint64_t kTrue = 1;
// The value -1 as an unsigned 32-bit result; widened to 64 bits its upper half stays zero.
constexpr uint64_t kMinusOne = 0xFFFFFFFF;

using u16 = uint16_t;
using u8 = uint8_t;

// Shorthand for the tables of exports below, undefined again after the last of them.
#define EXPORT(name) MOD_SIOM_EXPORT(name)

// Exports of the settings sizes.
TEST_F(NullArguments, SettingsExportsGiveTheirDocumentedResultAndWriteNothing) {
  checkExports({
      {{"MaxPortConfigSize", "o", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(MaxPortConfigSize)(d, 1, as<u16>(a, 0));
        }},
       kBad},
      {{"MaxPlcConfigSize", "o", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(MaxPlcConfigSize)(d, 1, 0, as<u16>(a, 0));
        }},
       kBad},
  });
}

// Exports of the conversion of an old project.
TEST_F(NullArguments, ConversionExportsGiveTheirDocumentedResultAndWriteNothing) {
  checkExports({
      // Not an old-format project: the old data is not needed.
      {{"CVT_Initialize", "nddn", kFalse, kTrue,
        [&](CEdDriver* d, void* const* a) {
          // In "nddn" slots 0 and 3 are optional: with either null the call must return true, with
          // slot 1 or 2 null false.
          return EXPORT(CVT_Initialize)(d, 0, as<u16>(a, 0), as<u16>(a, 1), a[2], a[3]);
        }},
       kFalse},
      {{"CVT_GetPortSetting", "ooo", kFalse, 0,
        [&](CEdDriver* d, void* const* a) {
          // Three outputs, all required: whichever is null, the other two must stay untouched.
          return EXPORT(CVT_GetPortSetting)(d, 1, as<u16char>(a, 0), as<u16>(a, 1),
                                            as<u16char>(a, 2));
        }},
       kFalse},
      {{"CVT_GetNodeSetting", "o", kFalse, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(CVT_GetNodeSetting)(d, 0, 1, 0, as<u16char>(a, 0));
        }},
       kFalse},
      {{"CVT_OldStringToNewString", "too", kFalse, 0,
        [&](CEdDriver* d, void* const* a) {
          // The text is a valid address, so a false result can be put down to the null pointer and
          // not to the text.
          return EXPORT(CVT_OldStringToNewString)(d, as<u16char>(a, 0), 0, as<u8>(a, 1),
                                                  as<u16char>(a, 2), false);
        }},
       kFalse},
      {{"CVT_OldStringToNewItem", "too", kFalse, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(CVT_OldStringToNewItem)(d, as<u16char>(a, 0), 0, as<u8>(a, 1),
                                                as<TdaAT_Item>(a, 2), false);
        }},
       kFalse},
      {{"CVT_GetWarningMessages", "o", 0, 0,
        [&](CEdDriver* d, void* const* a) {
          // Refusal and null driver both give 0, a number and not a result code. What the second
          // round adds is that the text buffer stays untouched.
          return EXPORT(CVT_GetWarningMessages)(d, 0, as<u16char>(a, 0));
        }},
       0},
  });
}

// Exports of properties and connect types.
TEST_F(NullArguments, PropertyExportsGiveTheirDocumentedResultAndWriteNothing) {
  checkExports({
      {{"EnumPropertyCount", "qon", kBad, kOk,
        [&](CEdDriver* d, void* const* a) {
          // Only the count is required. A null prefix and a null size output are both accepted.
          return EXPORT(EnumPropertyCount)(d, as<u16char>(a, 0), as<uint32_t>(a, 1), as<u16>(a, 2));
        }},
       kBad},
      {{"EnumProperty", "qo", kBad, kOk,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(EnumProperty)(d, as<u16char>(a, 0), 0, as<u16char>(a, 1), 64);
        }},
       kBad},
      {{"GetDefaultProperty", "to", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // The address text doubles as the key here. The null output must be reported as a bad
          // parameter, whatever the key says.
          return EXPORT(GetDefaultProperty)(d, as<u16char>(a, 0), as<u16char>(a, 1), 64);
        }},
       kBad},
      {{"EnumConnectTypeCount", "on", kBad, kOk,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(EnumConnectTypeCount)(d, as<uint32_t>(a, 0), as<u16>(a, 1));
        }},
       kBad},
      {{"EnumConnectType", "oo", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // Both outputs are required, unlike in EnumConnectTypeCount, where the second may be
          // null.
          return EXPORT(EnumConnectType)(d, 0, as<u16char>(a, 0), 16, as<uint32_t>(a, 1));
        }},
       kBad},
      {{"GetProperty", "to", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(GetProperty)(d, as<u16char>(a, 0), as<u16char>(a, 1), 64);
        }},
       kBad},
      {{"SetProperty", "tt", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // Two inputs and no output. As one of them or the driver is null in each call, no
          // property gets set by this row.
          return EXPORT(SetProperty)(d, as<u16char>(a, 0), as<u16char>(a, 1));
        }},
       kBad},
      {{"GetPropertySize", "to", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(GetPropertySize)(d, as<u16char>(a, 0), as<u16>(a, 1));
        }},
       kBad},
      {{"InQuiry", "t", kBad, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(InQuiry)(d, as<u16char>(a, 0)); }},
       kBad},
  });
}

// Exports of address texts, items and their arithmetic.
TEST_F(NullArguments, AddressExportsGiveTheirDocumentedResultAndWriteNothing) {
  checkExports({
      {{"GetDefaultAddress", "o", kBad, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(GetDefaultAddress)(d, 0, 0, a[0], 8); }},
       kBad},
      {{"StringToDeviceItem", "to", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // The 8 is the size of the item buffer and agrees with the deviceitemsize property that
          // the module test reads.
          return EXPORT(StringToDeviceItem)(d, 0, as<u16char>(a, 0), a[1], 8, false);
        }},
       kBad},
      {{"DeviceItemToString", "io", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(DeviceItemToString)(d, 0, a[0], as<u16char>(a, 1), 16, false);
        }},
       kBad},
      {{"IsSystemDeviceItem", "i", kFalse, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(IsSystemDeviceItem)(d, a[0]); }},
       kFalse},
      {{"GetDeviceItemFromOffset", "io", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // The offset of 1 stands between the two items; the hook of the same name takes its
          // arguments in another order.
          return EXPORT(GetDeviceItemFromOffset)(d, 0, a[0], 1, a[1], 8, 3);
        }},
       kBad},
      {{"GetFirstAddress", "io", kBad, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(GetFirstAddress)(d, 0, a[0], a[1], 3); }},
       kBad},
      {{"GetLastAddress", "io", kBad, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(GetLastAddress)(d, 0, a[0], a[1], 3); }},
       kBad},
      {{"IsSameDeviceType", "ii", kFalse, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(IsSameDeviceType)(d, a[0], a[1]); }},
       kFalse},
      {{"CompareDeviceItem", "iio", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // The comparison comes back through the int64_t output, so the return value is free for
          // the result code.
          return EXPORT(CompareDeviceItem)(d, 0, a[0], a[1], as<int64_t>(a, 2), 3);
        }},
       kBad},
      {{"IsSystemDeviceItem_UINT32", "i", kMinusOne, 0,
        [&](CEdDriver* d, void* const* a) { return EXPORT(IsSystemDeviceItem_UINT32)(d, a[0]); }},
       kMinusOne},
      {{"IsSameDeviceType_UINT32", "ii", kMinusOne, 0,
        [&](CEdDriver* d, void* const* a) {
          // This form answers null with 0xFFFFFFFF, where the plain IsSameDeviceType returns
          // false.
          return EXPORT(IsSameDeviceType_UINT32)(d, a[0], a[1]);
        }},
       kMinusOne},
  });
}

// Exports of the device map and the device types.
TEST_F(NullArguments, DeviceMapExportsGiveTheirDocumentedResultAndWriteNothing) {
  checkExports({
      {{"GetDeviceMapHeader", "iooo", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // The capacities of 2 and 40 units belong to the header and the column texts. Each of
          // the three outputs is required, the row count included.
          return EXPORT(GetDeviceMapHeader)(d, 0, a[0], as<u16char>(a, 1), 2, as<u16char>(a, 2), 40,
                                            as<uint32_t>(a, 3), 0, 0);
        }},
       kBad},
      {{"GetDeviceItemArray", "io", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // Offers the whole slot as room for items, so the size cannot be the reason for the
          // refusal.
          return EXPORT(GetDeviceItemArray)(d, 0, a[0], 0, a[1], kSlotBytes, 10, 3);
        }},
       kBad},
      // The stand-in does not provide bit maps, whatever it is given.
      {{"GetDeviceBitMap", "ioo", ED_RESULT_NOT_SUPPORTED, 0,
        [&](CEdDriver* d, void* const* a) {
          // A null driver still gives ED_RESULT_BAD_PARAM, so the driver object is checked before
          // the call reports that it is not supported.
          return EXPORT(GetDeviceBitMap)(d, 0, a[0], 0, 1, as<int64_t>(a, 1), as<u16char>(a, 2), 64,
                                         3, 10);
        }},
       kBad},
      {{"DeviceMapToDeviceItem", "io", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(DeviceMapToDeviceItem)(d, 0, a[0], 0, 0, a[1], 8, 3, 10);
        }},
       kBad},
      {{"DeviceItemToDeviceMap", "ioo", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          // Row and column are both required; a caller that wants only one of them must still pass
          // the other.
          return EXPORT(DeviceItemToDeviceMap)(d, 0, a[0], as<uint32_t>(a, 1), as<uint32_t>(a, 2),
                                               3, 10);
        }},
       kBad},
      {{"GetDeviceMapHeaderSize", "ioo", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(GetDeviceMapHeaderSize)(d, 0, a[0], as<u16>(a, 1), as<u16>(a, 2), 3, 10);
        }},
       kBad},
      {{"EnumDeviceTypeCount", "on", kBad, kOk,
        [&](CEdDriver* d, void* const* a) {
          // The count is required and the size is optional, as in EnumConnectTypeCount.
          return EXPORT(EnumDeviceTypeCount)(d, 0, as<uint32_t>(a, 0), as<u16>(a, 1));
        }},
       kBad},
      {{"EnumDeviceType", "o", kBad, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(EnumDeviceType)(d, 0, 0, as<u16char>(a, 0), 16);
        }},
       kBad},
      // No device type is registered, so no output is ever written or required.
      {{"EnumDeviceTypeDetail", "oooo", ED_RESULT_NOT_FOUND, 0,
        [&](CEdDriver* d, void* const* a) {
          // The null driver is again reported first, as ED_RESULT_BAD_PARAM instead of
          // ED_RESULT_NOT_FOUND.
          return EXPORT(EnumDeviceTypeDetail)(d, 0, 0, as<int32_t>(a, 0), 0, as<u16char>(a, 1), 16,
                                              as<int32_t>(a, 2), 0, as<u16char>(a, 3), 16);
        }},
       kBad},
      // Reads none of its arguments.
      {{"GetDeviceItemArraySize", "i", 0, 0,
        [&](CEdDriver* d, void* const* a) {
          return EXPORT(GetDeviceItemArraySize)(d, 0, a[0], 10, 3);
        }},
       0},
  });
}

#undef EXPORT

// Apart from CreateDriver, whose pointer is the place for the new driver, these exports take no
// pointer but the driver. The tables have no slot to make null for them, so they are called
// directly.
TEST_F(NullArguments, ExportsWithOnlyTheDriverObjectRefuseANullOne) {
  EXPECT_EQ(MOD_SIOM_EXPORT(CreateDriver)(nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(MOD_SIOM_EXPORT(ReleaseDriver)(nullptr), 0xFFFFFFFFu);
  EXPECT_FALSE(MOD_SIOM_EXPORT(CVT_Shutdown)(nullptr));
  // Gives a count, so a null driver reads as a project without nodes and not as an error code.
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfNodes)(nullptr, 0), 0u);
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfWarnings)(nullptr), 0u);
}

// The identity hooks.
TEST_F(NullArguments, IdentityHooksGiveTheirDocumentedResultAndWriteNothing) {
  // The lambdas capture nothing, because a hook is reached through the driver pointer and not
  // looked up in the module.
  checkHooks({
      {"ED_IsConnectType", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_IsConnectType(1, as<u16>(a, 0)); }},
      {"ED_DeviceItemSize", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_DeviceItemSize(as<u16>(a, 0)); }},
      {"ED_GetPlcCode", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_GetPlcCode(as<uint32_t>(a, 0)); }},
      {"ED_GetRuntimeVersion", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_GetRuntimeVersion(as<uint32_t>(a, 0)); }},
      {"ED_GetVenderName", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_GetVenderName(as<u16char>(a, 0)); }},
      {"ED_GetAttestationKey", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_GetAttestationKey(as<char>(a, 0)); }},
  });
}

// The settings hooks.
TEST_F(NullArguments, SettingsHooksGiveTheirDocumentedResultAndWriteNothing) {
  checkHooks({
      {"ED_MaxPortConfigSize", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_MaxPortConfigSize(1, as<u16>(a, 0)); }},
      {"ED_GetDefaultPortSetting", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetDefaultPortSetting(1, as<u16char>(a, 0));
       }},
      // A null settings text lacks every key.
      {"ED_ValidatePortConfig", "t", ED_RESULT_PORT_INCOMPLETE, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_ValidatePortConfig(1, as<u16char>(a, 0)); }},
      {"ED_MaxPlcConfigSize", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_MaxPlcConfigSize(1, 0, as<u16>(a, 0)); }},
      {"ED_GetDefaultPlcSetting", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetDefaultPlcSetting(1, 0, as<u16char>(a, 0));
       }},
      {"ED_ValidatePlcConfig", "t", ED_RESULT_NODE_INCOMPLETE, 0,
       [](CEdDriver* d, void* const* a) {
         // Null is treated like a settings text without keys, so the answer is the node's own
         // incomplete code and not ED_RESULT_BAD_PARAM.
         return d->ED_ValidatePlcConfig(1, 0, as<u16char>(a, 0));
       }},
  });
}

// The address hooks.
TEST_F(NullArguments, AddressHooksGiveTheirDocumentedResultAndWriteNothing) {
  checkHooks({
      {"ED_StringToDeviceItem", "to", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         // The hook gets no buffer size, unlike the export, which is told 8 bytes.
         return d->ED_StringToDeviceItem(0, false, as<u16char>(a, 0), as<TdaAT_Item>(a, 1));
       }},
      {"ED_DeviceItemToString", "io", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_DeviceItemToString(0, false, as<TdaAT_Item>(a, 0), as<u16char>(a, 1));
       }},
      {"ED_GetDeviceItemFromOffset", "io", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetDeviceItemFromOffset(0, 3, as<TdaAT_Item>(a, 0), 1, as<TdaAT_Item>(a, 1));
       }},
      {"ED_GetFirstAddress", "io", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetFirstAddress(0, 3, as<TdaAT_Item>(a, 0), as<TdaAT_Item>(a, 1));
       }},
      {"ED_GetLastAddress", "io", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetLastAddress(0, 3, as<TdaAT_Item>(a, 0), as<TdaAT_Item>(a, 1));
       }},
      {"ED_IsSameDevice", "iio", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         // Returns a result code and writes the answer to a bool output, whereas the
         // IsSameDeviceType export returns the answer itself. That is why null gives
         // ED_RESULT_BAD_PARAM here and false there.
         return d->ED_IsSameDevice(as<TdaAT_Item>(a, 0), as<TdaAT_Item>(a, 1), as<bool>(a, 2));
       }},
      {"ED_CompareDeviceItem", "iio", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_CompareDeviceItem(0, 3, as<TdaAT_Item>(a, 0), as<TdaAT_Item>(a, 1),
                                        as<int64_t>(a, 2));
       }},
      {"ED_GetDeviceAccessSize", "io", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetDeviceAccessSize(as<TdaAT_Item>(a, 0), as<uint8_t>(a, 1));
       }},
      {"ED_GetDeviceItemHeader", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         // No item goes in: the header is written from the numbers alone, so the output is the
         // only pointer to test.
         return d->ED_GetDeviceItemHeader(0, 0, as<TdaAT_Header>(a, 0));
       }},
      {"ED_IsSystemDeviceItem", "i", kFalse, 0,
       [](CEdDriver* d, void* const* a) { return d->ED_IsSystemDeviceItem(as<TdaAT_Item>(a, 0)); }},
      {"ED_GetDefaultAddressString", "o", kBad, 0,
       [](CEdDriver* d, void* const* a) {
         return d->ED_GetDefaultAddressString(0, 0, as<u16char>(a, 0));
       }},
  });
}

// The conversion operations.
TEST_F(NullArguments, ConversionHooksGiveTheirDocumentedResultAndWriteNothing) {
  checkHooks({
      {"CVT_Initialize", "nddn", kFalse, kTrue,
       [](CEdDriver* d, void* const* a) {
         // Same kinds and results as in the table of exports, so a change to the rule for null
         // must be made in both.
         return d->CVT_Initialize(0, as<u16>(a, 0), as<u16>(a, 1), a[2], a[3]);
       }},
      {"CVT_OldStringToNewString", "too", kFalse, 0,
       [](CEdDriver* d, void* const* a) {
         return d->CVT_OldStringToNewString(as<u16char>(a, 0), 1, as<uint8_t>(a, 1),
                                            as<u16char>(a, 2), false);
       }},
      {"CVT_GetPortSetting", "ooo", kFalse, 0,
       [](CEdDriver* d, void* const* a) {
         return d->CVT_GetPortSetting(1, as<u16char>(a, 0), as<u16>(a, 1), as<u16char>(a, 2));
       }},
      {"CVT_GetNodeSetting", "o", kFalse, 0,
       [](CEdDriver* d, void* const* a) {
         return d->CVT_GetNodeSetting(0, 1, 0, as<u16char>(a, 0));
       }},
  });
}

// The display operations.
TEST_F(NullArguments, DisplayHooksGiveTheirDocumentedResultAndWriteNothing) {
  checkHooks({
      // Display operations: a null item names no area.
      {"DeviceItemAddressString", "i", 0, 0,
       [](CEdDriver* d, void* const* a) {
         // This text is local to the lambda and unchanged() cannot see it, so the lambda checks it
         // itself and folds the finding into its result. The starting content makes a cleared or
         // replaced text visible.
         String16 text = u"kept";
         // The cast is unchecked and holds only while createDriver() returns a CMOD_SIOM; the
         // method is called on that class and not on CEdDriver.
         const u16char* shown =
             static_cast<CMOD_SIOM*>(d)->DeviceItemAddressString(0, a[0], 3, text);
         // Gives 0 when a null pointer came back and the text was kept, and 1 if either is not so.
         return static_cast<uint64_t>(shown != nullptr || text != u"kept");
       }},
      {"GetDefaultColumnCnt", "i", 10, 0,
       [](CEdDriver* d, void* const* a) {
         // The row expects 10 for a null item: the call falls back to a usable column count and
         // does not report an error.
         return static_cast<CMOD_SIOM*>(d)->GetDefaultColumnCnt(0, a[0], 3);
       }},
      {"GetDeviceColumnsString", "i", 1, 0,
       [](CEdDriver* d, void* const* a) {
         String16 columns;
         static_cast<CMOD_SIOM*>(d)->GetDeviceColumnsString(0, a[0], columns, 0, 3);
         // The row expects 1, meaning that the labels match exactly. A null item still gets plain
         // decimal labels.
         return static_cast<uint64_t>(columns == u"0,1,2");
       }},
      {"MakeSummary", "t", 1, 0,
       [](CEdDriver* d, void* const* a) {
         // Starts with old content, so that a summary left as it was cannot pass for an empty one.
         String16 summary = u"previous";
         const u16char* text = d->MakeSummary(as<u16char>(a, 0), summary);
         // The returned pointer must be the buffer of the caller's string, and that string must be
         // empty. A null text thus gives an empty summary and not a null pointer, and the pointer
         // is good only as long as the string lives unchanged.
         return static_cast<uint64_t>(text == summary.c_str() && summary.empty());
       }},
  });
}

}  // namespace
