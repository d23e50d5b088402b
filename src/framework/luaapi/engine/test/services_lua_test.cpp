/*
 * Lua chunks change and read the engine's services, and C++ checks the outcome through Lua
 * expressions, through globals the chunks leave behind, or by asking the engine directly. The
 * fixture supplies the engine, the Lua state and the run and eval helpers. Order matters inside a
 * test: frames are stepped around a scale change, and a script runs before its globals are read.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "framework/test_support/TempPrefs.h"
#include "ui/Stage.h"

namespace vastmoor::testing {
namespace {

using ServicesLua = LuaExportTest;

// Guards against Lua reading a stale or unscaled clock.
TEST_F(ServicesLua, TimeFollowsTheEngineFrames) {
  engine.step();
  // Set after the first frame, so time adds one full frame and two halved ones: 1/30 + 2 * 0.5/30
  // = 2/30. The unscaled delta stays 1/30.
  run("Engine.Time.timeScale = 0.5");
  engine.step();
  engine.step();
  struct Case {
    const char* code;
    double want;
  } cases[] = {
      {"return Engine.Time.frameCount", 3},
      {"return Engine.Time.deltaTime", 0.5 / 30},
      {"return Engine.Time.unscaledDeltaTime", 1.0 / 30},
      {"return Engine.Time.time", 2.0 / 30},
      {"return Engine.Time.timeScale", 0.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(eval<double>(c.code), c.want, 1e-6) << c.code;
  run("Engine.Time.timeScale = -1");  // refused: the old scale stays
  EXPECT_NEAR(eval<double>("return Engine.Time.timeScale"), 0.5, 1e-6);
}

// Guards against enumerations that are not plain integers, or parameters refusing integers.
TEST_F(ServicesLua, EnumsAreIntegersAndParametersTakeIntegers) {
  engine::Application::instance().setPlatform(engine::RuntimePlatform::Android);
  EXPECT_EQ(eval<bool>("return Engine.Application.platform == Engine.RuntimePlatform.Android"), true);
  EXPECT_EQ(eval<int>("return Engine.RuntimePlatform.Android"), 11);
  EXPECT_EQ(eval<int>("return Engine.SleepTimeout.NeverSleep"), -1);
  // One call passes a plain 0 for the space, the other the enumeration value. Each moves the new,
  // unrotated object by 1, so x ends at 2; a refused integer would raise.
  run(R"(
    local go = Engine.GameObject("e")
    go.transform:Translate(Engine.Vector3(1, 0, 0), 0)
    go.transform:Translate(1, 0, 0, Engine.Space.World)
    x = go.transform.position.x
  )");
  EXPECT_NEAR(lua.getGlobal<double>("x").value_or(0), 2.0, 1e-6);
}

// Guards against application, screen and preference calls not reaching the engine's services.
TEST_F(ServicesLua, ApplicationScreenAndPreferences) {
  TempPrefs prefs;
  // SetResolution below also resizes the shared stage, so its size is kept here and put back after
  // the check.
  const float stageWidth = ui::Stage::inst().width(), stageHeight = ui::Stage::inst().height();
  // "none" is not written here, so its fallback 3 must come back, while a fallback "x" for "name"
  // would show a lost write.
  run(R"(
    Engine.PlayerPrefs.SetInt("level", 7)
    Engine.PlayerPrefs.SetString("name", "mo")
    level = Engine.PlayerPrefs.GetInt("level")
    missing = Engine.PlayerPrefs.GetInt("none", 3)
    name = Engine.PlayerPrefs.GetString("name", "x")
    saved = Engine.PlayerPrefs.Save()
    Engine.Screen.SetResolution(800, 600)
    w, h = Engine.Screen.width, Engine.Screen.height
    Engine.Application.targetFrameRate = 60
  )");
  EXPECT_EQ(lua.getGlobal<int>("level"), 7);
  EXPECT_EQ(lua.getGlobal<int>("missing"), 3);
  EXPECT_EQ(lua.getGlobal<std::string>("name"), "mo");
  EXPECT_EQ(lua.getGlobal<bool>("saved"), true);
  // Read from C++ to show that the script wrote to the engine's own store.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("level"), 7);
  EXPECT_EQ(lua.getGlobal<int>("w"), 800);
  EXPECT_EQ(lua.getGlobal<int>("h"), 600);
  // The UI stage maps touches by the screen height, so it must follow the new size.
  EXPECT_EQ(ui::Stage::inst().height(), 600.0f);
  ui::Stage::inst().SetSize(stageWidth, stageHeight);
  EXPECT_EQ(engine.targetFrameRate(), 60);
  // A missing resource gives nil to the script instead of raising.
  EXPECT_EQ(eval<bool>("return Engine.Resources.Load('no such text') == nil"), true);
  EXPECT_EQ(eval<bool>("return Engine.SceneManager.GetActiveScene():IsValid()"), true);

  // Checked before Quit so that the later true can only come from the script's call.
  EXPECT_FALSE(engine.quitRequested());
  run("Engine.Application.Quit()");
  EXPECT_TRUE(engine.quitRequested());
  EXPECT_TRUE(engine::Application::instance().quitRequested());
}

}  // namespace
}  // namespace vastmoor::testing
