#pragma once
// A clean toolkit for each test: fresh stage and timers, no packages, no extensions.
#include <gtest/gtest.h>

#include "ui/Stage.h"
#include "ui/UIConfig.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"

namespace ui::test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    Stage::reset();
    UIPackage::RemoveAllPackages();
    UIObjectFactory::Clear();
    UIConfig::reset();
  }
};

}  // namespace ui::test
