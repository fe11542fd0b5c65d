// The module on several threads at once, as an editor may use it: threads
// each with driver objects of their own doing everything the exports offer,
// and threads asking one shared driver object the address questions. Every
// thread's answers must be those of the same calls on one thread; the tsan
// workflow runs these tests under ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "convert/old_project.h"
#include "driver/exports.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 50;

// The answers of a run of calls, numbers and texts alike, in call order.
class Transcript {
 public:
  void add(uint64_t number) { answers_.push_back(std::to_string(number)); }
  void add(const u16char* text) {
    std::string narrow;
    for (; *text != u'\0'; ++text) narrow += static_cast<char>(*text < 0x80 ? *text : '?');
    answers_.push_back(narrow);
  }
  bool operator==(const Transcript&) const = default;

 private:
  std::vector<std::string> answers_;
};

using Text = std::array<u16char, 2048>;

constexpr const u16char* kAddressTexts[] = {u"000001", u"100017",    u"300100", u"400001",
                                            u"465536", u"400001,05", u"465537", u"4x"};

// The address questions: parse, format, arithmetic, the device map. None of
// them changes the driver object.
void addressQuestions(CEdDriver* driver, Transcript& t) {
  Text text{};
  for (const u16char* address : kAddressTexts) {
    for (const bool bitMode : {false, true}) {
      TdaAT_Item item{};
      t.add(StringToDeviceItem(driver, 0, address, &item, sizeof item, bitMode));
      t.add(DeviceItemToString(driver, 0, &item, text.data(), 32, bitMode));
      t.add(text.data());
      for (const uint8_t unit : {uint8_t{0}, uint8_t{1}, uint8_t{3}, uint8_t{4}}) {
        TdaAT_Item first{};
        TdaAT_Item last{};
        TdaAT_Item next{};
        int64_t distance = 0;
        t.add(GetFirstAddress(driver, 0, &item, &first, unit));
        t.add(GetLastAddress(driver, 0, &item, &last, unit));
        t.add(GetDeviceItemFromOffset(driver, 0, &item, 7, &next, sizeof next, unit));
        t.add(CompareDeviceItem(driver, 0, &last, &first, &distance, unit));
        t.add(static_cast<uint64_t>(distance));

        uint16_t headerSize = 0;
        uint16_t columnsSize = 0;
        uint32_t rows = 0;
        Text header{};
        t.add(GetDeviceMapHeaderSize(driver, 0, &item, &headerSize, &columnsSize, unit, 0));
        t.add(GetDeviceMapHeader(driver, 0, &item, header.data(), 8, text.data(), 2048, &rows, unit,
                                 0));
        t.add(text.data());
        t.add(rows);
        std::array<TdaAT_Item, 16> cells{};
        t.add(GetDeviceItemArray(driver, 0, &item, 1, cells.data(), sizeof cells, 0, unit));
        uint32_t row = 0;
        uint32_t column = 0;
        t.add(DeviceItemToDeviceMap(driver, 0, &next, &row, &column, unit, 0));
        t.add(DeviceMapToDeviceItem(driver, 0, &item, row, column, &next, sizeof next, unit, 0));
      }
      t.add(IsSameDeviceType(driver, &item, &item));
      t.add(IsSameDeviceType_UINT32(driver, &item, &item));
      t.add(IsSystemDeviceItem(driver, &item));
      t.add(IsSystemDeviceItem_UINT32(driver, &item));
    }
  }
  for (uint8_t kind = 0; kind < 4; ++kind) {
    TdaAT_Item item{};
    t.add(GetDefaultAddress(driver, 0, kind, &item, sizeof item));
  }
  uint16_t size = 0;
  t.add(MaxPortConfigSize(driver, ED_CONNECT_SERIAL, &size));
  t.add(size);
  t.add(MaxPlcConfigSize(driver, ED_CONNECT_SERIAL, 0, &size));
  t.add(size);
  t.add(GetDeviceItemArraySize(driver, 0, nullptr, 0, 0));
}

// The questions that read or change what the driver object holds: the
// property store, the enumerations and an old project's conversion.
void statefulQuestions(CEdDriver* driver, Transcript& t) {
  Text text{};
  Text second{};
  uint32_t count = 0;
  uint16_t size = 0;
  t.add(EnumConnectTypeCount(driver, &count, &size));
  uint32_t connectType = 0;
  t.add(EnumConnectType(driver, 0, text.data(), 64, &connectType));
  t.add(EnumDeviceTypeCount(driver, 0, &count, &size));
  t.add(EnumDeviceType(driver, 0, 0, text.data(), 64));
  t.add(EnumDeviceTypeDetail(driver, 0, 0, nullptr, 0, text.data(), 64, nullptr, 0, second.data(),
                             64));

  for (const u16char* section : {u"[port]", u"[node]"}) {
    t.add(GetDefaultProperty(driver, section, text.data(), 2048));
    t.add(SetProperty(driver, section, text.data()));
  }
  t.add(SetProperty(driver, u"[node]", u"Model=08"));
  t.add(SetProperty(driver, u"note", u"a value"));
  t.add(EnumPropertyCount(driver, nullptr, &count, &size));
  for (uint32_t i = 0; i < count; ++i) {
    t.add(EnumProperty(driver, nullptr, i, text.data(), 2048));
    t.add(GetPropertySize(driver, text.data(), &size));
    t.add(GetProperty(driver, text.data(), second.data(), 2048));
    t.add(second.data());
    t.add(InQuiry(driver, text.data()));
  }

  convert_test::OldPort port;
  port.baudrate100 = 123;  // no counterpart: a warning
  const auto portRecord = port.bytes();
  convert_test::OldData data;
  data.setNodeCount(3);
  for (uint8_t i = 0; i < 3; ++i) data.setNode(i, uint8_t(10 + i), convert_test::kPackedMixed);
  uint16_t data1 = 0;
  uint16_t data2 = 0;
  t.add(CVT_Initialize(driver, convert_test::kOldFormatModel, &data1, &data2,
                       const_cast<uint8_t*>(portRecord.data()), data.bytes.data()));
  uint16_t word = 0;
  t.add(CVT_GetPortSetting(driver, ED_CONNECT_SERIAL, second.data(), &word, text.data()));
  t.add(text.data());
  const uint16_t nodes = CVT_GetNumOfNodes(driver, 0);
  t.add(nodes);
  for (uint8_t i = 0; i <= nodes; ++i) {
    t.add(CVT_GetNodeSetting(driver, i, ED_CONNECT_SERIAL, 1, text.data()));
    t.add(text.data());
  }
  std::array<u16char, 16> oldText = {u'2', u'_', u'4', u'0', u'0', u'0', u'1', u'7'};
  uint8_t node = 0;
  TdaAT_Item item{};
  t.add(CVT_OldStringToNewItem(driver, oldText.data(), 1, &node, &item, false));
  t.add(node);
  t.add(CVT_OldStringToNewString(driver, oldText.data(), 1, &node, text.data(), false));
  t.add(text.data());
  const uint16_t warnings = CVT_GetNumOfWarnings(driver);
  t.add(warnings);
  for (uint16_t i = 0; i < warnings; ++i) {
    t.add(CVT_GetWarningMessages(driver, i, text.data()));
    t.add(text.data());
  }
  t.add(CVT_Shutdown(driver));
  t.add(CVT_Shutdown(driver));
}

// One driver object's life: created, asked everything, released.
Transcript session() {
  Transcript t;
  CEdDriver* driver = nullptr;
  t.add(CreateDriver(&driver));
  addressQuestions(driver, t);
  statefulQuestions(driver, t);
  t.add(ReleaseDriver(driver));
  return t;
}

// Runs work on kThreads threads at once and counts the runs whose answers
// differ from the expected ones.
template <typename Work>
int differingRuns(const Transcript& expected, Work work) {
  std::array<int, kThreads> differing{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        if (!(work() == expected)) ++differing[static_cast<std::size_t>(i)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int total = 0;
  for (const int runs : differing) total += runs;
  return total;
}

TEST(Threads, DriverObjectsOfTheirOwnOnEveryThread) {
  const Transcript expected = session();
  EXPECT_EQ(differingRuns(expected, session), 0);
}

TEST(Threads, AddressQuestionsToOneSharedDriver) {
  CEdDriver* shared = nullptr;
  ASSERT_EQ(CreateDriver(&shared), ED_RESULT_OK);
  const auto ask = [shared] {
    Transcript t;
    addressQuestions(shared, t);
    return t;
  };
  const Transcript expected = ask();
  EXPECT_EQ(differingRuns(expected, ask), 0);
  ReleaseDriver(shared);
}

}  // namespace
