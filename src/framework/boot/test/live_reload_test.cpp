// Guards live reload and the run report: a reload must reach everyone holding the module, carry
// state through __reload, and keep the old module (logging file and line) on a broken edit; the
// report must count the log's errors and say null when no leak check ran.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "framework/assets/ABManager.h"
#include "framework/boot/LiveReload.h"
#include "framework/boot/RunReport.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/TempPrefs.h"
#include "luabind/State.h"

namespace fs = std::filesystem;
using vastmoor::LiveReload;
using vastmoor::LuaInterface;

namespace {

constexpr const char* kCounter = R"lua(
local M = {count = 0}
function M.bump() M.count = M.count + 1 return "v1" end
return M
)lua";

struct Reload : ::testing::Test {
  engine::Engine engine;
  void SetUp() override {
    LuaInterface::Instance().ResetForTests();
    // The module as require leaves it, and a holder of it.
    auto& L = *LuaInterface::Instance().state();
    L.run(std::string("package.loaded['game.counter'] = (function() ") + kCounter + " end)()", "=setup");
    L.run("held = package.loaded['game.counter']; held.bump(); held.bump()", "=setup");
  }
  std::string eval(const std::string& code) {
    return LuaInterface::Instance().state()->eval<std::string>("return tostring(" + code + ")").value_or("?");
  }
};

TEST_F(Reload, NewFunctionsReachHoldersAndReloadCarriesState) {
  const char* v2 = R"lua(
local M = {count = 0}
function M.bump() M.count = M.count + 10 return "v2" end
function M.__reload(old) M.count = old.count end
return M
)lua";
  vastmoor::testing::LogCapture log;
  ASSERT_TRUE(LiveReload::Reload("game.counter", v2, "@game/counter.lua"));
  EXPECT_EQ(eval("held.bump()"), "v2");
  EXPECT_EQ(eval("held.count"), "12");
  EXPECT_EQ(eval("held == package.loaded['game.counter']"), "true");
  EXPECT_EQ(log.count("live reload: module 'game.counter' reloaded"), 1u);
}

TEST_F(Reload, BrokenEditsKeepTheOldModule) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"local M = {}\nfunction M.bump( return 1 end\nreturn M\n", "game/counter.lua:2: "},
      {"local M = {}\nerror('refused')\nreturn M\n", "game/counter.lua:2: refused"},
      {"local M = {}\nfunction M.__reload(old) error('no carry') end\nreturn M\n", "game/counter.lua:2: no carry"},
  };
  for (const auto& c : cases) {
    vastmoor::testing::LogCapture log;
    EXPECT_FALSE(LiveReload::Reload("game.counter", c.source, "@game/counter.lua")) << c.source;
    EXPECT_EQ(log.count(std::string("live reload: kept the old module 'game.counter': ") + c.error), 1u) << c.source;
    EXPECT_EQ(eval("held.bump()"), "v1");
  }
}

TEST_F(Reload, ModulesNotRequiredAreLeftAlone) {
  vastmoor::testing::LogCapture log;
  EXPECT_FALSE(LiveReload::Reload("game.other", "return {}", "@game/other.lua"));
  EXPECT_EQ(eval("package.loaded['game.other']"), "nil");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(Reload, AChangedFileIsReloadedOnce) {
  vastmoor::testing::TempPrefs temp;
  fs::path file = temp.dir / "counter.lua";
  // In the packaged (scrambled) form the client reads by default; scrambling is its own inverse.
  auto save = [&file](const std::string& text) {
    vastmoor::Bytes bytes(text.begin(), text.end());
    vastmoor::FileUtil::unscramble(bytes);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  save(kCounter);
  vastmoor::FileUtil::Instance().ResetForTests();
  vastmoor::FileUtil::_cachePath["game.counter"] = file.string();
  LiveReload watch(std::chrono::milliseconds(0));
  EXPECT_EQ(watch.CheckNow(), 0);  // first sight: the file as it was required
  save("local M = {count = 0}\nfunction M.bump() return 'edited' end\nreturn M\n");
  EXPECT_EQ(watch.CheckNow(), 1);
  EXPECT_EQ(eval("held.bump()"), "edited");
  EXPECT_EQ(watch.CheckNow(), 0);
  vastmoor::FileUtil::_cachePath.clear();
}

TEST(RunReportTest, CountsErrorsAndReportsNoLeakCheck) {
  engine::Engine engine;
  LuaInterface::Instance().ResetForTests();
  vastmoor::ABManager::Instance().ResetForTests();
  vastmoor::testing::LogCapture log;
  vastmoor::RunReport report;
  engine::Log::error("one");
  engine::Log::warning("not an error");
  engine::Log::exception("two", "");
  engine.step();  // listeners hear lines on the main thread
  auto j = report.Collect(7, 0.25);
  EXPECT_EQ(j["frames"], 7);
  EXPECT_EQ(j["gameSeconds"], 0.25);
  EXPECT_EQ(j["errors"], 2);
  EXPECT_TRUE(j["luaLeaks"].is_null());
  EXPECT_EQ(j["bundles"], nlohmann::ordered_json::array());
  EXPECT_EQ(j["assets"], nlohmann::ordered_json::array());
  EXPECT_GT(j["peakResidentKiB"].get<long>(), 0);
}

}  // namespace
