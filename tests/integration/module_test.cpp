// The built module as the host sees it: loaded by file name, every export
// found by name, drivers created, asked for their identity and released.
#include <gtest/gtest.h>

#include <string>

#include "support/export_names.h"
#include "support/loaded_module.h"
#include "support/test_support.h"

using test_support::narrow;

namespace {

// Tests the general exports of the module on drivers from createDriver(): lookup by name, property
// texts, buffer limits and the connect type list. The remaining tests pass null pointers, and the
// form of the refusal depends on the export: a result code, false, zero or 0xFFFFFFFF. Property
// values are exchanged as UTF-16 texts, numbers included, and narrowed before they are compared.
class Module : public test_support::LoadedModule {};

TEST_F(Module, ResolvesEveryExportByName) {
  for (const char* name : test_support::kExportNames) {
    // The pointer is compared and never called, so void() can stand for any signature. EXPECT lets
    // one run report each missing name.
    EXPECT_NE(module().function<void()>(name), nullptr) << name;
  }
}

TEST_F(Module, DriversAnswerTheirIdentityThroughGetProperty) {
  CEdDriver* first = createDriver();
  CEdDriver* second = createDriver();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two creations must give two separate objects; the loop below then asks both the same
  // questions.
  EXPECT_NE(first, second);

  const std::pair<const u16char*, std::string> entries[] = {
      {u"name", "MODBUS SIO Master"},
      {u"dllname", "MOD_SIOM"},
      {u"id", "196608"},
      {u"makername", "Tolvane Industries"},
      {u"vendername", "Brantwick Corporation"},
      {u"version", "1.00.03.00"},
      {u"runtimeversion", "1.00.03.00"},
      {u"stringmode", "1"},
      {u"deviceitemsize", "8"},
      {u"systemdeviceinfo", "3"},
  };
  auto getProperty = MOD_SIOM_EXPORT(GetProperty);
  for (CEdDriver* driver : {first, second}) {
    for (const auto& [key, value] : entries) {
      SCOPED_TRACE(narrow(key));
      u16char text[64];
      ASSERT_EQ(getProperty(driver, key, text, 64), ED_RESULT_OK);
      EXPECT_EQ(narrow(text), value);
    }
    u16char key[16];
    ASSERT_EQ(getProperty(driver, u"attestationkey", key, 16), ED_RESULT_OK);
    // Checks the length only, so the text of the key can change without breaking this test as long
    // as it keeps eight characters.
    EXPECT_EQ(std::char_traits<u16char>::length(key), 8u);
  }
}

TEST_F(Module, GetPropertyNeverWritesPastTheGivenSize) {
  CEdDriver* driver = createDriver();
  u16char text[32];
  // The filler shows which units a call has written.
  std::fill(std::begin(text), std::end(text), u'#');
  // "MOD_SIOM" needs 9 units with its NUL.
  EXPECT_EQ(MOD_SIOM_EXPORT(GetProperty)(driver, u"dllname", text, 8), ED_RESULT_BUFFER_TOO_SMALL);
  // A text that does not fit is refused whole: not even its first unit is stored.
  EXPECT_EQ(text[0], u'#');
  EXPECT_EQ(MOD_SIOM_EXPORT(GetProperty)(driver, u"dllname", text, 9), ED_RESULT_OK);
  EXPECT_EQ(narrow(text), "MOD_SIOM");
  // The text takes units 0 to 7 and its NUL unit 8, so unit 9 is the first past the given size.
  EXPECT_EQ(text[9], u'#');
}

TEST_F(Module, ReleaseDriverOfNullReturnsMinusOne) {
  // The return type is unsigned, so -1 shows as 0xFFFFFFFF.
  EXPECT_EQ(MOD_SIOM_EXPORT(ReleaseDriver)(nullptr), 0xFFFFFFFFu);
}

TEST_F(Module, CreateDriverRefusesANullLocation) {
  EXPECT_EQ(MOD_SIOM_EXPORT(CreateDriver)(nullptr), ED_RESULT_BAD_PARAM);
}

TEST_F(Module, ExportsRefuseANullDriver) {
  uint16_t size = 0;
  EXPECT_EQ(MOD_SIOM_EXPORT(MaxPortConfigSize)(nullptr, 1, &size), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(MOD_SIOM_EXPORT(InQuiry)(nullptr, u"name"), ED_RESULT_BAD_PARAM);
  EXPECT_FALSE(MOD_SIOM_EXPORT(CVT_Shutdown)(nullptr));
  EXPECT_EQ(MOD_SIOM_EXPORT(CVT_GetNumOfNodes)(nullptr, 0), 0);
  EXPECT_EQ(MOD_SIOM_EXPORT(IsSystemDeviceItem_UINT32)(nullptr, nullptr), 0xFFFFFFFFu);
}

TEST_F(Module, ConstantAndConvertingFunctions) {
  CEdDriver* driver = createDriver();
  // Returns 0 even for a null driver, unlike the exports that answer it with ED_RESULT_BAD_PARAM.
  EXPECT_EQ(MOD_SIOM_EXPORT(GetDeviceItemArraySize)(nullptr, 0, nullptr, 0, 0), 0u);
  EXPECT_EQ(MOD_SIOM_EXPORT(GetDeviceItemArraySize)(driver, 7, driver, 3, 1), 0u);
  // A null item is no system device item.
  EXPECT_EQ(MOD_SIOM_EXPORT(IsSystemDeviceItem_UINT32)(driver, nullptr), 0xFFFFFFFFu);
}

TEST_F(Module, EnumeratesTheSerialConnectTypeOnly) {
  CEdDriver* driver = createDriver();
  uint32_t count = 0;
  uint16_t maxSize = 0;
  ASSERT_EQ(MOD_SIOM_EXPORT(EnumConnectTypeCount)(driver, &count, &maxSize), ED_RESULT_OK);
  EXPECT_EQ(count, 1u);
  u16char name[16];
  uint32_t connectType = 0;
  // Passes on the size the count call reported, so success shows that this size is enough for the
  // name.
  ASSERT_EQ(MOD_SIOM_EXPORT(EnumConnectType)(driver, 0, name, maxSize, &connectType), ED_RESULT_OK);
  EXPECT_EQ(connectType, 1u);
  // With a count of 1, index 1 is the first past the end.
  EXPECT_EQ(MOD_SIOM_EXPORT(EnumConnectType)(driver, 1, name, 16, &connectType),
            ED_RESULT_NOT_FOUND);
}

}  // namespace
