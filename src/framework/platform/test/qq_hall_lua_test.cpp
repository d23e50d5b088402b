// The hall as the scripts meet it: shell events through SDKInterface.InvokeSDK reach
// QQHallSDK in hall mode, and QQHallSDK is reachable by name. The hall port has nothing
// listening; its failing connection attempt runs on the io thread, hence Threaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/net/test/NetTestPeers.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/platform/HallMode.h"
#include "framework/platform/QQHallSDK.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "host/ScriptedShell.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace {

using ::testing::HasSubstr;
using namespace vastmoor;

struct FreshApp {
  FreshApp() { engine::Application::reset(); }
  ~FreshApp() { engine::Application::reset(); }
};

class HallLuaThreaded : public ::testing::Test, protected vastmoor::testing::LuaChunks {
 protected:
  HallLuaThreaded() : LuaChunks(lua) {
    SDKInterface::Instance().ResetForTests();
    base->answers["needDecryptLua"] = "1";
    startHall();
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    OpenLuaApi(lua);
  }
  ~HallLuaThreaded() override {
    luabind::setErrorLogger(nullptr);
    host::setShell(nullptr);
    mode.reset();
    SDKInterface::Instance().ResetForTests();
  }
  // A fresh application and hall mode, as at the client's start.
  void startHall() {
    mode.reset();
    engine::Application::reset();
    host::ShellSettings settings;
    settings.appId = 321;
    mode = std::make_unique<HallMode>(
        engine,
        std::vector<std::string>{"port=" + std::to_string(engine::nettest::freePort()), "id=LUA", "key=K", "pfkey=P"},
        base, settings);
    host::setShell(mode->shell());
  }
  std::string str(const std::string& expr) { return lua.eval<std::string>("return " + expr).value_or("<nil>"); }

  FreshApp app;
  engine::Engine engine;
  vastmoor::testing::LogCapture log;
  std::shared_ptr<host::ScriptedShell> base = std::make_shared<host::ScriptedShell>();
  std::unique_ptr<HallMode> mode;
  std::vector<std::string> luaErrors;
  luabind::State lua;
};

// Guards: script events in hall mode reaching the desktop shell instead of the hall, or the
// login answer not reaching the scripts' callback.
TEST_F(HallLuaThreaded, ShellEventsGoThroughTheHall) {
  run(R"(
    got = {}
    SDKInterface.RegSDKCallback(function(text)
      got[#got + 1] = text
      if text:find("initCallback") then SDKInterface.InvokeSDK('{"event":"sdkLogin","params":{}}') end
    end)
    SDKInterface.InvokeSDK('{"event":"sdkInit","params":{}}')
    device = SDKInterface.InvokeSDK('{"event":"getDeviceInfo","params":{}}')
    decrypt = SDKInterface.InvokeSDK('{"event":"needDecryptLua","params":{}}')
  )");
  EXPECT_EQ(str("got[1]"), R"({"event":"initCallback","params":"sucess"})");
  EXPECT_THAT(str("got[2]"), HasSubstr(R"("params":{"appId":321,"openId":"LUA",)"));
  EXPECT_EQ(str("device"), R"({"os":"win","osVersion":"1","deviceModel":"PC","bindPhone":0,"gameId":"1000"})");
  EXPECT_EQ(str("decrypt"), "1");
  ASSERT_EQ(base->calls.size(), 1u);  // only needDecryptLua reached the desktop shell
  EXPECT_EQ(lua.eval<int>("return QQHallSDK.Instance.appId"), 321);
  EXPECT_EQ(str("QQHallSDK.Instance.openId"), "LUA");
  EXPECT_EQ(lua.eval<int>("return QQHallSDK.Instance.pkgDistributeId"), 1);
}

// Guards: a malformed event or a raising callback unwinding through the client.
TEST_F(HallLuaThreaded, BadEventsAndRaisingCallbacks) {
  EXPECT_THAT(errorOf("SDKInterface.InvokeSDK('not json')"), HasSubstr("not a JSON object"));
  EXPECT_THAT(errorOf(R"(QQHallSDK.GameToQQHall('{"event":"reportData","params":{"data":{"package_id":1}}}'))"),
              HasSubstr("package_id"));
  run(R"(
    SDKInterface.RegSDKCallback(function(text) error("callback failed on " .. text) end)
    answer = QQHallSDK.Instance:GameToQQHall('{"event":"checkUserInfo","params":{}}')
  )");
  EXPECT_EQ(str("answer"), "");
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("callback failed on"));
  EXPECT_THAT(luaErrors[0], HasSubstr("stack traceback"));
}

// Guards: the quit question not reaching the scripts, or exitGame from the scripts not quitting.
TEST_F(HallLuaThreaded, ScriptsAnswerTheQuitQuestion) {
  struct Case {
    const char* name;
    bool answerAtOnce;  // the scripts send exitGame from inside the question, or later
  };
  for (const Case c : {Case{"later", false}, Case{"at once", true}}) {
    SCOPED_TRACE(c.name);
    startHall();
    lua.setGlobal("AT_ONCE", c.answerAtOnce);
    run(R"(
      asked = 0
      SDKInterface.RegSDKCallback(function(text)
        if text:find("exiteGameWin") then
          asked = asked + 1
          if AT_ONCE and not QQHallSDK.Instance.isForceExit then
            SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
          end
        end
      end)
    )");
    // The window's close button.
    bool quits = engine::Application::instance().quit();
    EXPECT_EQ(quits, c.answerAtOnce);
    EXPECT_EQ(lua.eval<int>("return asked"), 1);
    if (!c.answerAtOnce) {
      EXPECT_FALSE(engine::Application::instance().quitRequested());
      run(R"(SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}'))");
      EXPECT_EQ(lua.eval<int>("return asked"), 2);
    }
    EXPECT_EQ(lua.eval<bool>("return QQHallSDK.Instance.isForceExit"), true);
    EXPECT_TRUE(engine::Application::instance().quitRequested());
  }
}

}  // namespace
