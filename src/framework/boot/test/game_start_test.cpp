#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "framework/boot/GameStart.h"
#include "framework/boot/TaskProxy.h"
#include "framework/camera/CameraManager.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
#include "framework/net/C_WebRequest.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/TempPrefs.h"
#include "host/ScriptedShell.h"
#include "luabind/State.h"
#include "ui/Stage.h"

namespace fs = std::filesystem;
using vastmoor::GameStart;

namespace {

constexpr const char* kMain = R"lua(
seen = { INSTALL_VERSION = INSTALL_VERSION, RUN_ON_D = RUN_ON_D, E_INSTALL_VERSION = E_INSTALL_VERSION }
events = {}
cityCamera = CameraManager.getCameraObject(SceneType.CITY)
SDKInterface.Instance:RegSDKCallback(function(text) events[#events + 1] = text end)
)lua";

struct Boot : ::testing::Test {
  vastmoor::testing::TempPrefs prefs;
  std::shared_ptr<host::ScriptedShell> shell = std::make_shared<host::ScriptedShell>();
  fs::path sa = prefs.dir / "sa";
  std::unique_ptr<engine::Engine> engine;
  GameStart* boot = nullptr;

  void start(const std::string& gameInfo, const std::string& main = kMain) {
    fs::create_directories(sa / "src");
    std::ofstream(sa / "src" / "Main.lua") << main;
    engine::Application::reset();
    auto& app = engine::Application::instance();
    app.setDataPath(sa);
    app.setPersistentDataPath(prefs.dir / "p");
    shell->answers["needDecryptLua"] = "1";
    shell->answers["getGameInfo"] = gameInfo;
    host::setShell(shell);
    vastmoor::SDKInterface::Instance().ResetForTests();
    vastmoor::FileUtil::Instance().ResetForTests();
    vastmoor::LuaInterface::Instance().ResetForTests();
    vastmoor::TaskProxy::ResetForTests();
    vastmoor::C_WebRequest::ResetForTests();
    GameStart::ResetForTests();
    vastmoor::CameraManager::Instance().ResetForTests();
    engine = std::make_unique<engine::Engine>();
    boot = engine::GameObject::Create("GameStart")->AddComponent<GameStart>();
    for (int i = 0; i < 3; ++i) engine->step();
  }
  ~Boot() override {
    engine.reset();
    vastmoor::LuaInterface::Instance().ResetForTests();
    vastmoor::FileUtil::Instance().ResetForTests();
    vastmoor::SDKInterface::Instance().ResetForTests();
    vastmoor::TaskProxy::ResetForTests();
    vastmoor::C_WebRequest::ResetForTests();
    GameStart::ResetForTests();
    vastmoor::CameraManager::Instance().ResetForTests();
    host::setShell(nullptr);
    engine::Application::reset();
  }
  luabind::State& lua() { return *vastmoor::LuaInterface::Instance().state(); }
};

// Guards: install version 0 gives the two chunks' globals before Main, and the start settings;
// the scene cameras exist (all off) when Main runs.
TEST_F(Boot, StartGlobalsExistBeforeMain) {
  start(R"({"installVersion":0,"abOffset":0})");
  ASSERT_TRUE(GameStart::Started());
  EXPECT_EQ(lua().eval<int>("return seen.INSTALL_VERSION").value_or(-1), 0);
  EXPECT_EQ(lua().eval<bool>("return seen.RUN_ON_D").value_or(false), true);
  EXPECT_EQ(lua().eval<int>("return seen.E_INSTALL_VERSION").value_or(-1), 0);
  EXPECT_TRUE(
      lua()
          .eval<bool>("return cityCamera ~= nil and cityCamera.name == 'CityCamera' and not cityCamera.activeSelf")
          .value_or(false));
  EXPECT_EQ(engine::Application::instance().targetFrameRate(), 30);
  EXPECT_EQ(engine::Application::instance().sleepTimeout(), engine::Application::kNeverSleep);
  EXPECT_TRUE(boot->gameObject()->dontDestroyOnLoad());
  ASSERT_TRUE(vastmoor::C_WebRequest::Instance());
  EXPECT_TRUE(vastmoor::C_WebRequest::Instance()->gameObject()->dontDestroyOnLoad());
}

// Guards: the focus envelope reaches the scripts as the JSON writer renders it by default.
TEST_F(Boot, FocusReachesTheScriptsInTheEnvelope) {
  start(R"({"installVersion":"12","abOffset":0})");
  engine->applicationFocus(false);
  EXPECT_EQ(lua().eval<std::string>("return events[#events]").value_or(""),
            "{\n  \"event\": \"ApplicationFocus\",\n  \"params\": {\n    \"focus\": false\n  }\n}");
  EXPECT_EQ(lua().eval<int>("return seen.INSTALL_VERSION").value_or(-1), 12);
}

// Guards: host texts pass through unchanged (empty ones too); a non-number wheel text raises and
// leaves the wheel value alone.
TEST_F(Boot, HostEntriesPassTextsThrough) {
  start(R"({"installVersion":0,"abOffset":0})");
  auto* go = boot->gameObject();
  EXPECT_TRUE(go->sendMessage("OnSDKCallback", ""));
  EXPECT_TRUE(go->sendMessage("OnSDKCallback", "{not json"));
  EXPECT_EQ(lua().eval<std::string>("return events[1] .. '|' .. events[2]").value_or(""), "|{not json");
  ui::Stage::inst().wxWheelValue = 0;
  EXPECT_TRUE(go->sendMessage("SetWxWheelValue", " 2.5 "));
  EXPECT_FLOAT_EQ(ui::Stage::inst().wxWheelValue, 2.5f);
  for (const char* bad : {"", "abc", "2.5x", "--1"}) {
    EXPECT_THROW(boot->SetWxWheelValue(bad), std::invalid_argument) << bad;
  }
  EXPECT_FLOAT_EQ(ui::Stage::inst().wxWheelValue, 2.5f);
  EXPECT_THROW(boot->OnHostCall("{malformed"), std::runtime_error);
}

// Guards: a getGameInfo answer without the two integers ends the sequence before Main.
TEST_F(Boot, BadGameInfoStopsBeforeMain) {
  vastmoor::testing::LogCapture cap;
  start(R"({"installVersion":7})");
  EXPECT_TRUE(GameStart::StartFailed());
  EXPECT_FALSE(GameStart::Started());
  EXPECT_FALSE(lua().eval<bool>("return seen ~= nil").value_or(true));
  bool errorLine = false;
  for (auto& [t, l] : cap.lines) errorLine |= t == engine::LogType::Exception && l.find("abOffset") != std::string::npos;
  EXPECT_TRUE(errorLine);
}

// Guards: a Main that raises ends the sequence without error forwarding.
TEST_F(Boot, RaisingMainFailsTheStart) {
  vastmoor::testing::LogCapture cap;
  start(R"({"installVersion":0,"abOffset":0})", "function __G__TRACKBACK__() end error('no main')");
  EXPECT_TRUE(GameStart::StartFailed());
  EXPECT_FALSE(vastmoor::LuaInterface::Instance().hasTraceback());
}

}  // namespace
