// Any sequence of the module's 43 exports, with arguments from the input, on
// up to three driver objects created and released anywhere in the sequence
// (a released object is never used again; an empty slot passes a null driver
// object). Every output lies flush against an inaccessible page, sized ones
// at the size given, the others at the room the host is told to give.
// Checked as it goes: a stored property reads back, a conversion's node
// count stays what it was when CVT_Initialize succeeded, and a written text
// ends within its size. The objects still alive are released at the end, so
// a leak is a finding.
#include "driver/exports.h"

#include <array>
#include <optional>

#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;

constexpr std::size_t kSlots = 3;
// The host's rooms for the outputs that carry no size, NUL included.
constexpr std::size_t kPortTextUnits = ED_CVT_PORT_TEXT_UNITS;
constexpr std::size_t kNodeTextUnits = ED_CVT_NODE_TEXT_UNITS;
constexpr std::size_t kPortNameUnits = ED_CVT_PORT_NAME_UNITS;
constexpr std::size_t kWarningTextUnits = 128;
constexpr std::size_t kPortRecordSize = 14;
constexpr std::size_t kOldDataSize = 264;

// Outputs of one call go to different pages.
GuardedBuffer& page(std::size_t index) {
  static std::array<GuardedBuffer, 4> pages;
  return pages[index];
}

struct TSlot {
  CEdDriver* driver = nullptr;
  std::optional<uint16_t> convertedNodes;  // known after a successful CVT_Initialize
};

// The texts read from the input: keys in the first, any other in the second.
// Kept from input to input, so that reading a text seldom allocates.
String16& textBuffer(std::size_t index) {
  static std::array<String16, 2> buffers;
  return buffers[index];
}

// Keys with a meaning to the store or the driver, chosen by a byte; any other
// byte value makes the key a text of the input.
constexpr const u16char* kKeys[] = {u"[port]",   u"[node]", u"[node],SlvAddr", u"name",
                                    u"[driver]", u"[NODE]", u"version",        u"[driver,summary]"};

class Sequence {
 public:
  explicit Sequence(fuzz::FuzzInput& input) : in_(input) {}
  ~Sequence() {
    for (TSlot& slot : slots_) ReleaseDriver(slot.driver);
  }

  void step() {
    TSlot& slot = slots_[in_.byte() % kSlots];
    CEdDriver* const driver = slot.driver;
    switch (in_.byte() % 30) {
      case 0:
        create(slot);
        return;
      case 1:
        ReleaseDriver(driver);
        slot = TSlot{};
        return;
      case 2:
        return sizes(driver);
      case 3:
        return initialize(slot);
      case 4:
        CVT_Shutdown(driver);
        return;
      case 5:
        return portSetting(driver);
      case 6:
        return nodeCount(slot);
      case 7:
        return nodeSetting(driver);
      case 8:
        return oldAddress(driver);
      case 9:
        return warnings(driver);
      case 10:
        return mapHeader(driver);
      case 11:
        return enumProperties(driver);
      case 12:
        return textOut([&](u16char* out, uint16_t n) {
          return GetDefaultProperty(driver, key().c_str(), out, n);
        });
      case 13:
        return defaultAddress(driver);
      case 14:
        return connectTypes(driver);
      case 15:
        return parse(driver);
      case 16:
        return format(driver);
      case 17:
        return answers(driver);
      case 18:
        return offset(driver);
      case 19:
        return firstAndLast(driver);
      case 20:
        return compare(driver);
      case 21:
        return rowItems(driver);
      case 22:
        return bitMap(driver);
      case 23:
        return cells(driver);
      case 24:
        return deviceTypes(driver);
      case 25:
        return setProperty(slot);
      case 26:
        return textOut(
            [&](u16char* out, uint16_t n) { return GetProperty(driver, key().c_str(), out, n); });
      case 27:
        return propertySize(driver);
      case 28: {
        const String16& k = key();
        InQuiry(driver, k.c_str());
        return;
      }
      default:
        return constants(driver);
    }
  }

 private:
  uint16_t model() { return in_.byte() % 20; }
  uint8_t unit() { return in_.byte() % 8; }
  uint16_t size() { return in_.u16() % 600; }
  const String16& key() {
    String16& out = textBuffer(0);
    const uint8_t choice = in_.byte();
    if (choice < std::size(kKeys)) {
      out.assign(kKeys[choice]);
    } else {
      in_.text(out);
    }
    return out;
  }
  const String16& inputText() {
    in_.text(textBuffer(1));
    return textBuffer(1);
  }
  // An item of the input on a page of its own: a read past its 8 bytes faults.
  void* item(std::size_t index) {
    auto* bytes = page(index).place<uint8_t>(sizeof(TdaAT_Item));
    in_.bytes(bytes, sizeof(TdaAT_Item));
    return bytes;
  }
  // A text of the input, its NUL flush against the page.
  const u16char* text(std::size_t index) {
    const String16& source = inputText();
    return page(index).placeText(source.data(), source.size());
  }
  // Room of `units` for an output of no given size.
  u16char* room(std::size_t index, std::size_t units) { return page(index).place<u16char>(units); }

  // A text output of the given size: a result of 0 means a NUL within it.
  template <typename Call>
  void textOut(Call call) {
    const uint16_t n = size();
    u16char* out = page(0).place<u16char>(n);
    if (call(out, n) != ED_RESULT_OK) return;
    std::size_t length = 0;
    while (length < n && out[length] != u'\0') ++length;
    FUZZ_CHECK(length < n);
  }

  void create(TSlot& slot) {
    if (slot.driver != nullptr) return;  // a live object is released first, never leaked
    FUZZ_CHECK(CreateDriver(&slot.driver) == ED_RESULT_OK && slot.driver != nullptr);
  }

  void sizes(CEdDriver* driver) {
    auto* bytes = page(0).place<uint16_t>(1);
    MaxPortConfigSize(driver, in_.u16() % 8, bytes);
    bytes = page(0).place<uint16_t>(1);
    MaxPlcConfigSize(driver, in_.u16() % 8, model(), bytes);
  }

  void initialize(TSlot& slot) {
    const uint16_t source = in_.flag() ? 227 : in_.u16();
    auto* port = page(0).place<uint8_t>(kPortRecordSize);
    in_.bytes(port, kPortRecordSize);
    auto* old = page(1).place<uint8_t>(kOldDataSize);
    in_.bytes(old, kOldDataSize);
    uint16_t data1 = 0;
    uint16_t data2 = 0;
    const bool converted = CVT_Initialize(slot.driver, source, &data1, &data2, port, old);
    slot.convertedNodes.reset();
    if (converted) slot.convertedNodes = CVT_GetNumOfNodes(slot.driver, 0);
  }

  void portSetting(CEdDriver* driver) {
    auto* word = page(2).place<uint16_t>(1);
    CVT_GetPortSetting(driver, in_.u16() % 4, room(0, kPortNameUnits), word,
                       room(1, kPortTextUnits));
  }

  void nodeCount(TSlot& slot) {
    const uint16_t nodes = CVT_GetNumOfNodes(slot.driver, in_.u16());
    if (slot.convertedNodes) FUZZ_CHECK(nodes == *slot.convertedNodes);
  }

  void nodeSetting(CEdDriver* driver) {
    const uint8_t index = in_.byte();
    CVT_GetNodeSetting(driver, index, in_.u16() % 4, in_.u16() % 20, room(0, kNodeTextUnits));
  }

  void oldAddress(CEdDriver* driver) {
    const String16& source = inputText();
    // The old text is written in place by the conversion: a copy of its own.
    u16char* old = page(0).placeText(source.data(), source.size());
    const uint16_t mode = in_.u16() % 20;
    const bool flag = in_.flag();
    auto* node = page(1).place<uint8_t>(1);
    if (in_.flag()) {
      CVT_OldStringToNewString(driver, old, mode, node, room(2, source.size() + 1), flag);
    } else {
      auto* converted = page(2).place<TdaAT_Item>(1);
      CVT_OldStringToNewItem(driver, old, mode, node, converted, flag);
    }
  }

  void warnings(CEdDriver* driver) {
    const uint16_t count = CVT_GetNumOfWarnings(driver);
    const uint16_t index = in_.flag() ? static_cast<uint16_t>(count - 1) : in_.u16();
    const uint16_t length = CVT_GetWarningMessages(driver, index, room(0, kWarningTextUnits));
    FUZZ_CHECK(length < kWarningTextUnits);
  }

  void mapHeader(CEdDriver* driver) {
    const uint16_t m = model();
    void* cell = item(0);
    const uint8_t u = unit();
    const uint8_t columns = in_.byte();
    uint16_t headerSize = in_.byte() % 8;
    uint16_t columnsSize = in_.u16() % 2048;
    if (in_.flag()) {
      auto* sizes = page(1).place<uint16_t>(2);
      if (GetDeviceMapHeaderSize(driver, m, cell, &sizes[0], &sizes[1], u, columns) !=
          ED_RESULT_OK) {
        return;
      }
      headerSize = sizes[0];
      columnsSize = sizes[1];
    }
    auto* rows = page(3).place<uint32_t>(1);
    GetDeviceMapHeader(driver, m, cell, page(1).place<u16char>(headerSize), headerSize,
                       page(2).place<u16char>(columnsSize), columnsSize, rows, u, columns);
  }

  void enumProperties(CEdDriver* driver) {
    const String16& prefix = inputText();
    const u16char* p = in_.flag() ? prefix.c_str() : nullptr;
    auto* counts = page(1).place<uint32_t>(1);
    auto* longest = page(2).place<uint16_t>(1);
    if (EnumPropertyCount(driver, p, counts, longest) != ED_RESULT_OK) return;
    const uint32_t index = in_.byte();
    textOut([&](u16char* out, uint16_t n) { return EnumProperty(driver, p, index, out, n); });
    if (index < *counts) {
      const uint16_t n = *longest;
      FUZZ_CHECK(EnumProperty(driver, p, index, page(0).place<u16char>(n), n) == ED_RESULT_OK);
    }
  }

  void defaultAddress(CEdDriver* driver) {
    const uint16_t m = model();
    const uint8_t kind = in_.byte();
    const uint16_t itemSize = in_.byte() % 17;
    GetDefaultAddress(driver, m, kind, page(0).place<uint8_t>(itemSize), itemSize);
  }

  void connectTypes(CEdDriver* driver) {
    auto* count = page(1).place<uint32_t>(1);
    EnumConnectTypeCount(driver, count, in_.flag() ? page(2).place<uint16_t>(1) : nullptr);
    const uint32_t index = in_.byte() % 8;
    auto* type = page(3).place<uint32_t>(1);
    textOut([&](u16char* out, uint16_t n) { return EnumConnectType(driver, index, out, n, type); });
  }

  void parse(CEdDriver* driver) {
    const uint16_t m = model();
    const bool bitMode = in_.flag();
    const uint16_t itemSize = in_.byte() % 17;
    const u16char* address = text(1);
    StringToDeviceItem(driver, m, address, page(0).place<uint8_t>(itemSize), itemSize, bitMode);
  }

  void format(CEdDriver* driver) {
    const uint16_t m = model();
    const bool bitMode = in_.flag();
    void* source = item(1);
    textOut([&](u16char* out, uint16_t n) {
      return DeviceItemToString(driver, m, source, out, n, bitMode);
    });
  }

  void answers(CEdDriver* driver) {
    void* first = item(0);
    void* second = item(1);
    IsSystemDeviceItem(driver, first);
    IsSameDeviceType(driver, first, second);
    IsSystemDeviceItem_UINT32(driver, first);
    IsSameDeviceType_UINT32(driver, first, second);
  }

  void offset(CEdDriver* driver) {
    const uint16_t m = model();
    void* source = item(1);
    const int32_t by = in_.i32();
    const uint16_t itemSize = in_.byte() % 17;
    GetDeviceItemFromOffset(driver, m, source, by, page(0).place<uint8_t>(itemSize), itemSize,
                            unit());
  }

  void firstAndLast(CEdDriver* driver) {
    const uint16_t m = model();
    void* source = item(1);
    const uint8_t u = unit();
    GetFirstAddress(driver, m, source, page(0).place<TdaAT_Item>(1), u);
    GetLastAddress(driver, m, source, page(0).place<TdaAT_Item>(1), u);
  }

  void compare(CEdDriver* driver) {
    const uint16_t m = model();
    void* first = item(1);
    void* second = item(2);
    CompareDeviceItem(driver, m, first, second, page(0).place<int64_t>(1), unit());
  }

  void rowItems(CEdDriver* driver) {
    const uint16_t m = model();
    void* source = item(1);
    const uint32_t row = in_.u32() % 70000;
    const uint32_t itemsSize = in_.u16() % 4096;
    const uint16_t columns = in_.byte();
    GetDeviceItemArray(driver, m, source, row, page(0).place<uint8_t>(itemsSize), itemsSize,
                       columns, unit());
  }

  void bitMap(CEdDriver* driver) {
    const uint16_t m = model();
    void* source = item(1);
    const uint16_t n = size();
    GetDeviceBitMap(driver, m, source, in_.u16(), in_.u16(), page(2).place<int64_t>(1),
                    page(0).place<u16char>(n), n, unit(), in_.byte());
  }

  void cells(CEdDriver* driver) {
    const uint16_t m = model();
    void* source = item(1);
    const uint32_t row = in_.u32() % 70000;
    const uint32_t column = in_.byte();
    const uint16_t itemSize = in_.byte() % 17;
    const uint8_t u = unit();
    const uint8_t columns = in_.byte();
    auto* cell = page(0).place<uint8_t>(itemSize);
    if (DeviceMapToDeviceItem(driver, m, source, row, column, cell, itemSize, u, columns) !=
        ED_RESULT_OK) {
      return;
    }
    auto* where = page(2).place<uint32_t>(2);
    FUZZ_CHECK(DeviceItemToDeviceMap(driver, m, cell, &where[0], &where[1], u, columns) ==
               ED_RESULT_OK);
    FUZZ_CHECK(where[0] == row && where[1] == column);
  }

  void deviceTypes(CEdDriver* driver) {
    const uint16_t m = model();
    const uint32_t index = in_.byte() % 4;
    EnumDeviceTypeCount(driver, m, page(1).place<uint32_t>(1), page(2).place<uint16_t>(1));
    textOut([&](u16char* out, uint16_t n) { return EnumDeviceType(driver, m, index, out, n); });
    const uint16_t nameSize = size();
    const uint16_t prefixSize = size();
    EnumDeviceTypeDetail(driver, m, index, page(3).place<int32_t>(1), 0,
                         page(0).place<u16char>(nameSize), nameSize, page(1).place<int32_t>(1), 0,
                         page(2).place<u16char>(prefixSize), prefixSize);
  }

  // A value the store accepts reads back as it was given.
  void setProperty(TSlot& slot) {
    const String16& k = key();
    const String16& value = inputText();
    if (SetProperty(slot.driver, k.c_str(), value.c_str()) != ED_RESULT_OK) return;
    const auto n = static_cast<uint16_t>(value.size() + 1);
    u16char* out = page(0).place<u16char>(n);
    FUZZ_CHECK(GetProperty(slot.driver, k.c_str(), out, n) == ED_RESULT_OK);
    FUZZ_CHECK(osUTustrcmp(out, value.c_str()) == 0);
  }

  void propertySize(CEdDriver* driver) {
    const String16& k = key();
    auto* units = page(1).place<uint16_t>(1);
    if (GetPropertySize(driver, k.c_str(), units) != ED_RESULT_OK) return;
    const uint16_t n = *units;
    FUZZ_CHECK(GetProperty(driver, k.c_str(), page(0).place<u16char>(n), n) == ED_RESULT_OK);
  }

  void constants(CEdDriver* driver) {
    FUZZ_CHECK(GetDeviceItemArraySize(driver, model(), item(0), in_.u16(), unit()) == 0);
  }

  fuzz::FuzzInput& in_;
  std::array<TSlot, kSlots> slots_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  Sequence sequence(input);
  for (int steps = 0; steps < 64 && !input.empty(); ++steps) sequence.step();
  return 0;
}
