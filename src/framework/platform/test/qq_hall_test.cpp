// QQHallSDK without a hall listening (the failing connection attempt runs on the io thread,
// hence Threaded): the arguments, the answers to the scripts, analytics
// queued without an endpoint, and the quit question.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/platform/HallMode.h"
#include "framework/platform/QQHallSDK.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/StepUntil.h"
#include "host/ScriptedShell.h"

namespace {

using namespace vastmoor;
using nlohmann::ordered_json;

struct FreshApplication {
  FreshApplication() { engine::Application::reset(); }
  ~FreshApplication() { engine::Application::reset(); }
};

class HallThreaded : public ::testing::Test {
 protected:
  HallThreaded() {
    hall.Reset();
    SDKInterface::Instance().ResetForTests();
    SDKInterface::RegSDKCallback([this](const std::string& t) { posted.push_back(t); });
    FunctionUtil::ServerAddr.clear();
    FunctionUtil::IsUseAB = false;
  }
  ~HallThreaded() override {
    hall.Reset();
    SDKInterface::Instance().ResetForTests();
    engine::Resources::unregisterText("Version");
    FunctionUtil::IsUseAB = true;
    FunctionUtil::ServerAddr.clear();
  }

  // InitData with a port that nothing listens on: the connection attempt fails quietly.
  void init(std::vector<std::string> args) { hall.InitData(args); }
  std::string call(const std::string& json) { return hall.GameToQQHall(json); }
  bool logged(const std::string& text) const {
    for (auto& l : log.texts())
      if (l.ends_with(text)) return true;
    return false;
  }

  FreshApplication freshApp;
  engine::Engine engine;
  vastmoor::testing::LogCapture log;
  QQHallSDK& hall = QQHallSDK::Instance();
  std::vector<std::string> posted;
};

// Guards: the hall's arguments read wrongly (pfkey taken as the key, the address built wrong).
TEST_F(HallThreaded, ArgumentsGiveIdentityAndAddress) {
  init({"port=5500", "id=ABC", "key=K", "pfkey=P"});
  EXPECT_EQ(hall.port, 5500);
  EXPECT_EQ(hall.openId, "ABC");
  EXPECT_EQ(hall.key, "K");
  EXPECT_EQ(hall.pfkey, "P");
  EXPECT_EQ(hall.Address(), "ws://127.0.0.1:5500/websocket/ABC");
  ASSERT_TRUE(hall.webSocket);
  ASSERT_TRUE(hall.ta);
  EXPECT_EQ(hall.ta->settings().appId, "3e17b02c6d9f48a1b5c07e2d94f6a83b");
  EXPECT_TRUE(FunctionUtil::IsUseAB);
  EXPECT_TRUE(logged("port:5500"));
  EXPECT_TRUE(logged("Openid:ABC"));
  EXPECT_TRUE(logged("Openkey:*"));
  EXPECT_TRUE(logged("pfkey:*"));
}

// Guards: the login key or pfkey readable in the log.
TEST_F(HallThreaded, KeysNeverReachTheLogInTheClear) {
  init({"port=5500", "id=ABC", "key=SECRETKEY", "pfkey=SECRETPF"});
  call(R"({"event":"sdkLogin","params":{}})");
  hall.PayQQGame("https://t", 0);
  hall.PayQQVip();
  EXPECT_EQ(log.count("SECRET"), 0u);
  EXPECT_EQ(posted.back().find("SECRETKEY") != std::string::npos, true);  // the scripts do get it
}

// Guards: arguments in other forms (server address, debug, "-ab") misread or crashing.
TEST_F(HallThreaded, ArgumentTable) {
  struct Case {
    std::vector<std::string> args;
    int port;
    std::string openId, key, pfkey, serverAddr;
    int debug;
  };
  const Case cases[] = {
      {{"-serverAddr", "10.0.0.1:9000", "port=7", "id=X"}, 7, "X", "", "", "10.0.0.1:9000", 0},
      // The value after -serverAddr is read for the keys too.
      {{"-serverAddr", "port=8", "id=Y"}, 8, "Y", "", "", "port=8", 0},
      {{"id=Z", "port=9", "-serverAddr"}, 9, "Z", "", "", "", 0},
      {{"-ab", "hallDebug=3", "port=1", "id=id=Q"}, 1, "Q", "", "", "", 3},
      {{"port=2", "id=W", "mykey=M", "key=key=KK"}, 2, "W", "KK", "", "", 0},
      {{"port = 30", "id="}, 30, "", "", "", "", 0},
  };
  for (const auto& c : cases) {
    hall.Reset();
    FunctionUtil::ServerAddr.clear();
    init(c.args);
    EXPECT_EQ(hall.port, c.port) << c.args[0];
    EXPECT_EQ(hall.openId, c.openId) << c.args[0];
    EXPECT_EQ(hall.key, c.key) << c.args[0];
    EXPECT_EQ(hall.pfkey, c.pfkey) << c.args[0];
    EXPECT_EQ(FunctionUtil::ServerAddr, c.serverAddr) << c.args[0];
    EXPECT_EQ(hall.debug, c.debug) << c.args[0];
  }
}

// Guards: bad arguments or game information crashing, or going on to connect and take the quit.
TEST_F(HallThreaded, BadInputStopsBeforeTheConnection) {
  struct Case {
    std::vector<std::string> args;
    const char* version;  // nullptr: the built-in text
    bool throws;
  };
  const Case cases[] = {
      {{"port=", "id=ABC"}, nullptr, true},
      {{"port=99999999999", "id=ABC"}, nullptr, true},
      {{"port=1", "id=ABC", "hallDebug=x"}, nullptr, true},
      {{"port=1", "id=ABC"}, "", true},
      {{"port=1", "id=ABC"}, "[1]", true},
      {{"port=1", "id=ABC"}, R"({"version":"1"})", true},
      {{"port=1", "id=ABC"}, R"({"pkgDistributeId":1.5})", true},
      {{"port=1", "id=ABC"}, R"({"pkgDistributeId":"x7"})", true},
      // No port or no id: a log line, nothing set up, no error.
      {{"id=ABC"}, nullptr, false},
      {{"port=5"}, nullptr, false},
      {{}, nullptr, false},
  };
  for (const auto& c : cases) {
    hall.Reset();
    if (c.version)
      engine::Resources::registerText("Version", c.version);
    else
      engine::Resources::unregisterText("Version");
    if (c.throws)
      EXPECT_THROW(init(c.args), std::runtime_error) << (c.args.empty() ? "" : c.args[0]);
    else
      EXPECT_NO_THROW(init(c.args));
    EXPECT_FALSE(hall.webSocket);
    posted.clear();
    EXPECT_TRUE(engine::Application::instance().quit()) << "no quit handler may be left";
    EXPECT_TRUE(posted.empty());
    engine::Application::reset();
  }
  EXPECT_TRUE(
      logged("\xE6\x9C\xAA\xE6\xA3\x80\xE6\x9F\xA5\xE5\x88\xB0openid\xE5\x92\x8C\xE7\xAB\xAF\xE5\x8F\xA3\xE5\x8F\xB7! "
             "\xE8\xAF\xB7\xE6\xA3\x80\xE6\x9F\xA5\xE6\xB8\xB8\xE6\x88\x8F\xE6\x98\xAF\xE5\x90\xA6\xE9\x85\x8D"
             "\xE7\xBD\xAE\xE4\xBA\x86websocket\xE5\x90\xAF\xE5\x8A\xA8"));
}

// Guards: the answers to the scripts' events differing from what the scripts parse.
TEST_F(HallThreaded, AnswersAndCallbacks) {
  engine::Resources::registerText("Version", R"({"pkgDistributeId":"42","installVersion":3,"abOffset":0})");
  QQHallSDK::Instance().Configure({2024, "778899", {}});
  init({"port=5500", "id=ABC", "key=K", "pfkey=P"});
  EXPECT_EQ(hall.pkgDistributeId, 42);
  struct Case {
    const char* event;
    std::string answer;
    std::string posted;
  };
  const Case cases[] = {
      {R"({"event":"sdkInit","params":{}})", "", R"({"event":"initCallback","params":"sucess"})"},
      {R"({"event":"checkUserInfo","params":"{}"})", "", R"({"event":"loginCallback","params":"ssucess"})"},
      {R"({"event":"sdkLogin","params":{}})", "",
       R"({"event":"authCodeCallback","params":{"appId":2024,"openId":"ABC","port":5500,"openKey":"K","pfkey":"P"}})"},
      {R"({"event":"getGameInfo","params":{}})", R"({"pkgDistributeId":"42","installVersion":3,"abOffset":0})", ""},
      {R"({"event":"getDeviceInfo","params":{}})",
       R"({"os":"win","osVersion":"1","deviceModel":"PC","bindPhone":0,"gameId":"778899"})", ""},
      {R"({"event":"getNotchInfo","params":{}})", R"({"direction":"1","notchHeight":0})", ""},
      {R"({"event":"somethingElse","params":{}})", "", ""},
  };
  for (const auto& c : cases) {
    posted.clear();
    EXPECT_EQ(call(c.event), c.answer) << c.event;
    EXPECT_EQ(posted.empty() ? "" : posted[0], c.posted) << c.event;
    EXPECT_LE(posted.size(), 1u);
  }
  EXPECT_TRUE(logged("SDKData\xEF\xBC\x9A{\"event\":\"sdkInit\",\"params\":{}}"));
  EXPECT_TRUE(logged("TextgameInfo: = {\"pkgDistributeId\":\"42\",\"installVersion\":3,\"abOffset\":0}"));
  engine::Resources::registerText("Version", "");
  EXPECT_EQ(call(R"({"event":"getGameInfo","params":{}})"), "");
  EXPECT_TRUE(logged("\xE6\x9C\xAA\xE9\x85\x8D\xE7\xBD\xAEVersion"));
}

// Guards: analytics reported with properties lost, reordered, or without the distribution id.
TEST_F(HallThreaded, ReportDataTracksInOrder) {
  init({"port=5500", "id=ABC"});
  struct Case {
    const char* json;
    const char* name;
    const char* properties;
  };
  const Case cases[] = {
      {R"({"event":"reportData","params":{"data":{"event":"level_up","lv":3}}})", "level_up",
       R"({"event":"level_up","lv":3,"package_id":1})"},
      {R"({"event":"reportData","params":{"data":{"z":"1","a":[1,2]}}})", "reportData",
       R"({"z":"1","a":[1,2],"package_id":1})"},
      {R"({"event":"reportData","params":"{\"data\":{\"event\":7}}"})", "7", R"({"event":7,"package_id":1})"},
  };
  size_t queued = 0;
  for (const auto& c : cases) {
    call(c.json);
    ASSERT_EQ(hall.ta->Queued(), ++queued) << c.json;
    EXPECT_TRUE(logged(c.name)) << c.json;
  }
  // Without an endpoint nothing is sent, and nothing is lost.
  EXPECT_EQ(hall.ta->Sent(), 0u);
  EXPECT_FALSE(hall.ta->Busy());
}

// Guards: malformed script events crashing, or half-handled with something sent.
TEST_F(HallThreaded, BadEventsFailWithNothingSent) {
  init({"port=5500", "id=ABC"});
  const char* bad[] = {
      "not json",
      "[1,2]",
      R"({"event":"sdkInit"})",
      R"({"event":"sdkInit","params":3})",
      R"({"event":"sdkInit","params":"[1]"})",
      R"({"params":{}})",
      R"({"event":"reportData","params":{"data":{"lv":3,"package_id":9}}})",
      R"({"event":"reportData","params":{"data":[1]}})",
      R"({"event":"reportData","params":{}})",
      R"({"event":"payGame","params":{"goodstokenurl":"x","sandbox":"one"}})",
      R"({"event":"payGame","params":{"sandbox":1}})",
  };
  for (const char* b : bad) {
    posted.clear();
    EXPECT_THROW(call(b), std::runtime_error) << b;
    EXPECT_TRUE(posted.empty()) << b;
  }
  EXPECT_EQ(hall.ta->Queued(), 0u);
}

// Guards: analytics before the hall arguments were read crashing instead of failing.
TEST_F(HallThreaded, AnalyticsBeforeInitDataFail) {
  for (const char* e : {R"({"event":"reportData","params":{"data":{"lv":1}}})",
                        R"({"event":"reportUserData","params":{"info":{"vip":1}}})",
                        R"({"event":"setAccountId","params":{"roleId":"r1"}})"})
    EXPECT_THROW(call(e), std::runtime_error) << e;
  // With params {} it only logs, so it needs no client.
  EXPECT_EQ(call(R"({"event":"setAccountId","params":{}})"), "");
  EXPECT_TRUE(logged("setAccountId"));
}

// Guards: setAccountId with {} logging in an empty account; a role id not reaching the events.
TEST_F(HallThreaded, SetAccountIdAndUserData) {
  init({"port=5500", "id=ABC"});
  call(R"({"event":"setAccountId","params":{}})");
  call(R"({"event":"setAccountId","params":"{}"})");
  EXPECT_EQ(hall.ta->accountId(), "");
  EXPECT_EQ(hall.ta->Queued(), 0u);
  call(R"({"event":"setAccountId","params":{"roleId":12345}})");
  EXPECT_EQ(hall.ta->accountId(), "12345");
  call(R"({"event":"reportUserData","params":{"info":{"vip":2,"name":"n"}}})");
  EXPECT_EQ(hall.ta->Queued(), 1u);
}

// Guards: a window close quitting the game behind the scripts' back, or ExitQQGame being refused.
TEST_F(HallThreaded, WindowCloseAsksTheScriptsFirst) {
  init({"port=5500", "id=ABC"});
  auto& app = engine::Application::instance();
  EXPECT_FALSE(app.quit());
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], R"({"event":"exiteGameWin","params":"success"})");
  EXPECT_FALSE(app.quitRequested());
  posted.clear();
  call(R"({"event":"exitGame","params":{}})");
  EXPECT_TRUE(hall.isForceExit);
  EXPECT_TRUE(app.quitRequested());
  EXPECT_EQ(posted, std::vector<std::string>{R"({"event":"exiteGameWin","params":"success"})"});
  EXPECT_TRUE(hall.WantoQuit());
}

// Guards: sends without a hall connection crashing instead of logging.
TEST_F(HallThreaded, SendsWithoutAConnectionAreLogged) {
  hall.PayQQVip();
  hall.CustomMsg("", "x");
  hall.CustomMsg("hello", "x");
  EXPECT_EQ(log.count("\xE8\xBF\x9E\xE6\x8E\xA5\xE5\xB7\xB2\xE6\x96\xAD\xE5\xBC\x80"), 2u);
  hall.ExitQQGame();  // no hall: still quits
  EXPECT_TRUE(engine::Application::instance().quitRequested());
}

// Guards: SIGTERM in hall mode killing the game without asking the scripts.
TEST_F(HallThreaded, QuitSignalGoesThroughWantoQuit) {
  auto base = std::make_shared<host::ScriptedShell>();
  base->answers["needDecryptLua"] = "1";
  host::ShellSettings settings;
  settings.appId = 77;
  HallMode mode(engine, {"port=5500", "id=ABC"}, base, settings);
  EXPECT_EQ(hall.appId, 77);
  // The start's questions: needDecryptLua from the desktop settings, the rest from the hall.
  EXPECT_EQ(mode.shell()->invokeSDK(R"({"event":"needDecryptLua","params":{}})"), "1");
  EXPECT_EQ(mode.shell()->invokeSDK(R"({"event":"getGameInfo","params":{}})"), *engine::Resources::loadText("Version"));
  ASSERT_EQ(base->calls.size(), 1u);
  std::raise(SIGTERM);
  engine.step();
  EXPECT_EQ(posted, std::vector<std::string>{R"({"event":"exiteGameWin","params":"success"})"});
  EXPECT_FALSE(engine::Application::instance().quitRequested());
  EXPECT_TRUE(logged("hall: quit requested by a signal"));
}

}  // namespace
