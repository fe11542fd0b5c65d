// The address operations as the host reaches them: through the module's
// exports after loading it, with untyped item buffers at odd addresses, the
// buffer sizes the host gives, and canary bytes after every buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "modbus/item_support.h"
#include "support/loaded_module.h"
#include "support/test_support.h"

using namespace item_support;
using test_support::kMarker;
using test_support::narrow;

namespace {

// An item record inside a marker-filled byte block, one byte off alignment,
// with canary bytes after it.
class HostRecord {
 public:
  HostRecord() { std::fill(std::begin(bytes_), std::end(bytes_), kMarker); }
  // Delegates first, so that the whole block is filled before the item is laid over its middle.
  explicit HostRecord(const TdaAT_Item& item) : HostRecord() { set(item); }
  void* data() { return bytes_ + 1; }
  void set(const TdaAT_Item& item) { std::memcpy(data(), &item, sizeof item); }
  // Copied out byte by byte, because the record's address need not be aligned for a TdaAT_Item and
  // must not be read through a typed pointer.
  TdaAT_Item item() const {
    TdaAT_Item out;
    std::memcpy(&out, bytes_ + 1, sizeof out);
    return out;
  }
  // Looks at the item's own bytes as well as the canaries, so it suits a record that was never
  // given an item.
  bool untouched() const {
    return std::all_of(std::begin(bytes_), std::end(bytes_),
                       [](uint8_t b) { return b == kMarker; });
  }
  bool holds(const TdaAT_Item& item) const {
    return sameBytes(this->item(), item) && canaryIntact();
  }
  bool canaryIntact() const {
    return bytes_[0] == kMarker &&
           std::all_of(bytes_ + 9, std::end(bytes_), [](uint8_t b) { return b == kMarker; });
  }

 private:
  // Byte 0 and bytes 9 to 15 are canaries and bytes 1 to 8 hold the item. canaryIntact has the 9
  // written in, so it depends on an item size of 8 bytes.
  uint8_t bytes_[16];
};

constexpr u16char kMarkerUnit = 0xA5A5;

struct HostText {
  u16char units[16];
  HostText() { std::fill(std::begin(units), std::end(units), kMarkerUnit); }
  bool untouched() const {
    return std::all_of(std::begin(units), std::end(units),
                       [](u16char u) { return u == kMarkerUnit; });
  }
  // The text and its NUL, nothing after them.
  bool holdsExactly(const std::string& text) const {
    // The unit after the text is checked on its own. For "400001" that is unit 6, and units 7 to
    // 15 must still be markers.
    if (narrow(units) != text || units[text.size()] != u'\0') return false;
    return std::all_of(units + text.size() + 1, std::end(units),
                       [](u16char u) { return u == kMarkerUnit; });
  }
};

class Addresses : public test_support::LoadedModule {};

// Texts count from 1 and items from 0, so 400001 is address 0 and 465536 is 65535. Coils are
// packed sixteen to an address: 000017 is index 16, which is address 1, bit 0. Bit mode and the
// ",05" part must agree: a register without it is a range error in bit mode, and one with it is a
// syntax error in word mode.
TEST_F(Addresses, StringToDeviceItemWritesTheItemWhenItFits) {
  CEdDriver* driver = createDriver();
  auto parse = MOD_SIOM_EXPORT(StringToDeviceItem);
  const struct {
    uint16_t model;
    const u16char* text;
    // In bytes. An item needs 8, so 7 is refused, while 64 is accepted and must still leave the
    // canaries alone.
    uint16_t itemSize;
    bool bitMode;
    uint32_t result;
    TdaAT_Item item;  // on success
  } cases[] = {
      {0, u"400001,05", 8, true, ED_RESULT_OK, item0(kHoldingRegisterCode, 0, 5)},
      {12, u"000017", 8, false, ED_RESULT_OK, makeItem(kCoilCode, 1, 0x0B40)},
      {0, u"465536", 64, false, ED_RESULT_OK, item0(kHoldingRegisterCode, 65535)},
      {0, u"400001", 7, false, ED_RESULT_BUFFER_TOO_SMALL, {}},
      {0, u"400001", 0, false, ED_RESULT_BUFFER_TOO_SMALL, {}},
      {0, u"400001", 8, true, ED_RESULT_RANGE, {}},
      {0, u"400001,05", 8, false, ED_RESULT_SYNTAX, {}},
      {16, u"400001", 8, false, ED_RESULT_BAD_MODEL, {}},
      {0, nullptr, 8, false, ED_RESULT_BAD_PARAM, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << narrow(c.text) << "\" size " << c.itemSize);
    HostRecord record;
    EXPECT_EQ(parse(driver, c.model, c.text, record.data(), c.itemSize, c.bitMode), c.result);
    // A refused call must leave the whole block as it was, not just the bytes after the item.
    EXPECT_TRUE(c.result == ED_RESULT_OK ? record.holds(c.item) : record.untouched())
        << describe(record.item());
  }
  EXPECT_EQ(parse(driver, 0, u"400001", nullptr, 8, false), ED_RESULT_BAD_PARAM);
}

// Sizes count 16-bit units with the NUL, so "400001" needs 7 and "465536,15" needs 10. A coil's
// bit goes into its number, with no comma part: address 4095, bit 15 is 4095 * 16 + 15 + 1 =
// 65536. The same item is refused outside bit mode.
TEST_F(Addresses, DeviceItemToStringCopiesTheTextWhenItFits) {
  CEdDriver* driver = createDriver();
  auto format = MOD_SIOM_EXPORT(DeviceItemToString);
  const struct {
    TdaAT_Item item;
    uint16_t size;
    bool bitMode;
    uint32_t result;
    const char* text;  // on success
  } cases[] = {
      {item0(kHoldingRegisterCode, 0), 7, false, ED_RESULT_OK, "400001"},
      {item0(kHoldingRegisterCode, 0), 6, false, ED_RESULT_BUFFER_TOO_SMALL, nullptr},
      {item0(kHoldingRegisterCode, 65535, 15), 10, true, ED_RESULT_OK, "465536,15"},
      {item0(kHoldingRegisterCode, 65535, 15), 9, true, ED_RESULT_BUFFER_TOO_SMALL, nullptr},
      {item0(kCoilCode, 4095, 15), 7, true, ED_RESULT_OK, "065536"},
      {item0(kCoilCode, 4095, 15), 7, false, ED_RESULT_BAD_DEVICE, nullptr},
      {makeItem(0x0002, 0, 0), 16, false, ED_RESULT_BAD_DEVICE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.item) + " size " + std::to_string(c.size));
    HostRecord record(c.item);
    HostText text;
    EXPECT_EQ(format(driver, 0, record.data(), text.units, c.size, c.bitMode), c.result);
    EXPECT_TRUE(c.text != nullptr ? text.holdsExactly(c.text) : text.untouched());
    // The input record must come back unchanged, whether the call succeeded or not.
    EXPECT_TRUE(record.holds(c.item));
  }
  HostRecord record(item0(kHoldingRegisterCode, 0));
  // One text serves the refused calls below, since none of them may write to it.
  HostText text;
  EXPECT_EQ(format(driver, 16, record.data(), text.units, 16, false), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(format(driver, 0, nullptr, text.units, 16, false), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(format(driver, 0, record.data(), nullptr, 16, false), ED_RESULT_BAD_PARAM);
  EXPECT_TRUE(text.untouched());
}

TEST_F(Addresses, GetDefaultAddressGivesTheDefaultItem) {
  CEdDriver* driver = createDriver();
  auto defaultAddress = MOD_SIOM_EXPORT(GetDefaultAddress);
  const struct {
    uint16_t model;
    // Kinds 0 and 2 expect the first holding register and kind 1 the first coil; 3 is refused as a
    // bad parameter.
    uint8_t kind;
    uint16_t itemSize;
    uint32_t result;
    TdaAT_Item item;
  } cases[] = {
      {0, 0, 8, ED_RESULT_OK, item0(kHoldingRegisterCode, 0)},
      {12, 2, 8, ED_RESULT_OK, makeItem(kHoldingRegisterCode, 0, 0x0B40)},
      {0, 1, 8, ED_RESULT_OK, item0(kCoilCode, 0)},
      {0, 1, 7, ED_RESULT_BUFFER_TOO_SMALL, {}},
      {0, 3, 8, ED_RESULT_BAD_PARAM, {}},
      {16, 0, 8, ED_RESULT_BAD_MODEL, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "model " << c.model << " kind " << int{c.kind} << " size " << c.itemSize);
    // A fresh record for each row, so that a refused call cannot pass on what an earlier row left
    // behind.
    HostRecord record;
    EXPECT_EQ(defaultAddress(driver, c.model, c.kind, record.data(), c.itemSize), c.result);
    EXPECT_TRUE(c.result == ED_RESULT_OK ? record.holds(c.item) : record.untouched())
        << describe(record.item());
  }
  EXPECT_EQ(defaultAddress(driver, 0, 0, nullptr, 8), ED_RESULT_BAD_PARAM);
}

// A refusal does not always mean an untouched output. Depending on the unit and the area,
// BAD_DEVICE comes with the first item written, with a zeroed item or with nothing written, and
// the three outcomes are told apart here.
TEST_F(Addresses, FirstAndLastAddressKeepTheHooksOutputRules) {
  CEdDriver* driver = createDriver();
  auto first = MOD_SIOM_EXPORT(GetFirstAddress);
  auto last = MOD_SIOM_EXPORT(GetLastAddress);
  // The address and the all-ones header are far from any expected result, so an output that merely
  // copied the source would show.
  HostRecord source(makeItem(kCoilCode, 0x1234, 0xFFFF));
  HostRecord out;
  EXPECT_EQ(first(driver, 8, source.data(), out.data(), 0), ED_RESULT_OK);
  EXPECT_TRUE(out.holds(makeItem(kCoilCode, 0, 0x0340)));
  EXPECT_EQ(last(driver, 0, source.data(), out.data(), 1), ED_RESULT_OK);
  EXPECT_TRUE(out.holds(makeItem(kCoilCode, 0x0FFF, 0x034F)));
  // Refused, yet the output now holds the area's first item in place of the last one written by
  // the call before.
  EXPECT_EQ(last(driver, 0, source.data(), out.data(), 6), ED_RESULT_BAD_DEVICE);
  EXPECT_TRUE(out.holds(makeItem(kCoilCode, 0, 0x0340)));
  // This unit is refused as well, but the output is cleared to zeros.
  EXPECT_EQ(last(driver, 0, source.data(), out.data(), 2), ED_RESULT_BAD_DEVICE);
  EXPECT_TRUE(out.holds(TdaAT_Item{}));

  // A bad model, an unknown area and a null source leave the output alone, so one record can
  // collect all three calls.
  HostRecord untouched;
  EXPECT_EQ(first(driver, 16, source.data(), untouched.data(), 0), ED_RESULT_BAD_MODEL);
  HostRecord noArea(makeItem(0x1234, 0, 0));
  EXPECT_EQ(last(driver, 0, noArea.data(), untouched.data(), 0), ED_RESULT_BAD_DEVICE);
  EXPECT_TRUE(untouched.untouched());
  EXPECT_EQ(first(driver, 0, nullptr, untouched.data(), 0), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(last(driver, 0, source.data(), nullptr, 0), ED_RESULT_BAD_PARAM);

  // one record as input and output
  HostRecord record(item0(kHoldingRegisterCode, 77, 3));
  // Unit 5 spans four registers, so the last start is 0xFFFC, covering 0xFFFC to 0xFFFF. The
  // source's address 77 and bit 3 do not carry over.
  EXPECT_EQ(last(driver, 0, record.data(), record.data(), 5), ED_RESULT_OK);
  EXPECT_TRUE(record.holds(item0(kHoldingRegisterCode, 0xFFFC)));
}

// The offset counts in access units: 5 units of four registers move 100 to 120, and one bit past
// bit 15 of register 10 is bit 0 of register 11. Going back 26 units of four from 100 would give
// -4, which is refused, and so is an offset of INT32_MAX, which must not wrap around into the
// area.
TEST_F(Addresses, GetDeviceItemFromOffsetWritesTheItemWhenItFits) {
  CEdDriver* driver = createDriver();
  auto offsetItem = MOD_SIOM_EXPORT(GetDeviceItemFromOffset);
  const struct {
    TdaAT_Item source;
    int32_t offset;
    uint16_t itemSize;
    uint8_t accessUnit;
    uint32_t result;
    // Kept apart from the result because some refusals write a zeroed item, while a short buffer
    // or an unknown area leaves the output untouched.
    bool written;
    TdaAT_Item out;
  } cases[] = {
      {item0(kHoldingRegisterCode, 100), 5, 8, 5, ED_RESULT_OK, true,
       item0(kHoldingRegisterCode, 120)},
      {item0(kHoldingRegisterCode, 10, 15), 1, 8, 1, ED_RESULT_OK, true,
       item0(kHoldingRegisterCode, 11)},
      {item0(kHoldingRegisterCode, 100), 5, 7, 5, ED_RESULT_BUFFER_TOO_SMALL, false, {}},
      {item0(kHoldingRegisterCode, 100), -26, 8, 5, ED_RESULT_BAD_PARAM, true, TdaAT_Item{}},
      {item0(kCoilCode, 0x0FFF), 2147483647, 8, 4, ED_RESULT_BAD_PARAM, true, TdaAT_Item{}},
      {item0(kHoldingRegisterCode, 100), 5, 8, 2, ED_RESULT_BAD_DEVICE, true, TdaAT_Item{}},
      {makeItem(0x1234, 0, 0), 5, 8, 3, ED_RESULT_BAD_DEVICE, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.source) + " by " + std::to_string(c.offset) + " size " +
                 std::to_string(c.itemSize));
    HostRecord source(c.source);
    HostRecord out;
    EXPECT_EQ(offsetItem(driver, 0, source.data(), c.offset, out.data(), c.itemSize, c.accessUnit),
              c.result);
    EXPECT_TRUE(c.written ? out.holds(c.out) : out.untouched()) << describe(out.item());
  }
  HostRecord record(item0(kHoldingRegisterCode, 100));
  // Source and output are the same record, so the source has to be read before the result is
  // stored: 100 + 5 * 2 = 110.
  EXPECT_EQ(offsetItem(driver, 0, record.data(), 5, record.data(), 8, 4), ED_RESULT_OK);
  EXPECT_TRUE(record.holds(item0(kHoldingRegisterCode, 110)));
  EXPECT_EQ(offsetItem(driver, 0, nullptr, 5, record.data(), 8, 4), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(offsetItem(driver, 0, record.data(), 5, nullptr, 8, 4), ED_RESULT_BAD_PARAM);
}

TEST_F(Addresses, CompareDeviceItemCountsInTheUnit) {
  CEdDriver* driver = createDriver();
  auto compare = MOD_SIOM_EXPORT(CompareDeviceItem);
  HostRecord later(item0(kHoldingRegisterCode, 110));
  HostRecord earlier(item0(kHoldingRegisterCode, 100));
  int64_t difference = 0;
  // Ten registers apart at two registers a unit makes 5, positive because the first item is the
  // later one.
  EXPECT_EQ(compare(driver, 0, later.data(), earlier.data(), &difference, 4), ED_RESULT_OK);
  EXPECT_EQ(difference, 5);
  // Ten registers are no whole number of four-register units. The call is refused, but the
  // difference is still written, as the plain register count -10.
  EXPECT_EQ(compare(driver, 0, earlier.data(), later.data(), &difference, 5), ED_RESULT_BAD_DEVICE);
  EXPECT_EQ(difference, -10);
  // A value that none of these comparisons gives, so that a write by the refused calls below would
  // show.
  difference = 77;
  EXPECT_EQ(compare(driver, 16, later.data(), earlier.data(), &difference, 3), ED_RESULT_BAD_MODEL);
  EXPECT_EQ(difference, 77);
  EXPECT_EQ(compare(driver, 0, nullptr, earlier.data(), &difference, 3), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(compare(driver, 0, later.data(), earlier.data(), nullptr, 3), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(difference, 77);

  // The difference may be written over the first item's own bytes.
  alignas(int64_t) uint8_t shared[8];
  // One past the last register a text can name, 0xFFFF: the comparison takes the address as it
  // stands and must not cut it to 16 bits.
  const TdaAT_Item item1 = item0(kHoldingRegisterCode, 0x10000);
  std::memcpy(shared, &item1, sizeof item1);
  EXPECT_EQ(compare(driver, 0, shared, earlier.data(), reinterpret_cast<int64_t*>(shared), 3),
            ED_RESULT_OK);
  int64_t written = 0;
  std::memcpy(&written, shared, sizeof written);
  EXPECT_EQ(written, 0x10000 - 100);
}

TEST_F(Addresses, SameDeviceTypeAndSystemItemAnswerInBothForms) {
  CEdDriver* driver = createDriver();
  HostRecord holding(item0(kHoldingRegisterCode, 0));
  // Differs from the first holding register in address and header, so the match has to come from
  // the device code.
  HostRecord otherHolding(makeItem(kHoldingRegisterCode, 39999, 0x0B4F));
  HostRecord coil(item0(kCoilCode, 0));
  HostRecord discrete(item0(kDiscreteInputCode, 0));
  HostRecord noArea(makeItem(0x0005, 0, 0));
  const struct {
    void* first;
    void* second;
    bool same;
  } pairs[] = {
      {holding.data(), otherHolding.data(), true},
      {coil.data(), discrete.data(), false},
      {noArea.data(), noArea.data(), true},
      {nullptr, holding.data(), false},
      {holding.data(), nullptr, false},
  };
  // An unknown code still matches itself, whereas a null on either side counts as not the same.
  for (const auto& c : pairs) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
    EXPECT_EQ(MOD_SIOM_EXPORT(IsSameDeviceType)(driver, c.first, c.second), c.same);
    // The UINT32 form turns the sense round: 0 stands for yes and 0xFFFFFFFF for no, so its result
    // cannot be used as a truth value.
    EXPECT_EQ(MOD_SIOM_EXPORT(IsSameDeviceType_UINT32)(driver, c.first, c.second),
              c.same ? 0u : 0xFFFFFFFFu);
  }
  // Of these items the holding registers alone count as system items, whatever their address or
  // header.
  const struct {
    void* item;
    bool system;
  } items[] = {{holding.data(), true},   {otherHolding.data(), true}, {coil.data(), false},
               {discrete.data(), false}, {noArea.data(), false},      {nullptr, false}};
  for (const auto& c : items) {
    SCOPED_TRACE(testing::Message() << c.item);
    EXPECT_EQ(MOD_SIOM_EXPORT(IsSystemDeviceItem)(driver, c.item), c.system);
    EXPECT_EQ(MOD_SIOM_EXPORT(IsSystemDeviceItem_UINT32)(driver, c.item),
              c.system ? 0u : 0xFFFFFFFFu);
  }
  EXPECT_TRUE(holding.holds(item0(kHoldingRegisterCode, 0)));
}

}  // namespace
