#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "framework/boot/GameStart.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/TempPrefs.h"
#include "host/ScriptedShell.h"
#include "luabind/State.h"
#include "ui/Stage.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vastmoor::LuaInterface;

namespace {

// A client with plain Lua sources in a temporary streaming-assets folder.
struct LuaHost : ::testing::Test {
  vastmoor::testing::TempPrefs prefs;
  std::shared_ptr<host::ScriptedShell> shell = std::make_shared<host::ScriptedShell>();
  fs::path sa = prefs.dir / "sa";
  LuaInterface& lua = LuaInterface::Instance();

  LuaHost() {
    fs::create_directories(sa / "src");
    engine::Application::reset();
    auto& app = engine::Application::instance();
    app.setPlatform(engine::RuntimePlatform::LinuxPlayer);
    app.setDataPath(sa);
    app.setPersistentDataPath(prefs.dir / "p");
    shell->answers["needDecryptLua"] = "1";
    shell->answers["getGameInfo"] = R"({"installVersion":0,"abOffset":0})";
    host::setShell(shell);
    vastmoor::SDKInterface::Instance().ResetForTests();
    vastmoor::FileUtil::Instance().ResetForTests();
    lua.ResetForTests();
    vastmoor::GameDebug::SetClock([] {
      std::tm t{};
      t.tm_hour = 9;
      t.tm_min = 5;
      t.tm_sec = 3;
      return t;
    });
    lua.Init();
    vastmoor::FileUtil::Instance().Init();
  }
  ~LuaHost() override {
    vastmoor::GameDebug::SetClock(nullptr);
    lua.ResetForTests();
    vastmoor::FileUtil::Instance().ResetForTests();
    vastmoor::SDKInterface::Instance().ResetForTests();
    host::setShell(nullptr);
    engine::Application::reset();
  }
  void source(const std::string& rel, const std::string& text) {
    fs::create_directories((sa / "src" / rel).parent_path());
    std::ofstream(sa / "src" / rel) << text;
  }
  std::string errorOf(const std::string& chunk) {
    try {
      lua.DoString(chunk, true);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

// Guards: print_debug's exact line (tabs, nil, no leading zeros) and print_warn's bare prefix at warning level.
TEST_F(LuaHost, PrintFunctionsWriteTheExactLine) {
  vastmoor::testing::LogCapture cap;
  lua.DoString("print_debug('a', 1, nil) print_warn()", true);
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_EQ(cap.lines[0], std::make_pair(engine::LogType::Log, std::string("[9:5:3]LUA: a\t1\tnil")));
  EXPECT_EQ(cap.lines[1], std::make_pair(engine::LogType::Warning, std::string("[9:5:3]LUA: ")));
  // Not subject to the GameDebug switch.
  vastmoor::GameDebug::DEBUG = false;
  lua.DoString("print_debug('still')", true);
  vastmoor::GameDebug::DEBUG = true;
  EXPECT_EQ(cap.lines.back().second, "[9:5:3]LUA: still");
}

// Guards: a value whose tostring raises makes print_debug raise that error, and the state stays usable.
TEST_F(LuaHost, PrintRaisesWhatTostringRaises) {
  vastmoor::testing::LogCapture cap;
  EXPECT_THAT(errorOf("print_debug(setmetatable({}, {__tostring = function() error('boom') end}))"),
              HasSubstr("boom"));
  EXPECT_THAT(errorOf("tostring = nil print_debug(1)"), HasSubstr("can not get tostring in print:"));
  lua.DoString("tostring = function(v) return 'x' end", true);
  EXPECT_TRUE(cap.lines.empty());
}

// Guards: chunks run in the globals or in the script environment, whose writes stay in it.
TEST_F(LuaHost, ScriptEnvironmentKeepsItsWrites) {
  lua.DoString("shared = 1", true);
  lua.DoString("local_only = shared + 1", false);
  auto* state = lua.state();
  EXPECT_EQ(state->getGlobal<int>("shared").value_or(0), 1);
  EXPECT_FALSE(state->getGlobal<int>("local_only").has_value());
  EXPECT_THAT(errorOf("syntax error here"), HasSubstr("chunk"));
}

// Guards: modules come through the search folders; a missing one fails after all loaders;
// a scrambled-with-another-key source says it could not be read as Lua and names the module.
TEST_F(LuaHost, ModulesLoadThroughTheSearchFolders) {
  source("a/b.lua", "return { v = 7 }");
  lua.DoString("assert(require('a.b').v == 7)", true);
  EXPECT_THAT(errorOf("require 'no.such'"), HasSubstr("module 'no.such' not found"));
  source("bad.lua", std::string("\x13\x05\x1e\x7f\x02garbage", 11));
  std::string err = errorOf("require 'bad'");
  EXPECT_THAT(err, HasSubstr("could not be read as Lua"));
  EXPECT_THAT(err, HasSubstr("bad"));
  // The built-in helper module needs no file.
  lua.DoString("assert(require('RAZuzuVuzuvor').name == 'RAZuzuVuzuvor')", true);
}

// Guards (safety): a stray Main.lua in the working folder running as the game's Main, and a
// not-found list naming ./?.lua, system folders or native libraries instead of the search folders.
TEST_F(LuaHost, MainComesOnlyFromTheSearchFolders) {
  fs::path cwd = fs::current_path();
  fs::create_directories(prefs.dir / "work");
  std::ofstream(prefs.dir / "work" / "Main.lua") << "stray_ran = true";
  fs::current_path(prefs.dir / "work");
  std::string err;
  try {
    lua.StartMain();
  } catch (const std::exception& e) {
    err = e.what();
  }
  fs::current_path(cwd);
  EXPECT_FALSE(lua.state()->getGlobal<bool>("stray_ran").has_value());
  EXPECT_THAT(err, HasSubstr("module 'Main' not found"));
  for (const auto& folder : vastmoor::FileUtil::Instance().searchPathList())
    EXPECT_THAT(err, HasSubstr("no file '" + folder + "Main.lua'"));
  for (const char* outside : {"./?", ".so", "/usr/", "package.path"}) EXPECT_THAT(err, ::testing::Not(HasSubstr(outside)));
  EXPECT_EQ(lua.state()->eval<std::string>("return type(package.loadlib) .. #package.searchers").value_or(""), "nil2");
}

// Guards: a plain source read as scrambled failing without naming the shell setting that says
// sources are plain; a source scrambled with another key is not told to change that setting.
TEST_F(LuaHost, PlainSourceReadAsScrambledNamesTheSetting) {
  shell->answers["needDecryptLua"] = "0";
  vastmoor::FileUtil::Instance().ResetForTests();
  vastmoor::FileUtil::Instance().Init();
  ASSERT_TRUE(vastmoor::FileUtil::Instance().androidDecryptLua());
  source("plain.lua", "return { v = 7 } -- a plain source");
  std::string err = errorOf("require 'plain'");
  EXPECT_THAT(err, HasSubstr("module 'plain' (" + (sa / "src" / "plain.lua").string() + ")"));
  EXPECT_THAT(err, HasSubstr("plain sources need the shell setting \"needDecryptLua\": \"1\""));
  source("other.lua", std::string("\x13\x05\x1e\x7f\x02garbage", 11));
  err = errorOf("require 'other'");
  EXPECT_THAT(err, HasSubstr("could not be read as Lua"));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("plain source")));
}

// Guards: warnings are not forwarded; errors and exceptions are, once each, as condition, newline, stack.
TEST_F(LuaHost, ErrorsReachTheTracebackHandlerOnce) {
  source("Main.lua", "got = {} function __G__TRACKBACK__(m) got[#got + 1] = m end");
  lua.StartMain();
  ASSERT_TRUE(lua.hasTraceback());
  engine::Log::warning("w");
  engine::Log::info("i");
  engine::Log::error("e1");
  engine::Log::exception("x1", "at here");
  engine::Log::assertion("a1");
  auto* state = lua.state();
  EXPECT_EQ(state->eval<int>("return #got").value_or(-1), 3);
  EXPECT_EQ(state->eval<std::string>("return got[1]").value_or(""), "e1\n");
  EXPECT_EQ(state->eval<std::string>("return got[2]").value_or(""), "x1\nat here");
  // A Lua error inside the handler is logged, comes back to it, and nothing recurses without end.
  lua.DoString("function __G__TRACKBACK__(m) n = (n or 0) + 1 error('again') end", true);
  lua.ResetForTests();
}

// Guards: without __G__TRACKBACK__ nothing is forwarded and nothing breaks; a raising Main raises out.
TEST_F(LuaHost, MainWithoutHandlerAndRaisingMain) {
  source("Main.lua", "started = true");
  lua.StartMain();
  EXPECT_FALSE(lua.hasTraceback());
  engine::Log::error("nobody listens");
  lua.ResetForTests();
  lua.Init();
  source("Main.lua", "error('main failed')");
  vastmoor::FileUtil::Instance().ClearCachePath();
  EXPECT_THROW(lua.StartMain(), std::exception);
  EXPECT_FALSE(lua.hasTraceback());
}

// Guards: the upkeep tick waits more than one second of game time between runs, none in the first second.
TEST_F(LuaHost, MaintenanceTickRunsAboutOncePerSecond) {
  engine::Engine engine;  // 30 frames per second of game time
  std::vector<int> tickFrames;
  for (int f = 1; f <= 70; ++f) {
    engine.step();
    float before = lua.lastTickTime();
    lua.Update();
    if (lua.lastTickTime() != before) tickFrames.push_back(f);
  }
  EXPECT_EQ(tickFrames, (std::vector<int>{31, 62}));
}

// Guards: the leak check logs its start and writes a report naming a leaked global table.
TEST_F(LuaHost, LeakCheckReportGoesToMemoryReport) {
  vastmoor::testing::LogCapture cap;
  lua.MemoryLeakReport();  // before a check: nothing
  lua.StartMemoryCheck();
  ASSERT_FALSE(cap.lines.empty());
  EXPECT_THAT(cap.lines.back().second, ::testing::StartsWith("Start, PotentialLeakCount:"));
  lua.DoString("leaky_cache = { items = {} } for i = 1, 10 do leaky_cache.items[i] = {} end", true);
  fs::path cwd = fs::current_path();
  fs::current_path(prefs.dir);
  lua.MemoryLeakReport();
  fs::current_path(cwd);
  std::ifstream in(prefs.dir / "memoryreport.txt");
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(report, HasSubstr("leaky_cache"));
}

}  // namespace

namespace {

// The watchdog's alarm comes from a thread of its own.
struct LuaHostThreaded : LuaHost {
  ~LuaHostThreaded() override { lua.SetWatchdog(0); }
};

// Guards: an endless per-frame timer or framework callback (here in a coroutine) hanging a limited
// run. The watchdog ends each looping call with "script ran too long"; later frames and calls run.
TEST_F(LuaHostThreaded, WatchdogEndsEndlessCalls) {
  engine::Engine engine;
  lua.SetWatchdog(0.3);
  source("Main.lua", R"(
    calls = 0
    Engine.GameObject.New("Looper"):AddComponent("LuaTimer"):SetTimerCallback(function()
      calls = calls + 1
      if calls == 2 then while true do end end
    end)
    SDKInterface.RegSDKCallback(function(text)
      if text == "spin" then coroutine.wrap(function() while true do end end)() end
      last = text
    end))");
  vastmoor::testing::LogCapture cap;
  lua.StartMain();
  for (int f = 0; f < 5; ++f) engine.step();
  vastmoor::SDKInterface::Instance().OnSDKCallback("spin");
  vastmoor::SDKInterface::Instance().OnSDKCallback("after");
  auto* state = lua.state();
  EXPECT_GE(state->getGlobal<int>("calls").value_or(0), 3);
  EXPECT_EQ(state->getGlobal<std::string>("last").value_or(""), "after");
  EXPECT_EQ(cap.count("script ran too long"), 2u);
  EXPECT_DOUBLE_EQ(LuaInterface::WatchdogSeconds, 0.3);
}

}  // namespace
