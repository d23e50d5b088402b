// GameWebSocket against the node ws peer on loopback, driven by a real engine's frames.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/net/WebSocket.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/net/test/TcpRelay.h"
#include "framework/net/GameWebSocket.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/StepUntil.h"

namespace {

using engine::nettest::WsPeer;
using vastmoor::GameWebSocket;
using vastmoor::testing::Seconds;
using vastmoor::testing::StepUntil;
using State = engine::WebSocket::State;

std::string bytesText(const GameWebSocket::Bytes& b) { return std::string(b.begin(), b.end()); }
GameWebSocket::Bytes bytesOf(const std::string& s) { return GameWebSocket::Bytes(s.begin(), s.end()); }

// What the five callbacks received, and whether any ran off the main thread.
struct Calls {
  int opens = 0;
  std::vector<std::string> texts;
  std::vector<std::string> binaries;
  std::vector<std::string> endings;  // "close CODE REASON" or "error TEXT"
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();

  void attach(GameWebSocket& ws) {
    auto here = [this] { offMainThread |= std::this_thread::get_id() != mainThread; };
    ws.openCallback = [this, here] {
      here();
      ++opens;
    };
    ws.receiveCallback = [this, here](const std::string& t) {
      here();
      texts.push_back(t);
    };
    ws.bytesCallback = [this, here](const GameWebSocket::Bytes& b) {
      here();
      binaries.push_back(bytesText(b));
    };
    ws.closeCallback = [this, here](uint16_t code, const std::string& reason) {
      here();
      endings.push_back("close " + std::to_string(code) + " " + reason);
    };
    ws.errorCallback = [this, here](const std::string& e) {
      here();
      endings.push_back("error " + e);
    };
  }
};

class GameWebSocketThreaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer = new WsPeer();
    ASSERT_TRUE(peer->start()) << "the node ws peer did not start (cd tests/peers && npm ci)";
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  static std::string url(int port = 0) { return "ws://127.0.0.1:" + std::to_string(port ? port : peer->port()) + "/"; }

  // Runs frames until done holds; the bound only keeps a hung peer from hanging the run.
  template <class Pred>
  bool runUntil(Pred done, double seconds = 30) {
    return StepUntil(engine, done, Seconds(seconds));
  }

  void openWith(GameWebSocket& ws, Calls& calls, const std::string& address) {
    calls.attach(ws);
    ws.Connect(address);
    ASSERT_TRUE(runUntil([&] { return calls.opens > 0 || !calls.endings.empty(); }));
    ASSERT_EQ(calls.opens, 1) << calls.endings.front();
  }

  // Log lines written through GameDebug carry a clock in front.
  int logged(const std::string& text, engine::LogType type) const {
    int n = 0;
    for (auto& [t, line] : log.lines) n += (t == type && line.ends_with(text)) ? 1 : 0;
    return n;
  }

  static inline WsPeer* peer = nullptr;
  engine::Engine engine;
  vastmoor::testing::LogCapture log;
};

// Guards: a frame reaching the wrong callback, or its bytes altered on the way.
TEST_F(GameWebSocketThreaded, EachFrameReachesOnlyItsOwnCallback) {
  GameWebSocket ws;
  Calls calls;
  openWith(ws, calls, url());
  EXPECT_EQ(logged("WebSocket Open!", engine::LogType::Log), 1);
  std::string ramp(300, '\0');
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<char>(i & 255);
  struct Case {
    std::string name;
    bool sendBinary;
    std::string payload;
    bool expectBinary;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"text echo", false, "hello", false, "hello"},
      {"binary echo with zeros", true, std::string("\0\x01\xfe\xff bin", 8), true,
       std::string("\0\x01\xfe\xff bin", 8)},
      {"binary from the server", false, "cmd:binary 300", true, ramp},
      {"empty text", false, "", false, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.texts.clear();
    calls.binaries.clear();
    if (c.sendBinary)
      ws.SendBytes(bytesOf(c.payload));
    else
      ws.SendString(c.payload);
    ws.SendString("fence");  // anything misrouted would land before the echo of this
    ASSERT_TRUE(runUntil([&] { return !calls.texts.empty() && calls.texts.back() == "fence"; }));
    auto& got = c.expectBinary ? calls.binaries : calls.texts;
    auto& other = c.expectBinary ? calls.texts : calls.binaries;
    ASSERT_EQ(got.size(), 1u + (c.expectBinary ? 0u : 1u));
    EXPECT_EQ(got[0], c.expected);
    EXPECT_EQ(other.size(), c.expectBinary ? 1u : 0u);  // only the fence
  }
  EXPECT_FALSE(calls.offMainThread);
}

// Guards: close codes or reasons altered on the way to the log line and the callback.
TEST_F(GameWebSocketThreaded, CloseCodeAndReasonPassUnchanged) {
  struct Case {
    std::string name;
    bool fromServer;
    uint16_t code;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"server closes with a reason", true, 4001, "bye now"},
      {"client closes", false, 1000, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    GameWebSocket ws;
    Calls calls;
    openWith(ws, calls, url());
    if (c.fromServer) {
      ws.SendString("cmd:close " + std::to_string(c.code) + " " + c.reason);
    } else {
      ws.Close();
      EXPECT_TRUE(log.has("Closing!"));  // the engine's logger, no clock in front
      EXPECT_EQ(ws.webSocket->readyState(), State::Closing);
    }
    ASSERT_TRUE(runUntil([&] { return !calls.endings.empty(); }));
    EXPECT_EQ(calls.endings, std::vector<std::string>{"close " + std::to_string(c.code) + " " + c.reason});
    EXPECT_EQ(
        logged("WebSocket closed! Code: " + std::to_string(c.code) + " Message: " + c.reason, engine::LogType::Log), 1);
    EXPECT_EQ(ws.webSocket->readyState(), State::Closed);
  }
}

// Guards: sends outside the open state being queued, sent or thrown instead of logged and dropped.
TEST_F(GameWebSocketThreaded, SendWhileNotOpenIsRefused) {
  GameWebSocket ws;
  Calls calls;
  calls.attach(ws);
  // No connection at all: the caller hears of it.
  EXPECT_THROW(ws.SendString("never"), std::logic_error);
  EXPECT_THROW(ws.SendBytes(bytesOf("never")), std::logic_error);
  EXPECT_THROW(ws.Close(), std::logic_error);

  ws.Connect(url());
  ASSERT_EQ(ws.webSocket->readyState(), State::Connecting);
  ws.SendString("too soon");
  ws.SendBytes(bytesOf("too soon"));
  EXPECT_EQ(logged("WebSocket is not open.", engine::LogType::Error), 2);
  ASSERT_TRUE(runUntil([&] { return calls.opens == 1; }));
  ws.SendString("now");
  ASSERT_TRUE(runUntil([&] { return !calls.texts.empty(); }));
  EXPECT_EQ(calls.texts, std::vector<std::string>{"now"});
  EXPECT_TRUE(calls.binaries.empty());

  ws.Close();
  ws.SendString("closing");
  ASSERT_TRUE(runUntil([&] { return !calls.endings.empty(); }));
  ws.SendBytes(bytesOf("closed"));
  EXPECT_EQ(logged("WebSocket is not open.", engine::LogType::Error), 4);
}

// Guards: messages reordered or lost when many are in flight both ways.
TEST_F(GameWebSocketThreaded, TenThousandMessagesInOrder) {
  constexpr int n = 10000;
  GameWebSocket ws;
  Calls calls;
  openWith(ws, calls, url());
  for (int i = 0; i < n; ++i) ws.SendString("m" + std::to_string(i));
  ws.SendString("cmd:burst " + std::to_string(n));
  ASSERT_TRUE(runUntil([&] { return calls.texts.size() == 2 * n; }, 60));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(calls.texts[i], "m" + std::to_string(i));
    ASSERT_EQ(calls.texts[n + i], std::to_string(i));
  }
}

// Guards: an abnormal end (peer killed, TCP reset under both ends) never reaching closeCallback: the
// error callback runs, then the close callback with 1006, once each, both logged.
TEST_F(GameWebSocketThreaded, AbnormalEndReachesErrorThenCloseCallback) {
  for (bool viaReset : {false, true}) {
    SCOPED_TRACE(viaReset ? "TCP reset" : "peer killed");
    log.lines.clear();
    WsPeer dying;
    ASSERT_TRUE(dying.start());
    engine::nettest::TcpRelay relay(dying.port());
    GameWebSocket ws;
    Calls calls;
    openWith(ws, calls, url(viaReset ? relay.port() : dying.port()));
    ws.SendString("cmd:stream");
    ASSERT_TRUE(runUntil([&] { return calls.texts.size() >= 50; }));
    if (viaReset)
      relay.reset();
    else
      dying.kill();
    ASSERT_TRUE(runUntil([&] { return calls.endings.size() >= 2; }));
    // Anything still in flight has landed once a later connection round-trips.
    GameWebSocket probe;
    Calls other;
    openWith(probe, other, url());
    probe.SendString("ping");
    ASSERT_TRUE(runUntil([&] { return !other.texts.empty(); }));
    ASSERT_EQ(calls.endings.size(), 2u);
    ASSERT_TRUE(calls.endings[0].starts_with("error Connection lost: ")) << calls.endings[0];
    EXPECT_EQ(calls.endings[1], "close 1006 ");
    EXPECT_EQ(logged("WebSocket Error! Message: " + calls.endings[0].substr(6), engine::LogType::Error), 1);
    EXPECT_EQ(logged("WebSocket closed! Code: 1006 Message: ", engine::LogType::Log), 1);
    ws.SendString("gone");
    EXPECT_EQ(logged("WebSocket is not open.", engine::LogType::Error), 1);
    for (size_t i = 0; i < calls.texts.size(); ++i) ASSERT_EQ(calls.texts[i], "tick " + std::to_string(i));
  }
}

// Guards: events for unset callbacks, or a throwing handler, disturbing the connection.
TEST_F(GameWebSocketThreaded, UnsetOrFailingCallbacksLeaveTheConnectionWorking) {
  GameWebSocket ws;
  Calls calls;
  openWith(ws, calls, url());
  // Each step ends with a frame of the other kind, whose echo lands after what it follows.
  ws.receiveCallback.Clear();
  ws.SendString("dropped text");
  ws.SendBytes(bytesOf("fence 1"));
  ASSERT_TRUE(runUntil([&] { return calls.binaries.size() == 1; }));
  ws.bytesCallback = [](const GameWebSocket::Bytes&) { throw std::runtime_error("handler broke"); };
  int bytesSeen = 0;
  ws.bytesCallback.Add([&](const GameWebSocket::Bytes& b) { bytesSeen += static_cast<int>(b.size()); });
  ws.SendString("cmd:binary 10");
  int seen = 0;
  ws.receiveCallback = [&](const std::string& t) {
    ++seen;
    calls.texts.push_back(t);
  };
  ws.receiveCallback.Add([&](const std::string&) { ++seen; });  // the hall's own handler beside it
  ws.SendString("fence 2");
  ASSERT_TRUE(runUntil([&] { return !calls.texts.empty(); }));
  ws.bytesCallback.Clear();
  ws.SendBytes(bytesOf("dropped bytes"));
  ws.SendString("fence 3");
  ASSERT_TRUE(runUntil([&] { return calls.texts.size() == 2; }));
  EXPECT_EQ(calls.texts, (std::vector<std::string>{"fence 2", "fence 3"}));
  EXPECT_EQ(calls.binaries, std::vector<std::string>{"fence 1"});
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(bytesSeen, 10);  // the handler after the one that threw still ran
  EXPECT_EQ(logged("GameWebSocket: the bytes callback failed: handler broke", engine::LogType::Error), 1);
  EXPECT_EQ(ws.webSocket->readyState(), State::Open);
  EXPECT_TRUE(calls.endings.empty());
}

// Guards: a second Connect closing the first connection or cutting its events off.
TEST_F(GameWebSocketThreaded, EarlierConnectionKeepsReachingTheCallbacks) {
  GameWebSocket ws;
  Calls calls;
  openWith(ws, calls, url());
  auto first = ws.webSocket;
  ASSERT_TRUE(first->sendText("cmd:stream"));
  ws.Connect(url());
  EXPECT_NE(ws.webSocket, first);
  ASSERT_TRUE(runUntil([&] { return calls.opens == 2; }));
  size_t before = calls.texts.size();
  ASSERT_TRUE(runUntil([&] { return calls.texts.size() >= before + 20; }));
  EXPECT_EQ(first->readyState(), State::Open);
  first->close();
  ASSERT_TRUE(runUntil([&] { return !calls.endings.empty(); }));
  EXPECT_EQ(calls.endings, std::vector<std::string>{"close 1000 "});
  EXPECT_EQ(ws.webSocket->readyState(), State::Open);
}

// Guards: an address the client cannot use failing without an error event and log line, or
// without the close that follows it.
TEST_F(GameWebSocketThreaded, BadAddressesEndWithErrorThenClose) {
  const std::string refused = url(engine::nettest::freePort());
  struct Case {
    std::string address;
    std::string error;  // a prefix of the error expected
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1/", "Invalid WebSocket URL \"http://127.0.0.1/\": the scheme must be ws:// or wss://"},
      {"", "Invalid WebSocket URL"},
      {refused, "Cannot connect to 127.0.0.1:"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.address);
    log.lines.clear();
    GameWebSocket ws;
    Calls calls;
    calls.attach(ws);
    ws.Connect(c.address);
    ASSERT_TRUE(runUntil([&] { return calls.endings.size() >= 2; }));
    ASSERT_EQ(calls.endings.size(), 2u);
    EXPECT_TRUE(calls.endings[0].starts_with("error " + c.error)) << calls.endings[0];
    EXPECT_EQ(calls.endings[1], "close 1006 ");
    EXPECT_EQ(logged("WebSocket Error! Message: " + calls.endings[0].substr(6), engine::LogType::Error), 1);
    EXPECT_EQ(calls.opens, 0);
  }
}

}  // namespace
