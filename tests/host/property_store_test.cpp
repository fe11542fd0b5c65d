// The base class's property store, on the base alone: registration, lookup
// ignoring case, bounded reads, enumeration.
#include <gtest/gtest.h>

#include "host/CEdDriver.h"
#include "support/test_support.h"

using test_support::narrow;

namespace {

class Store : public CEdDriver {
 public:
  Store() {
    Initialize();
    add(u"name", u"MODBUS SIO Master");
    add(u"[driver]", nullptr);
    add(u"[node],Model", u"08");
  }

 private:
  // Through the three-text AddProperty, as a driver registers its properties.
  void add(const u16char* key, const u16char* value) {
    using ThreeTexts = bool (Store::*)(const u16char*, const u16char*, const u16char*);
    (this->*static_cast<ThreeTexts>(&Store::AddProperty))(key, value, nullptr);
  }
};

TEST(PropertyStore, LooksUpKeysIgnoringCase) {
  Store store;
  u16char value[32];
  ASSERT_EQ(store.GetProperty(u"[node],model", value, 32), ED_RESULT_OK);
  EXPECT_EQ(narrow(value), "08");
  EXPECT_EQ(store.GetProperty(u"missing", value, 32), ED_RESULT_NOT_FOUND);
  EXPECT_EQ(store.InQuiry(u"NAME"), ED_RESULT_OK);
}

TEST(PropertyStore, ReadsAreBoundedByTheGivenSize) {
  Store store;
  u16char value[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(store.GetProperty(u"[node],Model", value, 2), ED_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(value[0], u'#');
  EXPECT_EQ(store.GetProperty(u"[node],Model", value, 3), ED_RESULT_OK);
  EXPECT_EQ(value[3], u'#');
  EXPECT_EQ(store.GetProperty(u"[driver]", value, 0), ED_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(store.GetProperty(nullptr, value, 4), ED_RESULT_BAD_PARAM);
  EXPECT_EQ(store.GetProperty(u"name", nullptr, 4), ED_RESULT_BAD_PARAM);

  uint16_t size = 0;
  ASSERT_EQ(store.GetPropertySize(u"name", &size), ED_RESULT_OK);
  EXPECT_EQ(size, 18);
}

TEST(PropertyStore, EnumeratesByPrefixInRegistrationOrder) {
  Store store;
  uint32_t count = 0;
  uint16_t maxSize = 0;
  ASSERT_EQ(store.EnumPropertyCount(nullptr, &count, &maxSize), ED_RESULT_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maxSize, 13);  // "[node],Model" and its NUL
  ASSERT_EQ(store.EnumPropertyCount(u"[", &count, nullptr), ED_RESULT_OK);
  EXPECT_EQ(count, 2u);

  u16char key[16];
  ASSERT_EQ(store.EnumProperty(u"[", 1, key, 16), ED_RESULT_OK);
  EXPECT_EQ(narrow(key), "[node],Model");
  EXPECT_EQ(store.EnumProperty(u"[", 2, key, 16), ED_RESULT_NOT_FOUND);
  EXPECT_EQ(store.EnumProperty(u"[", 1, key, 12), ED_RESULT_BUFFER_TOO_SMALL);
}

TEST(PropertyStore, SettingsTextsNeedADriverToValidateThem) {
  // The bare base serves no connect type: its hooks answer "not supported", so
  // a settings text is refused rather than stored unchecked.
  Store store;
  EXPECT_EQ(store.SetProperty(u"[port]", u"Speed=0192"), ED_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(store.InQuiry(u"[port]"), ED_RESULT_NOT_FOUND);
  EXPECT_EQ(store.SetProperty(u"free", u"text"), ED_RESULT_OK);
}

}  // namespace
