// The server log against real peers on loopback: lazy connect, the cache while connecting,
// server close and reconnect, Stop while connecting, refused connects, the dump hook and
// the Lua surface.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/net/ServerLogManager.h"
#include "luabind/State.h"

namespace fs = std::filesystem;
using vastmoor::ServerLogManager;

namespace {

constexpr int kWaitMs = 5000;

// Log lines written from any thread, with waits bounded in time.
class SharedLog {
 public:
  SharedLog() {
    engine::Log::setSink([this](engine::LogType type, std::string_view line) {
      std::lock_guard lock(_mutex);
      _lines.emplace_back(type, std::string(line));
      _changed.notify_all();
    });
  }
  ~SharedLog() { engine::Log::resetSink(); }
  SharedLog(const SharedLog&) = delete;
  SharedLog& operator=(const SharedLog&) = delete;

  // Lines that end with text (GameDebug puts a clock in front).
  int count(const std::string& text) const {
    std::lock_guard lock(_mutex);
    return countLocked(text);
  }
  bool waitFor(const std::string& text, int times = 1) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return countLocked(text) >= times; });
  }
  engine::LogType typeOf(const std::string& text) const {
    std::lock_guard lock(_mutex);
    for (auto& [type, line] : _lines)
      if (line.ends_with(text)) return type;
    return engine::LogType::Exception;
  }

 private:
  int countLocked(const std::string& text) const {
    int n = 0;
    for (auto& [type, line] : _lines) n += line.ends_with(text) ? 1 : 0;
    return n;
  }
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<std::pair<engine::LogType, std::string>> _lines;
};

// A log server of the test's own on 127.0.0.1, so that the test decides when to accept and close.
class Peer {
 public:
  explicit Peer(int backlog = 8, uint16_t at = 0) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(at);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_fd, backlog) != 0) {
      ADD_FAILURE() << "cannot listen on port " << at;
    }
    socklen_t len = sizeof a;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    this->port = ntohs(a.sin_port);
  }
  ~Peer() {
    for (int c : _conns) ::close(c);
    ::close(_fd);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The next connection, or -1 when none comes in time.
  int accept(int ms = kWaitMs) {
    pollfd p{_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return -1;
    int c = ::accept(_fd, nullptr, nullptr);
    if (c >= 0) _conns.push_back(c);
    return c;
  }
  // What one read returns once bytes are there ("" on timeout or close).
  static std::string readOnce(int c) {
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) != 1) return "";
    char buf[4096];
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  // Reads until want.size() bytes came or the time is up.
  static std::string read(int c, const std::string& want) {
    std::string got;
    while (got.size() < want.size()) {
      std::string part = readOnce(c);
      if (part.empty()) break;
      got += part;
    }
    return got;
  }
  void close(int c) {
    std::erase(_conns, c);
    ::close(c);
  }

  uint16_t port = 0;

 private:
  int _fd = -1;
  std::vector<int> _conns;
};

// A client connection that fills a listen queue of length one, so that the next connect
// stays in progress until the peer accepts.
int fillQueue(uint16_t port) {
  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return c;
}

struct ServerLogThreaded : ::testing::Test {
  ServerLogManager& log = ServerLogManager::Instance();
  SharedLog lines;
  ServerLogThreaded() { log.ResetForTests(); }
  ~ServerLogThreaded() override {
    log.ResetForTests();
    vastmoor::FileUtil::Instance().ResetForTests();
  }
};

// Guards against queueing or connecting before Start.
TEST_F(ServerLogThreaded, SendBeforeStartDoesNothing) {
  log.Send("early");
  EXPECT_FALSE(log.hasSocket());
  EXPECT_EQ(log.cache(), "");
  EXPECT_EQ(lines.count("new socket!!!"), 0);
}

// Guards the cache while connecting: texts kept in order, sent as one text once connected,
// later texts straight out on the same connection.
TEST_F(ServerLogThreaded, SendsWhileConnectingArriveAsOneText) {
  Peer peer(0);
  const int filler = fillQueue(peer.port);
  log.Start("127.0.0.1", peer.port);
  log.Send("one ");
  log.Send("");
  log.Send("two ");
  log.Send("thr\xC3\xA9\xC3\xA9\n");
  EXPECT_EQ(log.cache(), "one two thr\xC3\xA9\xC3\xA9\n");
  EXPECT_EQ(lines.count("new socket!!!"), 1);
  ::close(filler);
  ASSERT_GE(peer.accept(), 0);  // the filler
  const int c = peer.accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(Peer::readOnce(c), "one two thr\xC3\xA9\xC3\xA9\n");
  EXPECT_TRUE(lines.waitFor("SrvLog Connect success!!!!!!!"));
  for (const char* text : {"four", "five"}) log.Send(text);
  EXPECT_EQ(Peer::read(c, "fourfive"), "fourfive");
  EXPECT_EQ(lines.count("new socket!!!"), 1);
  EXPECT_EQ(log.cache(), "");
}

// Guards reconnecting after the server closes: the loss is logged and the next text opens a
// new connection that carries only the new text.
TEST_F(ServerLogThreaded, ServerCloseThenReconnect) {
  Peer peer;
  log.Start("127.0.0.1", peer.port);
  log.Send("first");
  const int c1 = peer.accept();
  ASSERT_GE(c1, 0);
  EXPECT_EQ(Peer::read(c1, "first"), "first");
  peer.close(c1);
  ASSERT_TRUE(lines.waitFor("Lost connection from log server!!"));
  EXPECT_FALSE(log.hasSocket());
  EXPECT_TRUE(log.enabled());
  log.Send("second");
  EXPECT_EQ(lines.count("new socket!!!"), 2);
  const int c2 = peer.accept();
  ASSERT_GE(c2, 0);
  EXPECT_EQ(Peer::read(c2, "second"), "second");
}

// Guards Stop while connecting: the waiting text is dropped, not sent by a later connection.
TEST_F(ServerLogThreaded, StopWhileConnectingDropsCache) {
  Peer peer(0);
  const int filler = fillQueue(peer.port);
  log.Start("127.0.0.1", peer.port);
  log.Send("dropped");
  log.Stop();
  EXPECT_FALSE(log.enabled());
  EXPECT_FALSE(log.hasSocket());
  EXPECT_EQ(log.cache(), "");
  log.Send("ignored");
  EXPECT_EQ(log.cache(), "");
  ::close(filler);
  ASSERT_GE(peer.accept(), 0);  // the filler
  log.Start("127.0.0.1", peer.port);
  log.Send("kept");
  int c = peer.accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(Peer::readOnce(c), "kept");
}

// Guards a refused connect: an error line, no socket, and the text waits for the next connection.
TEST_F(ServerLogThreaded, RefusedConnectKeepsCache) {
  uint16_t port = 0;
  { port = Peer().port; }  // free again: nothing listens there now
  log.Start("127.0.0.1", port);
  log.Send("kept ");
  ASSERT_TRUE(lines.waitFor("SrvLog Connect error!!!!!!!"));
  EXPECT_EQ(lines.typeOf("SrvLog Connect error!!!!!!!"), engine::LogType::Error);
  EXPECT_FALSE(log.hasSocket());
  EXPECT_EQ(log.cache(), "kept ");
  Peer peer(8, port);
  log.Send("then");
  const int c = peer.accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(Peer::read(c, "kept then"), "kept then");
}

// Guards the dump hook and a name used as it comes: dump lines reach socat as lines while
// enabled, nothing once stopped.
TEST_F(ServerLogThreaded, DumpLinesReachSocat) {
  const fs::path out = fs::temp_directory_path() / ("serverlog_" + std::to_string(::getpid()) + ".txt");
  fs::remove(out);
  const uint16_t port = Peer().port;
  const std::string cmd = "timeout 20 socat -u TCP-LISTEN:" + std::to_string(port) +
                          ",reuseaddr,bind=127.0.0.1 OPEN:" + out.string() + ",creat & echo $! ";
  ASSERT_EQ(std::system((cmd + "> " + out.string() + ".pid").c_str()), 0);
  // Wait until socat listens: Start with "localhost" only once a connect would succeed.
  bool listening = false;
  for (int i = 0; i < 100 && !listening; ++i) {
    std::ifstream tcp("/proc/net/tcp");
    std::stringstream all;
    all << tcp.rdbuf();
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    listening = all.str().find(std::string("0100007F") + hex + " 00000000:0000 0A") != std::string::npos;
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(listening);
  auto& files = vastmoor::FileUtil::Instance();
  vastmoor::FileUtil::_cachePath = {{"m", "/l/m.lua"}, {"ui.ab", "/r/ui.ab"}};
  files.DumpAllCachePath();  // not enabled yet
  log.Start("localhost", port);
  files.DumpAllCachePath();
  log.Send("end");
  const std::string want = "m:/l/m.lua\nui.ab:/r/ui.ab\nend";
  std::string got;
  for (int i = 0; i < 100 && got != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    got = text.str();
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(lines.count("SrvLog Connect success!!!!!!!"), 1);
  log.Stop();
  files.DumpAllCachePath();  // stopped: nothing queued, no new connection
  EXPECT_FALSE(log.hasSocket());
  EXPECT_EQ(log.cache(), "");
  std::system(("kill $(cat " + out.string() + ".pid) 2>/dev/null").c_str());
  fs::remove(out);
  fs::remove(out.string() + ".pid");
}

// Guards the script surface: both call forms reach the one instance, and `enabled` reads and
// writes as a field.
TEST_F(ServerLogThreaded, LuaSurface) {
  Peer peer;
  luabind::State lua;
  vastmoor::OpenNetLuaApi(lua);
  lua.run("ServerLogManager.Start('127.0.0.1', " + std::to_string(peer.port) +
              ")\n"
              "assert(ServerLogManager.Instance.enabled == true)\n"
              "ServerLogManager.Send('a')\n"
              "ServerLogManager.Instance:Send('b')\n",
          "=t");
  const int c = peer.accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(Peer::read(c, "ab"), "ab");
  lua.run("ServerLogManager.Instance.enabled = false", "=t");
  EXPECT_FALSE(log.enabled());
  lua.run("ServerLogManager.Instance:Stop()", "=t");
  EXPECT_FALSE(log.hasSocket());
  EXPECT_THROW(lua.run("ServerLogManager.Start('127.0.0.1', 70000)", "=t"), std::exception);
}

}  // namespace
