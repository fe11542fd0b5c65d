// The built module loaded by file name, with its exports resolved by name: the
// fixture of the integration tests.
#pragma once

#include <gtest/gtest.h>

#include "driver/exports.h"
#include "tools/ModuleLoader.h"

namespace test_support {

// Resolves an export by the name of the function it is declared as.
#define MOD_SIOM_EXPORT(name) module().function<decltype(::name)>(#name)

class LoadedModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loader_ = new ModuleLoader(MOD_SIOM_PATH); }
  static void TearDownTestSuite() {
    delete loader_;
    loader_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(loader_->loaded()) << loader_->error(); }

  static const ModuleLoader& module() { return *loader_; }

  // A driver created through the exports, released at the end of the test.
  CEdDriver* createDriver() {
    CEdDriver* driver = nullptr;
    EXPECT_EQ(MOD_SIOM_EXPORT(CreateDriver)(&driver), 0u);
    drivers_.push_back(driver);
    return driver;
  }
  void TearDown() override {
    for (CEdDriver* driver : drivers_) MOD_SIOM_EXPORT(ReleaseDriver)(driver);
  }

 private:
  static inline ModuleLoader* loader_ = nullptr;
  std::vector<CEdDriver*> drivers_;
};

}  // namespace test_support
