#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "framework/diag/PerformanceTest.h"
#include "framework/diag/SetWindowText.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "framework/test_support/LogCapture.h"
#include "luabind/Log.h"
#include "ui/Stage.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

struct DiagLua : LuaExportTest {
  DiagLua() {
    ui::Stage::reset();
    OpenDiagLuaApi(lua);
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
  }
  ~DiagLua() override {
    luabind::setErrorLogger(nullptr);
    SetWindowText::TitleWriter = nullptr;
    ui::Stage::reset();
  }
  std::vector<std::string> luaErrors;
};

// Guards against the panel's slots not reaching the scripts: added by class table, written and
// read back, with its constants.
TEST_F(DiagLua, PanelFromLua) {
  run(R"(
    panel = Engine.GameObject("fps"):AddComponent(FPSable)
  )");
  engine.step();
  run(R"(
    panel:SetValue(0, 7.5)
    panel:SetValue(9, 128)
    panel:UpdateFPS(24, 1 / 24)
  )");
  EXPECT_EQ(eval<std::string>("return panel:GetSlotText(9)"), "28");
  EXPECT_EQ(eval<std::string>("return panel:GetSlotText(0)"), "24.00");
  EXPECT_TRUE(eval<bool>("return panel:IsSlotWarning(0)"));
  EXPECT_EQ(eval<std::string>("return FPSable.DOT_OPT .. FPSable.ZERO_OPT"), ".0");
  EXPECT_THAT(errorOf("panel:SetValue('x', 1)"), HasSubstr("SetValue"));
}

// Guards against a raising score callback unwinding through the component: the error is logged
// with its text, the component goes, and the run goes on.
TEST_F(DiagLua, ScoreCallbackRaising) {
  LogCapture log;
  run(R"(
    host = Engine.GameObject("GameStart")
    test = host:AddComponent(PerformanceTest)
    test:TestScore("any.ab", "Any", 2, function(score)
      reported = score
      error("score handler broke")
    end)
  )");
  // The fixed model is not in this data: the test stays not ready until it arrives.
  engine.step();
  EXPECT_EQ(eval<int>("return test._maxCount"), 0);
  auto* t = engine::GameObject::Find("GameStart")->GetComponent<PerformanceTest>();
  ASSERT_NE(t, nullptr);
  t->drawBatch = [] {};
  run("test._maxCount = 2");
  for (int i = 0; i < 3; ++i) engine.step();
  EXPECT_TRUE(eval<bool>("return reported ~= nil"));
  EXPECT_THAT(::testing::PrintToString(luaErrors), HasSubstr("score handler broke"));
  EXPECT_EQ(engine::GameObject::Find("GameStart")->GetComponent<PerformanceTest>(), nullptr);
  EXPECT_EQ(log.count("Performance\u00a0test"), 1u);
  EXPECT_THAT(errorOf("return test._score"), ::testing::Not(::testing::IsEmpty()));
}

// Guards against the title keeper's fields not reaching the scripts.
TEST_F(DiagLua, TitleFieldsFromLua) {
  std::vector<std::string> titles;
  SetWindowText::TitleWriter = [&](const std::string& t) { titles.push_back(t); };
  run("keeper = Engine.GameObject('t'):AddComponent(SetWindowText)");
  engine.step();
  EXPECT_EQ(eval<int>("return keeper._w"), engine::Application::instance().screenWidth());
  EXPECT_EQ(eval<double>("return keeper.myWindowHandle"), 0);
  EXPECT_EQ(titles.size(), 1u);
}

}  // namespace
}  // namespace vastmoor::testing
