// The driver object's frame: identity registration in Initialize, the
// identity hooks, and independence of two objects.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"

using test_support::narrow;

namespace {

// Records what Initialize hands to the base, then lets the base store it.
class RecordingDriver : public CMOD_SIOM {
 public:
  // `value` is empty when a null pointer was passed, which keeps that apart from an empty text.
  // The section entries are registered with null.
  struct Entry {
    std::string key;
    std::optional<std::string> value;
    bool thirdWasNull;
  };
  std::vector<Entry> entries;
  int allValueCalls = 0;
  // The number of entries already recorded when SetSectionPropertyAllValue ran, which shows that
  // it came after the registrations.
  std::size_t entriesAtAllValue = 0;

 protected:
  bool AddProperty(const u16char* key, const u16char* value, const u16char* third) override {
    // The texts are copied into strings, so the record does not depend on the caller's buffers
    // once the call has returned.
    entries.push_back(
        {narrow(key), value ? std::optional(narrow(value)) : std::nullopt, third == nullptr});
    return CEdDriver::AddPropertyHelper(key, value, third);
  }
  void SetSectionPropertyAllValue() override {
    ++allValueCalls;
    // Taken before the call is forwarded, so entries added by the base function would not be
    // included.
    entriesAtAllValue = entries.size();
    CMOD_SIOM::SetSectionPropertyAllValue();
  }
};

// Formats with a driver of its own, so the driver under test is not touched.
std::string versionText(uint32_t version) {
  CMOD_SIOM driver;
  u16char text[64];
  driver.CreateVersionString(text, version);
  return narrow(text);
}

TEST(Initialize, RegistersTheThirteenIdentityEntriesInOrderThenAllValuesOnce) {
  RecordingDriver driver;
  driver.Initialize();

  // Version and key are taken from the driver's own functions, so this test checks that the
  // registered texts agree with them. The form of the version text is checked separately below.
  const std::string version = versionText(0x01000300);
  char key[17];
  driver.ED_GetAttestationKey(key);
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {"name", "MODBUS SIO Master"},
      {"dllname", "MOD_SIOM"},
      {"id", "196608"},
      {"makername", "Tolvane Industries"},
      {"vendername", "Brantwick Corporation"},
      {"version", version},
      {"runtimeversion", version},
      {"attestationkey", std::string(key)},
      {"stringmode", "1"},
      {"deviceitemsize", "8"},
      {"systemdeviceinfo", "3"},
      {"[driver]", std::nullopt},
      {"[driver,summary]", std::nullopt},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
  ASSERT_EQ(driver.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(driver.entries[i].key, expected[i].first);
    EXPECT_EQ(driver.entries[i].value, expected[i].second);
    EXPECT_TRUE(driver.entries[i].thirdWasNull);
  }
  EXPECT_EQ(driver.allValueCalls, 1);
  // All entries were present when the all-values step ran; one registered after it would make this
  // count too small.
  EXPECT_EQ(driver.entriesAtAllValue, expected.size());
}

// Each byte gives one part, 01 00 03 00. The first is printed without a leading zero, the others
// with two digits.
TEST(Initialize, VersionTextIsReadable) { EXPECT_EQ(versionText(0x01000300), "1.00.03.00"); }

TEST(Initialize, RegisteredValuesAreReadBackFromTheBase) {
  CMOD_SIOM driver;
  driver.Initialize();
  u16char value[64];
  ASSERT_EQ(driver.GetProperty(u"id", value, 64), ED_RESULT_OK);
  EXPECT_EQ(narrow(value), "196608");
  // The section was registered with a null value; it is still found, and reads back as an empty
  // text.
  ASSERT_EQ(driver.GetProperty(u"[driver]", value, 64), ED_RESULT_OK);
  EXPECT_EQ(narrow(value), "");
  driver.Terminate();
}

struct ConnectTypeCase {
  uint16_t connectType;
  uint32_t result;
  uint16_t answer;
};

// Types 2 and 5 are known but not served, while 0, 6 and 65535 are bad parameters. The answer
// starts as 0xA5A5, so the expected 0 shows that a refusal also writes the destination.
TEST(IdentityHooks, IsConnectTypeServesTheSerialTypeOnly) {
  const ConnectTypeCase cases[] = {
      {0, ED_RESULT_BAD_PARAM, 0},   {1, ED_RESULT_OK, 16},       {2, ED_RESULT_UNSUPPORTED, 0},
      {5, ED_RESULT_UNSUPPORTED, 0}, {6, ED_RESULT_BAD_PARAM, 0}, {65535, ED_RESULT_BAD_PARAM, 0},
  };
  CMOD_SIOM driver;
  for (const ConnectTypeCase& c : cases) {
    SCOPED_TRACE(c.connectType);
    uint16_t answer = 0xA5A5;
    EXPECT_EQ(driver.ED_IsConnectType(c.connectType, &answer), c.result);
    EXPECT_EQ(answer, c.answer);
    // A null destination outranks the type: types 2 and 5 then give BAD_PARAM instead of
    // UNSUPPORTED.
    EXPECT_EQ(driver.ED_IsConnectType(c.connectType, nullptr), ED_RESULT_BAD_PARAM);
  }
}

TEST(IdentityHooks, AnswerTheirValues) {
  CMOD_SIOM driver;
  uint16_t size = 0;
  uint32_t plcCode = 0;
  uint32_t version = 0;
  u16char vendor[32];
  EXPECT_EQ(driver.ED_DeviceItemSize(&size), ED_RESULT_OK);
  EXPECT_EQ(driver.ED_GetPlcCode(&plcCode), ED_RESULT_OK);
  EXPECT_EQ(driver.ED_GetRuntimeVersion(&version), ED_RESULT_OK);
  EXPECT_EQ(driver.ED_GetVenderName(vendor), ED_RESULT_OK);
  EXPECT_EQ(size, 8);
  // The same number as the registered "id": 0x30000 is 196608, so the two must change together.
  EXPECT_EQ(plcCode, 0x30000u);
  EXPECT_EQ(version, 0x01000300u);
  EXPECT_EQ(narrow(vendor), "Brantwick Corporation");
}

TEST(IdentityHooks, NullDestinationGivesBadParam) {
  CMOD_SIOM driver;
  EXPECT_EQ(driver.ED_DeviceItemSize(nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetPlcCode(nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetRuntimeVersion(nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetVenderName(nullptr), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(driver.ED_GetAttestationKey(nullptr), ED_RESULT_BAD_PARAM);
}

// The key is 8 printable characters followed by 9 zero bytes, 17 in all. Callers need a buffer of
// at least that size, although the text itself is shorter.
TEST(IdentityHooks, AttestationKeyWritesExactlySeventeenBytes) {
  CMOD_SIOM driver;
  driver.Initialize();
  unsigned char buffer[32];
  std::memset(buffer, test_support::kMarker, sizeof buffer);
  ASSERT_EQ(driver.ED_GetAttestationKey(reinterpret_cast<char*>(buffer)), ED_RESULT_OK);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isprint(buffer[i])) << i;
  for (int i = 8; i < 17; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // The marker bytes behind the key must survive, which shows that nothing is written past byte
  // 16.
  for (std::size_t i = 17; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], test_support::kMarker) << i;

  u16char property[16];
  ASSERT_EQ(driver.GetProperty(u"attestationkey", property, 16), ED_RESULT_OK);
  // Building the string stops at the first zero byte, so the 8 characters are compared with the
  // property and the zero padding is left out.
  EXPECT_EQ(narrow(property), std::string(reinterpret_cast<char*>(buffer)));
}

TEST(Lifecycle, NewObjectHoldsNoConversion) {
  CMOD_SIOM driver;
  // One node is the answer before any conversion, and shutting down without a prior CVT_Initialize
  // succeeds.
  EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 1);
  EXPECT_TRUE(driver.CVT_Shutdown());
}

TEST(Lifecycle, TwoObjectsShareNoState) {
  CMOD_SIOM first;
  CMOD_SIOM second;
  first.Initialize();
  second.Initialize();
  // Set on one object only: finding the note in the second would reveal a shared property store.
  ASSERT_EQ(first.SetProperty(u"note", u"first only"), ED_RESULT_OK);
  EXPECT_EQ(first.InQuiry(u"note"), ED_RESULT_OK);
  EXPECT_EQ(second.InQuiry(u"note"), ED_RESULT_NOT_FOUND);
  first.Terminate();
  // Asked after the first object was terminated, so the second must still hold its own registered
  // entries.
  EXPECT_EQ(second.InQuiry(u"name"), ED_RESULT_OK);
}

}  // namespace
