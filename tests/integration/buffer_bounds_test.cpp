// The exports that are given a buffer size, through the loaded module: each
// output lies flush against an inaccessible page and is asked for at size 0,
// one short of what it needs and the exact fit. A result that does not fit
// is ED_RESULT_BUFFER_TOO_SMALL with the buffer untouched; the exact fit
// gets the whole result.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/guarded_buffer.h"
#include "support/loaded_module.h"
#include "support/test_support.h"

namespace {

using test_support::GuardedBuffer;
using test_support::isMarkerFilled;

// A call that writes into out, given its size in the unit of the export
// (16-bit units for texts, bytes for items).
using SizedCall = std::function<uint32_t(CEdDriver* driver, void* out, uint32_t size)>;

struct SizedCase {
  const char* name;
  std::size_t unitBytes;  // 2 for a text, 1 for item buffers
  bool text;              // the size is found as the text's length and its NUL
  SizedCall call;
};

TdaAT_Item holdingRegister(uint32_t address, uint8_t bitNo) {
  TdaAT_Item item{};
  item.header.value = 0x0300;
  item.header.SetBitNo(bitNo);
  item.SetAddress(address);
  return item;
}

class BufferBounds : public test_support::LoadedModule {
 protected:
  // The size the call needs, from one call with ample room.
  std::size_t neededUnits(CEdDriver* driver, const SizedCase& c) {
    std::vector<unsigned char> ample(4096, test_support::kMarker);
    EXPECT_EQ(c.call(driver, ample.data(), static_cast<uint32_t>(ample.size() / c.unitBytes)),
              ED_RESULT_OK);
    if (c.text) {
      const auto* text = reinterpret_cast<const u16char*>(ample.data());
      return std::char_traits<u16char>::length(text) + 1;
    }
    std::size_t written = ample.size();
    while (written > 0 && ample[written - 1] == test_support::kMarker) --written;
    return written;
  }

  GuardedBuffer page_;
};

TEST_F(BufferBounds, SizedOutputsAreWrittenWholeOrNotAtAll) {
#define EXPORT(name) MOD_SIOM_EXPORT(name)
  const auto u16 = [](uint32_t size) { return static_cast<uint16_t>(size); };
  const auto text = [](void* out) { return static_cast<u16char*>(out); };
  const SizedCase cases[] = {
      {"GetProperty of name", 2, true,
       [&](CEdDriver* d, void* out, uint32_t n) {
         return EXPORT(GetProperty)(d, u"name", text(out), u16(n));
       }},
      {"GetDefaultProperty of [port]", 2, true,
       [&](CEdDriver* d, void* out, uint32_t n) {
         return EXPORT(GetDefaultProperty)(d, u"[port]", text(out), u16(n));
       }},
      {"GetDefaultProperty of [node]", 2, true,
       [&](CEdDriver* d, void* out, uint32_t n) {
         return EXPORT(GetDefaultProperty)(d, u"[node]", text(out), u16(n));
       }},
      {"EnumProperty, first key", 2, true,
       [&](CEdDriver* d, void* out, uint32_t n) {
         return EXPORT(EnumProperty)(d, nullptr, 0, text(out), u16(n));
       }},
      {"EnumConnectType, first type", 2, true,
       [&](CEdDriver* d, void* out, uint32_t n) {
         uint32_t type = 0;
         return EXPORT(EnumConnectType)(d, 0, text(out), u16(n), &type);
       }},
      {"DeviceItemToString, bit address", 2, true,
       [&](CEdDriver* d, void* out, uint32_t n) {
         TdaAT_Item item = holdingRegister(65535, 15);
         return EXPORT(DeviceItemToString)(d, 0, &item, text(out), u16(n), true);
       }},
      {"StringToDeviceItem", 1, false,
       [&](CEdDriver* d, void* out, uint32_t n) {
         return EXPORT(StringToDeviceItem)(d, 0, u"400001,05", out, u16(n), true);
       }},
      {"GetDefaultAddress", 1, false,
       [&](CEdDriver* d, void* out, uint32_t n) {
         return EXPORT(GetDefaultAddress)(d, 0, 1, out, u16(n));
       }},
      {"GetDeviceItemFromOffset", 1, false,
       [&](CEdDriver* d, void* out, uint32_t n) {
         TdaAT_Item item = holdingRegister(100, 0);
         return EXPORT(GetDeviceItemFromOffset)(d, 0, &item, 5, out, u16(n), 3);
       }},
      {"DeviceMapToDeviceItem", 1, false,
       [&](CEdDriver* d, void* out, uint32_t n) {
         TdaAT_Item item = holdingRegister(0, 0);
         return EXPORT(DeviceMapToDeviceItem)(d, 0, &item, 2, 3, out, u16(n), 3, 10);
       }},
      {"GetDeviceItemArray, a row of ten registers", 1, false,
       [&](CEdDriver* d, void* out, uint32_t n) {
         TdaAT_Item item = holdingRegister(0, 0);
         return EXPORT(GetDeviceItemArray)(d, 0, &item, 1, out, n, 10, 3);
       }},
  };
  CEdDriver* driver = createDriver();
  for (const SizedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t exact = neededUnits(driver, c);
    ASSERT_GT(exact, 0u);
    for (const std::size_t size : {std::size_t{0}, exact - 1, exact}) {
      SCOPED_TRACE("size " + std::to_string(size));
      auto* out = page_.place<unsigned char>(size * c.unitBytes);
      const uint32_t result = c.call(driver, out, static_cast<uint32_t>(size));
      if (size < exact) {
        EXPECT_EQ(result, ED_RESULT_BUFFER_TOO_SMALL);
        EXPECT_TRUE(isMarkerFilled(out, size * c.unitBytes));
        continue;
      }
      EXPECT_EQ(result, ED_RESULT_OK);
      EXPECT_FALSE(isMarkerFilled(out + (size - 1) * c.unitBytes, c.unitBytes));
    }
  }
#undef EXPORT
}

// The header needs two units and the labels are cut to the count given:
// nothing lands past either size, however small.
TEST_F(BufferBounds, DeviceMapHeaderStaysInsideBothSizes) {
  struct Sizes {
    uint16_t header;
    uint16_t columns;
  };
  const Sizes sizes[] = {{0, 0}, {1, 1}, {2, 19}, {2, 20}, {7, 40}};
  CEdDriver* driver = createDriver();
  GuardedBuffer columnsPage;
  for (const Sizes& s : sizes) {
    SCOPED_TRACE("header " + std::to_string(s.header) + ", columns " + std::to_string(s.columns));
    TdaAT_Item item = holdingRegister(0, 0);
    u16char* header = page_.place<u16char>(s.header);
    u16char* columns = columnsPage.place<u16char>(s.columns);
    uint32_t rows = 0;
    EXPECT_EQ(MOD_SIOM_EXPORT(GetDeviceMapHeader)(driver, 0, &item, header, s.header, columns,
                                                  s.columns, &rows, 0, 0),
              ED_RESULT_OK);
    if (s.header >= 2) {
      EXPECT_EQ(test_support::narrow(header), "4");
    }
  }
}

}  // namespace
