#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "framework/assets/GameLoader.h"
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
#include "ui/UIObjectFactory.h"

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

// Guards: framework components were no component types from Lua ("unknown component type",
// "the class table is not a component type"), by name or class, for any of the lookups.
TEST_F(Boot, FrameworkComponentsAreFoundByTypeFromLua) {
  start(R"({"installVersion":0,"abOffset":0})", R"lua(
    events = {}
    SDKInterface.RegSDKCallback(function(text) events[#events + 1] = text end)
    local boot = Engine.GameObject.Find("GameStart")
    byName, byClass = boot:GetComponent("GameStart"), boot:GetComponent(GameStart)
  )lua");
  ASSERT_TRUE(GameStart::Started());
  struct Case {
    const char* code;
  } cases[] = {
      {"return byName ~= nil and byName == byClass"},
      {"byClass:OnSDKCallback('through the lookup'); return events[#events] == 'through the lookup'"},
      {"return #byName.gameObject:GetComponents(GameStart) == 1 and byName.gameObject:GetComponents('GameStart')[1] == byName"},
      {"return Engine.Object.FindObjectOfType(GameStart) == byName"},
      {"local p = TaskProxy.Instance; return p.gameObject:GetComponent('TaskProxy') == p and p.gameObject:GetComponent(TaskProxy) == p"},
      {"return TaskProxy.Instantiated and not TaskProxy.Destroyed"},
      {"local p = TaskProxy.Instance; p:Touch(); return p.Persistent == false and TaskProxy.Instance == p"},
      {R"(local holder, child = Engine.GameObject('holder'), Engine.GameObject('child')
          child.transform.parent = holder.transform
          local added = holder:AddComponent(TaskProxy)
          return added ~= TaskProxy.Instance and holder:GetComponentInChildren('TaskProxy') == added
             and child:GetComponentInParent(TaskProxy) == added and #holder:GetComponents('TaskProxy') == 1)"},
      {"local w = C_WebRequest.Instance; return w.gameObject:GetComponent('C_WebRequest') == w and #w.gameObject:GetComponents(C_WebRequest) == 1"},
      {"local w = C_WebRequest.Instance; return w.gameObject:GetComponentInChildren(C_WebRequest) == w"},
      {"dup = Engine.GameObject('dup'):AddComponent('C_WebRequest'); return dup ~= nil and dup ~= C_WebRequest.Instance"},
  };
  for (const auto& c : cases) EXPECT_TRUE(lua().eval<bool>(c.code).value_or(false)) << c.code;
  // The added copy of the web helper is a duplicate: it takes its object away, the chosen one stays.
  engine->step();
  EXPECT_EQ(engine::GameObject::Find("dup"), nullptr);
  EXPECT_FALSE(vastmoor::C_WebRequest::Destroyed());
  EXPECT_TRUE(lua().eval<bool>("return C_WebRequest.Instance.gameObject:GetComponent(C_WebRequest) ~= nil").value_or(false));
}

// A shell that tells the trace about each event it is asked before it answers.
struct TracingShell : host::ScriptedShell {
  std::function<void(const std::string&)> onEvent;
  std::string invokeSDK(const std::string& json) override {
    if (onEvent) onEvent(nlohmann::json::parse(json, nullptr, false).value("event", json));
    return host::ScriptedShell::invokeSDK(json);
  }
};

// The start as a trace of log lines and shell events, each with what the earlier steps left.
struct BootTrace : Boot {
  std::vector<std::string> trace;
  std::shared_ptr<TracingShell> tracing = std::make_shared<TracingShell>();

  std::string snapshot() {
    std::string globals = "-", env = "0";
    if (luabind::State* l = vastmoor::LuaInterface::Instance().state()) {
      lua_State* L = l->lua();
      lua_getglobal(L, "engine_version");
      env = lua_isstring(L, -1) ? "1" : "0";
      lua_pop(L, 1);
      lua_getglobal(L, "INSTALL_VERSION");
      lua_getglobal(L, "RUN_ON_D");
      lua_getglobal(L, "E_INSTALL_VERSION");
      if (!lua_isnil(L, -3))
        globals = std::to_string(lua_tointeger(L, -3)) + "/" + (lua_toboolean(L, -2) ? "true" : "false") + "/" +
                  std::to_string(lua_tointeger(L, -1));
      lua_pop(L, 3);
    }
    const auto& app = engine::Application::instance();
    auto web = vastmoor::C_WebRequest::_instance;
    return "env=" + env +
           " install=" + std::to_string(vastmoor::SDKInterface::Instance().GetInstallVersion()) +
           " paths=" + std::to_string(vastmoor::FileUtil::Instance().searchPathList().size()) + " globals=" + globals +
           " fps=" + std::to_string(app.targetFrameRate()) + " sleep=" + std::to_string(app.sleepTimeout()) +
           " kept=" + (boot && boot->gameObject()->dontDestroyOnLoad() ? "1" : "0") +
           " web=" + (web && web->gameObject()->dontDestroyOnLoad() ? "kept" : web ? "1" : "0") +
           " loader=" + (IsGameLoader(ui::UIObjectFactory::NewObject(ui::ObjectType::Loader)) ? "game" : "toolkit");
  }

  static bool IsGameLoader(const std::shared_ptr<ui::GObject>& o) {
    return dynamic_cast<vastmoor::GameLoader*>(o.get()) != nullptr;
  }

  void boot7() {
    ui::UIObjectFactory::Clear();
    tracing->onEvent = [this](const std::string& event) { trace.push_back("shell " + event + " | " + snapshot()); };
    shell = tracing;
    engine::Log::setSink([this](engine::LogType, std::string_view line) {
      std::string text(line);
      if (text.size() > 2 && text[0] == '[') text = text.substr(text.find(']') + 1);  // the time prefix
      trace.push_back(text + " | " + snapshot());
    });
    start(R"({"installVersion":7,"abOffset":0})", "print_debug('Main')");
    engine::Log::resetSink();
  }

  // The entries that begin with each of `steps`, in that order; "missing: ..." for one not found after the last.
  std::vector<std::string> pick(const std::vector<std::string>& steps) const {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (const auto& step : steps) {
      while (at < trace.size() && trace[at].rfind(step, 0) != 0) ++at;
      out.push_back(at < trace.size() ? trace[at] : "missing: " + step);
      if (at < trace.size()) ++at;
    }
    return out;
  }
};

// Guards: the start steps run in their order (SDKInterface.Init before FileUtil.Init, so the
// search folders carry the install version; the two chunks after both; frame settings before
// the manifest load), which no other test noticed when two of them were swapped.
TEST_F(BootTrace, StartStepsRunInOrder) {
  boot7();
  const std::vector<std::string> want = {
      "GameStart!!! | env=0 install=0 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "support gpu instancing = True | env=0 install=0 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "graphicsDeviceName = Vastmoor Headless | env=0 install=0 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "LuaInstance.Awake | env=0 install=0 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "shell getGameInfo | env=1 install=0 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "shell needDecryptLua | env=1 install=7 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "MainVersion=0 | env=1 install=7 paths=0 globals=- fps=-1 sleep=-2 kept=0 web=0",
      "Dump SearchPath----------------- | env=1 install=7 paths=",
      "file not exist, resName=AssetBundles | env=1 install=7 paths=",
  };
  std::vector<std::string> got = pick({"GameStart!!!", "support gpu", "graphicsDeviceName", "LuaInstance.Awake",
                                       "shell getGameInfo", "shell needDecryptLua", "MainVersion=",
                                       "Dump SearchPath-----------------", "file not exist, resName=AssetBundles"});
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].substr(0, want[i].size()), want[i]) << got[i];
  // The folders were built with the shell's install version; the chunks and frame settings came before the manifest.
  const auto& folders = vastmoor::FileUtil::Instance().searchPathList();
  ASSERT_FALSE(folders.empty());
  EXPECT_NE(folders.front().find("/new_version_7/"), std::string::npos) << folders.front();
  EXPECT_THAT(got.back(), ::testing::EndsWith("globals=7/true/0 fps=30 sleep=-1 kept=0 web=0 loader=toolkit"));
}

// Guards: the continuation installs GameLoader as the toolkit's loader, keeps the boot object,
// then the web helper, and requires Main last.
TEST_F(BootTrace, ContinuationStepsRunInOrder) {
  boot7();
  ASSERT_TRUE(GameStart::Started());
  const std::string settled = " globals=7/true/0 fps=30 sleep=-1";
  std::vector<std::string> got = pick({"manifestBundle == null", "ABManager.Instance.Init", "LUA: Main"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_THAT(got[0], ::testing::EndsWith(settled + " kept=0 web=0 loader=toolkit"));
  EXPECT_THAT(got[1], ::testing::EndsWith(settled + " kept=0 web=0 loader=toolkit"));
  EXPECT_THAT(got[2], ::testing::EndsWith(settled + " kept=1 web=kept loader=game"));
}

}  // namespace
