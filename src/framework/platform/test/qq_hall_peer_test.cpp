// QQHallSDK against the node hall peer of tests/peers (a ws server that records every message
// and an HTTP receiver of analytics batches), driven by a real engine's frames.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/net/test/NetTestPeers.h"
#include "framework/boot/TaskProxy.h"
#include "framework/net/C_WebRequest.h"
#include "framework/platform/QQHallSDK.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/StepUntil.h"

namespace {

using namespace vastmoor;
using nlohmann::json;

// The hall peer: "PORT n" then "HTTP m" once both listen.
struct HallPeer {
  engine::nettest::TempDir dir;
  engine::nettest::ChildProcess child;
  int port = 0, http = 0;
  bool start(int failFirst) {
    if (!child.start({"node", engine::nettest::sourceDir() + "/tests/peers/hall_server.js", "--record",
                      dir.file("record.jsonl"), "--fail-first", std::to_string(failFirst)}))
      return false;
    std::string a = child.readLine(20), b = child.readLine(20);
    if (a.rfind("PORT ", 0) != 0 || b.rfind("HTTP ", 0) != 0) return false;
    port = std::stoi(a.substr(5));
    http = std::stoi(b.substr(5));
    return true;
  }
  std::vector<json> records(const char* kind) const {
    std::ifstream in(dir.file("record.jsonl"));
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) {
      auto j = json::parse(line, nullptr, false);
      if (j.is_object() && j["kind"] == kind) out.push_back(j);
    }
    return out;
  }
};

class HallPeerThreaded : public ::testing::Test {
 protected:
  HallPeerThreaded() {
    engine::Application::reset();
    hall.Reset();
    SDKInterface::Instance().ResetForTests();
    SDKInterface::RegSDKCallback([this](const std::string& t) { posted.push_back(t); });
    C_WebRequest::ResetForTests();
    TaskProxy::ResetForTests();
  }
  ~HallPeerThreaded() override {
    hall.Reset();
    SDKInterface::Instance().ResetForTests();
    C_WebRequest::ResetForTests();
    TaskProxy::ResetForTests();
    engine::Application::reset();
  }
  void startHall(int failFirst, double retrySeconds = 0.05) {
    ASSERT_TRUE(peer.start(failFirst)) << "the node hall peer did not start (cd tests/peers && npm ci)";
    HallSettings s;
    s.appId = 1000;
    s.analytics.endpoint = "http://127.0.0.1:" + std::to_string(peer.http) + "/upload";
    s.analytics.retrySeconds = retrySeconds;
    s.analytics.batchSize = 3;
    hall.Configure(s);
    hall.InitData({"port=" + std::to_string(peer.port), "id=ABC", "key=K", "pfkey=P"});
    ASSERT_TRUE(until(
        [&] { return log.count("\xE8\xBF\x9E\xE6\x8E\xA5\xE5\xBB\xBA\xE7\xAB\x8B\xE6\x88\x90\xE5\x8A\x9F") > 0; }));
  }
  template <class Pred>
  bool until(Pred p) {
    return vastmoor::testing::StepUntil(engine, p, vastmoor::testing::Seconds(30));
  }

  engine::Engine engine;
  vastmoor::testing::LogCapture log;
  QQHallSDK& hall = QQHallSDK::Instance();
  std::vector<std::string> posted;
  HallPeer peer;
};

// Guards: purchase, VIP and exit commands reaching the hall other than byte for byte as it reads them.
TEST_F(HallPeerThreaded, CommandsReachTheHallByteForByte) {
  startHall(0);
  // The peer writes its record of the upgrade while the client may already be reading the answer.
  ASSERT_TRUE(until([&] { return !peer.records("open").empty(); }));
  EXPECT_EQ(peer.records("open")[0]["path"], "/websocket/ABC");
  hall.GameToQQHall(
      R"({"event":"payGame","params":{"goodstokenurl":"https://pay.example/t?a=1&b=二 c","sandbox":"1"}})");
  hall.PayQQVip();
  hall.CustomMsg("hello", "world");
  hall.GameToQQHall(R"({"event":"exitGame","params":{}})");
  EXPECT_TRUE(engine::Application::instance().quitRequested());
  ASSERT_TRUE(until([&] { return !peer.records("close").empty(); }));
  std::vector<std::string> got;
  for (auto& r : peer.records("text")) got.push_back(r["data"]);
  const std::vector<std::string> expected = {
      R"({"cmd":"pay","param":"{\"action\":\"buy\",\"appid\":1000,\"openid\":\"ABC\",\"openkey\":\"K\",)"
      R"(\"goodstokenurl\":\"https%3a%2f%2fpay.example%2ft%3fa%3d1%26b%3d%e4%ba%8c+c\",\"sandbox\":1}"})",
      R"({"cmd":"buy_vip","param":"{\"action\":\"openVip\",\"appid\":1000,\"openid\":\"ABC\",\"openkey\":\"K\"}"})",
      R"({"cmd":"hello","param":"world"})",
      R"({"cmd":"game_exit","param":""})",
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(log.count("\xE5\x8F\x91\xE9\x80\x81\xE8\xAF\xB7\xE6\xB1\x82\xEF\xBC\x9A"
                      "pay"),
            1u);
  EXPECT_EQ(log.count("openkey"), 0u);  // the parameter is not logged
}

// Guards: analytics batches that lose, duplicate or reorder events when the receiver fails an upload.
TEST_F(HallPeerThreaded, AnalyticsRetriesWithoutLossOrDuplicates) {
  startHall(2);
  hall.GameToQQHall(R"({"event":"setAccountId","params":{"roleId":"role-9"}})");
  for (int i = 1; i <= 4; ++i)
    hall.GameToQQHall(R"({"event":"reportData","params":{"data":{"event":"level_up","lv":)" + std::to_string(i) +
                      "}}}");
  hall.GameToQQHall(R"({"event":"reportData","params":{"data":{"gold":5}}})");
  hall.GameToQQHall(R"({"event":"reportUserData","params":{"info":{"vip":2}}})");
  ASSERT_TRUE(until([&] { return hall.ta->Queued() == 0; }));
  auto uploads = peer.records("http");
  ASSERT_GE(uploads.size(), 4u);  // two refused, then two batches of 3 and 3
  EXPECT_EQ(uploads[0]["status"], 500);
  EXPECT_EQ(uploads[1]["status"], 500);
  EXPECT_EQ(uploads[0]["body"], uploads[1]["body"]);  // the same batch again, unchanged
  std::vector<json> events;
  for (auto& u : uploads) {
    EXPECT_EQ(u["method"], "POST");
    EXPECT_EQ(u["url"], "/upload");
    EXPECT_EQ(u["type"], "application/json");
    if (u["status"] != 200) continue;
    auto body = json::parse(u["body"].get<std::string>());
    EXPECT_EQ(body["appid"], "3e17b02c6d9f48a1b5c07e2d94f6a83b");
    for (auto& e : body["events"]) events.push_back(e);
  }
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["seq"], i + 1);
    EXPECT_EQ(events[i]["account_id"], "role-9");
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i]["type"], "track");
    EXPECT_EQ(events[i]["event"], "level_up");
    EXPECT_EQ(events[i]["properties"].dump(),
              R"({"event":"level_up","lv":)" + std::to_string(i + 1) + R"(,"package_id":1})");
  }
  EXPECT_EQ(events[4]["event"], "reportData");
  EXPECT_EQ(events[4]["properties"].dump(), R"({"gold":5,"package_id":1})");
  EXPECT_EQ(events[5]["type"], "user_set");
  EXPECT_EQ(events[5]["properties"].dump(), R"({"vip":2})");
  EXPECT_EQ(hall.ta->Sent(), 6u);
  EXPECT_EQ(hall.ta->Failures(), 2u);
}

// Guards: a hall that goes away bringing the client down, or a reconnection nobody asked for.
TEST_F(HallPeerThreaded, HallGoingAwayIsLoggedWithoutReconnecting) {
  startHall(0);
  peer.child.kill(SIGKILL);
  ASSERT_TRUE(until([&] { return log.count("WebSocket Close! Message: ") > 0; }));
  hall.PayQQVip();  // refused by the closed connection, logged
  EXPECT_EQ(log.count("WebSocket is not open."), 1u);
  hall.ReConnect();  // a connection object exists: nothing
  for (int i = 0; i < 10; ++i) engine.step();
  EXPECT_EQ(log.count("WebSocket Open!"), 1u);
}

// Guards: a hall that is not listening crashing the client or retried in a loop.
TEST_F(HallPeerThreaded, HallNotListening) {
  int port = engine::nettest::freePort();
  hall.InitData({"port=" + std::to_string(port), "id=ABC"});
  ASSERT_TRUE(until([&] { return log.count("WebSocket Close! Message: ") > 0; }));
  EXPECT_EQ(log.count("WebSocket Error! Message: "), 2u);  // the connection's own line and the hall's
  hall.CustomMsg("x", "y");
  EXPECT_EQ(log.count("WebSocket is not open."), 1u);
}

}  // namespace
