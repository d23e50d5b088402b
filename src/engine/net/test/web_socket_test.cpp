#include <gtest/gtest.h>

#include <memory>

#include "engine/net/WebSocket.h"
#include "engine/net/WebSocketService.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/net/test/NetTestQueue.h"
#include "engine/net/test/TcpRelay.h"

namespace {

using namespace engine;
using namespace engine::nettest;
using State = WebSocket::State;

// Every event a connection delivered, in order, and how many ended it.
struct WsLog {
  std::vector<std::string> events;
  std::vector<std::string> texts;
  std::vector<std::string> binaries;
  int opens = 0;
  int endings = 0;
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();

  void attach(WebSocket& ws) {
    auto here = [this] {
      if (std::this_thread::get_id() != mainThread) offMainThread = true;
    };
    ws.onOpen = [this, here] {
      here();
      ++opens;
      events.push_back("open");
    };
    ws.onMessage = [this, here](const std::string& data, bool binary) {
      here();
      (binary ? binaries : texts).push_back(data);
    };
    ws.onError = [this, here](const std::string& e) {
      here();
      ++endings;
      events.push_back("error " + e);
    };
    ws.onClose = [this, here](uint16_t code, const std::string& reason) {
      here();
      ++endings;
      events.push_back("close " + std::to_string(code) + " " + reason);
    };
  }
};

class WebSocketThreaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer = new WsPeer();
    ASSERT_TRUE(peer->start()) << "the node ws peer did not start (cd tests/peers && npm ci)";
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }

  static std::string url(const std::string& path = "/") {
    return "ws://127.0.0.1:" + std::to_string(peer->port()) + path;
  }

  std::unique_ptr<WebSocket> open(WsLog& log, const std::string& address) {
    auto ws = std::make_unique<WebSocket>(service, address);
    log.attach(*ws);
    ws->connect();
    EXPECT_TRUE(queue.runUntil([&] { return log.opens > 0 || log.endings > 0; })) << address;
    EXPECT_EQ(ws->readyState(), State::Open) << (log.events.empty() ? "" : log.events.back());
    return ws;
  }

  static inline WsPeer* peer = nullptr;
  NetTestQueue queue;
  WebSocketService service{queue.poster()};
};

// Guards: text frames reach the callback flagged text, binary frames flagged binary, bytes unchanged.
TEST_F(WebSocketThreaded, MessagesKeepTheirKindAndBytes) {
  WsLog log;
  auto ws = open(log, url("/game?room=7"));
  const std::string bytes("\0\x01\xfe\xff binary", 11);
  ASSERT_TRUE(ws->sendText("hello"));
  ASSERT_TRUE(ws->sendBinary(bytes));
  ASSERT_TRUE(ws->sendText("cmd:binary 1000"));
  ASSERT_TRUE(ws->sendText("cmd:request"));
  ASSERT_TRUE(queue.runUntil([&] { return log.texts.size() == 2 && log.binaries.size() == 2; }));
  EXPECT_EQ(log.texts[0], "hello");
  EXPECT_EQ(log.texts[1], "{\"url\":\"/game?room=7\",\"host\":\"127.0.0.1:" + std::to_string(peer->port()) +
                              "\",\"agent\":\"vastmoor\"}");
  EXPECT_EQ(log.binaries[0], bytes);
  ASSERT_EQ(log.binaries[1].size(), 1000u);
  EXPECT_EQ(static_cast<unsigned char>(log.binaries[1][999]), 999u & 255);
  EXPECT_FALSE(log.offMainThread);
}

// Guards: sending while not open is refused with an error instead of being queued or lost silently.
TEST_F(WebSocketThreaded, SendWhileNotOpenIsRefused) {
  WsLog log;
  WebSocket ws(service, url());
  log.attach(ws);
  EXPECT_EQ(ws.readyState(), State::Closed);
  EXPECT_FALSE(ws.sendText("early"));
  EXPECT_FALSE(ws.close());
  ws.connect();
  EXPECT_EQ(ws.readyState(), State::Connecting);
  auto refused = ws.sendText("too soon");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, "WebSocket is not open");
  EXPECT_FALSE(ws.sendBinary("too soon"));
  EXPECT_THROW(ws.connect(), std::logic_error);
  ASSERT_TRUE(queue.runUntil([&] { return log.opens == 1; }));
  ASSERT_TRUE(ws.sendText("now"));
  ASSERT_TRUE(queue.runUntil([&] { return !log.texts.empty(); }));
  EXPECT_EQ(log.texts, std::vector<std::string>{"now"});  // the refused ones never went out
}

// Guards: close codes and reasons pass unchanged in both directions, and bad ones are refused.
TEST_F(WebSocketThreaded, CloseCodeAndReasonPassUnchanged) {
  struct Case {
    std::string name;
    bool fromServer;
    uint16_t code;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"server closes", true, 4001, "bye now"},
      {"client closes", false, 4002, "client done"},
      {"client closes plainly", false, 1000, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    WsLog log;
    auto ws = open(log, url());
    if (c.fromServer) {
      ASSERT_TRUE(ws->sendText("cmd:close " + std::to_string(c.code) + " " + c.reason));
    } else {
      ASSERT_TRUE(ws->close(c.code, c.reason));
      EXPECT_EQ(ws->readyState(), State::Closing);
      EXPECT_FALSE(ws->sendText("after close"));
    }
    ASSERT_TRUE(queue.runUntil([&] { return log.endings > 0; }));
    EXPECT_EQ(log.events.back(), "close " + std::to_string(c.code) + " " + c.reason);
    EXPECT_EQ(ws->readyState(), State::Closed);
    EXPECT_FALSE(ws->sendText("closed"));
  }
  WsLog log;
  auto ws = open(log, url());
  EXPECT_FALSE(ws->close(1005));
  EXPECT_FALSE(ws->close(1000, std::string(124, 'r')));
  EXPECT_EQ(ws->readyState(), State::Open);
}

// Guards: many queued sends go out in order, and a burst from the server arrives in order.
TEST_F(WebSocketThreaded, TenThousandMessagesInOrder) {
  constexpr int n = 10000;
  WsLog log;
  auto ws = open(log, url());
  for (int i = 0; i < n; ++i) ASSERT_TRUE(ws->sendText("m" + std::to_string(i)));
  ASSERT_TRUE(ws->sendText("cmd:burst " + std::to_string(n)));
  ASSERT_TRUE(queue.runUntil([&] { return log.texts.size() == 2 * n; }, 60));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(log.texts[i], "m" + std::to_string(i));
    ASSERT_EQ(log.texts[n + i], std::to_string(i));
  }
}

// Guards: an abnormal end (peer killed, TCP reset under both ends) reaching only onError: it
// reports onError, then onClose with 1006, once each, and no crash.
TEST_F(WebSocketThreaded, AbnormalEndReportsErrorThenClose1006) {
  for (bool viaReset : {false, true}) {
    SCOPED_TRACE(viaReset ? "TCP reset" : "peer killed");
    WsPeer dying;
    ASSERT_TRUE(dying.start());
    TcpRelay relay(dying.port());
    WsLog log;
    auto ws = open(log, "ws://127.0.0.1:" + std::to_string(viaReset ? relay.port() : dying.port()) + "/");
    ASSERT_TRUE(ws->sendText("cmd:stream"));
    ASSERT_TRUE(queue.runUntil([&] { return log.texts.size() >= 50; }));
    if (viaReset)
      relay.reset();
    else
      dying.kill();
    ASSERT_TRUE(queue.runUntil([&] { return log.endings >= 2; }));
    // Anything still in flight has landed once a later connection round-trips.
    WsLog other;
    auto probe = open(other, url());
    ASSERT_TRUE(probe->sendText("ping"));
    ASSERT_TRUE(queue.runUntil([&] { return !other.texts.empty(); }));
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[1].rfind("error Connection lost: ", 0), 0u) << log.events[1];
    EXPECT_EQ(log.events[2], "close 1006 ");
    EXPECT_EQ(ws->readyState(), State::Closed);
    EXPECT_FALSE(ws->sendText("gone"));
    EXPECT_FALSE(ws->close());
    for (size_t i = 0; i < log.texts.size(); ++i) ASSERT_EQ(log.texts[i], "tick " + std::to_string(i));
  }
}

// Guards: connections that cannot open ending without a close, or with an open: one clear error then a
// close with 1006, or only the close asked for.
TEST_F(WebSocketThreaded, ConnectFailuresEndWithErrorThenClose) {
  // Accepts TCP but never answers the handshake.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string silentUrl = "ws://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  const std::string refusedUrl = "ws://127.0.0.1:" + std::to_string(freePort()) + "/";

  struct Case {
    std::string url;
    bool closeWhileConnecting;
    std::string event;  // a prefix of the first event expected
    bool thenClose1006;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1/", false,
       "error Invalid WebSocket URL \"http://127.0.0.1/\": the scheme must be ws:// or wss://", true},
      {"ws://127.0.0.1:99999/", false, "error Invalid WebSocket URL \"ws://127.0.0.1:99999/\": port out of range",
       true},
      {"ws:// spaced/", false, "error Invalid WebSocket URL", true},
      {refusedUrl, false, "error Cannot connect to 127.0.0.1:", true},
      {silentUrl, true, "close 4003 gave up", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    WsLog log;
    WebSocket ws(service, c.url);
    log.attach(ws);
    ws.connect();
    if (c.closeWhileConnecting) {
      // Let the TCP connect finish so the close interrupts the handshake itself.
      queue.runUntil([] { return false; }, 0.2);
      ASSERT_TRUE(ws.close(4003, "gave up"));
    }
    const size_t want = c.thenClose1006 ? 2 : 1;
    ASSERT_TRUE(queue.runUntil([&] { return static_cast<size_t>(log.endings) >= want; }));
    // A late event would land within a few more turns of the queue.
    queue.runUntil([] { return false; }, 0.2);
    ASSERT_EQ(log.events.size(), want);
    EXPECT_EQ(log.events[0].substr(0, c.event.size()), c.event) << log.events[0];
    if (c.thenClose1006) {
      EXPECT_EQ(log.events[1], "close 1006 ");
    }
    EXPECT_EQ(ws.readyState(), State::Closed);
  }
  ::close(silent);
}

// Guards: wss:// checks the certificate chain and the host name; the CA setting lets a test CA in.
TEST_F(WebSocketThreaded, WssVerifiesTheCertificate) {
  TempDir dir;
  ASSERT_TRUE(makeCertificate(dir.file("cert.pem"), dir.file("key.pem")));
  WsPeer tlsPeer;
  ASSERT_TRUE(tlsPeer.start({"--tls", dir.file("cert.pem"), dir.file("key.pem")}));
  const std::string port = std::to_string(tlsPeer.port());
  struct Case {
    std::string name;
    bool trustTestCa;
    std::string url;
    std::string event;
  };
  const std::vector<Case> cases = {
      {"trusted", true, "wss://localhost:" + port + "/", "open"},
      {"unknown CA", false, "wss://localhost:" + port + "/", "error TLS handshake failed: certificate verify failed"},
      {"wrong host", true, "wss://127.0.0.1:" + port + "/", "error TLS handshake failed: certificate verify failed"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebSocketService tls(queue.poster());
    if (c.trustTestCa) tls.addCaFile(dir.file("cert.pem"));
    WsLog log;
    WebSocket ws(tls, c.url);
    log.attach(ws);
    ws.connect();
    ASSERT_TRUE(queue.runUntil([&] { return log.opens > 0 || log.endings > 0; }));
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0].substr(0, c.event.size()), c.event) << log.events[0];
    if (log.opens) {
      ASSERT_TRUE(ws.sendText("secret"));
      ASSERT_TRUE(queue.runUntil([&] { return !log.texts.empty(); }));
      EXPECT_EQ(log.texts[0], "secret");
    }
  }
}

// Guards: dropping a socket or the whole service with connections up delivers nothing more and does not crash.
TEST_F(WebSocketThreaded, TeardownWithConnectionsUp) {
  WsLog log;
  auto dropped = std::make_unique<WebSocket>(service, url());
  log.attach(*dropped);
  dropped->connect();
  dropped.reset();

  NetTestQueue q;
  auto own = std::make_unique<WebSocketService>(q.poster());
  WsLog kept;
  WebSocket ws(*own, url());
  kept.attach(ws);
  ws.connect();
  ASSERT_TRUE(q.runUntil([&] { return kept.opens == 1; }));
  ASSERT_TRUE(ws.sendText("cmd:stream"));
  ASSERT_TRUE(q.runUntil([&] { return kept.texts.size() >= 5; }));
  own.reset();
  q.drain();
  EXPECT_EQ(ws.readyState(), State::Closed);
  EXPECT_FALSE(ws.sendText("into the void"));

  WsLog probe;
  auto check = open(probe, url());
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(log.opens, 0);
}

}  // namespace
