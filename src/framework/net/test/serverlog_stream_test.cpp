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

#include "engine/Engine.h"
#include "engine/Log.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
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

// A free TCP port on ::1, or 0 when the host has no IPv6 loopback.
uint16_t freeV6Port() {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin6_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// socat accepting one connection on ::1 and writing what it reads to a file.
class SocatV6Sink {
 public:
  explicit SocatV6Sink(uint16_t port) : _port(port) {
    const std::string base = (fs::temp_directory_path() / ("serverlog6_" + std::to_string(::getpid()))).string() + "_" +
                             std::to_string(port);
    _out = base + ".txt";
    _pid = base + ".pid";
    fs::remove(_out);
    const std::string cmd = "timeout 20 socat -u TCP6-LISTEN:" + std::to_string(port) +
                            ",reuseaddr,bind=[::1] OPEN:" + _out + ",creat & echo $! > " + _pid;
    _started = std::system(cmd.c_str()) == 0;
  }
  ~SocatV6Sink() {
    std::system(("kill $(cat " + _pid + ") 2>/dev/null").c_str());
    fs::remove(_out);
    fs::remove(_pid);
  }
  SocatV6Sink(const SocatV6Sink&) = delete;
  SocatV6Sink& operator=(const SocatV6Sink&) = delete;

  // Waits until socat listens (seen in /proc/net/tcp6, so that no probe takes its one connection).
  bool listening() const {
    char want[64];
    std::snprintf(want, sizeof want, "00000000000000000000000001000000:%04X", _port);
    for (int i = 0; _started && i < 100; ++i) {
      std::ifstream tcp("/proc/net/tcp6");
      std::string line;
      while (std::getline(tcp, line))
        if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // What socat wrote, once it equals want or the time is up.
  std::string read(const std::string& want) const {
    std::string got;
    for (int i = 0; i < 100 && got != want; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(_out);
      std::stringstream text;
      text << in.rdbuf();
      got = text.str();
    }
    return got;
  }

 private:
  uint16_t _port;
  bool _started = false;
  std::string _out;
  std::string _pid;
};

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

// Guards the socket family: an IPv6 server (an address text, or the only answer for a ".net"
// name) never reached because the socket was always opened as IPv4.
TEST_F(ServerLogThreaded, IPv6ServerIsReached) {
  struct Case {
    std::string name;
    std::string host;
  };
  const std::vector<Case> cases = {
      {"address text", "::1"},
      {"name with only an IPv6 answer", "v6only.example.net"},
  };
  ServerLogManager::Resolve = [](const std::string&) {
    return std::vector<ServerLogManager::Address>{{AF_INET6, "::1"}};
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t port = freeV6Port();
    ASSERT_NE(port, 0) << "no IPv6 loopback";
    SocatV6Sink sink(port);
    ASSERT_TRUE(sink.listening());
    log.Start(c.host, port);
    EXPECT_EQ(log.host(), "::1");
    log.Send("over ");
    log.Send("IPv6\n");
    EXPECT_EQ(sink.read("over IPv6\n"), "over IPv6\n");
    EXPECT_EQ(lines.count("SrvLog Connect error!!!!!!!"), 0);
    log.Stop();
  }
}

// Guards reconnect spacing: a failed connect followed by one attempt per text (a script that
// forwards error lines here tries once per frame); with the server up again the retry starts on
// its own and the waiting lines arrive in order.
TEST_F(ServerLogThreaded, FailedConnectIsRetriedOncePerInterval) {
  EXPECT_EQ(log.reconnectInterval(), 1.0);
  uint16_t port = 0;
  { port = Peer().port; }  // free again: nothing listens there now
  log.setReconnectInterval(3600);
  log.Start("127.0.0.1", port);
  log.Send("line 0\n");
  ASSERT_TRUE(lines.waitFor("SrvLog Connect error!!!!!!!"));
  std::string want = "line 0\n";
  for (int i = 1; i < 60; ++i) {
    log.Send("line " + std::to_string(i) + "\n");
    want += "line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(lines.count("new socket!!!"), 1);
  EXPECT_FALSE(log.hasSocket());
  EXPECT_EQ(log.cache(), want);
  Peer peer(8, port);
  log.setReconnectInterval(0.05);  // shortens the wait already running; no text needed
  const int c = peer.accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(Peer::read(c, want), want);
  EXPECT_EQ(lines.count("new socket!!!"), 2);
  EXPECT_EQ(lines.count("SrvLog Connect error!!!!!!!"), 1);
  EXPECT_THROW(log.setReconnectInterval(-1), std::invalid_argument);
}

// Guards the cache bound: text kept without limit while the server is down. Whole lines go
// oldest first, one line in front counts them, and the server gets exactly what was kept.
TEST_F(ServerLogThreaded, CacheKeepsTheNewestLinesWithinTheLimit) {
  EXPECT_EQ(log.cacheLimit(), int64_t{1} << 20);
  auto note = [](int n, int limit) {
    return "ServerLogManager: " + std::to_string(n) +
           " earlier lines dropped while the log server was unreachable (cacheLimit " + std::to_string(limit) +
           " bytes)\n";
  };
  struct Case {
    std::string name;
    int64_t limit;
    std::vector<std::string> sends;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"fits", 20, {"aaaa\n", "bbbb\n", "cccc\n", "dddd\n"}, "aaaa\nbbbb\ncccc\ndddd\n"},
      {"one line over",
       20,
       {"aaaa\n", "bbbb\n", "cccc\n", "dddd\n", "eeee\n"},
       note(1, 20) + "bbbb\ncccc\ndddd\neeee\n"},
      {"drops add up in one note",
       10,
       {"aaaa\n", "bbbb\n", "cccc\n", "dddd\n", "eeee\n"},
       note(3, 10) + "dddd\neeee\n"},
      {"texts without line ends make one line", 8, {"ab", "cd\n", "ef", "gh", "ij\n"}, note(1, 8) + "efghij\n"},
      {"a line longer than the limit goes whole", 6, {"abc\n", "defghij"}, note(2, 6)},
      {"no limit", 0, {std::string(3000, 'x'), "\n"}, std::string(3000, 'x') + "\n"},
  };
  uint16_t port = 0;
  { port = Peer().port; }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.ResetForTests();
    log.setReconnectInterval(3600);
    log.setCacheLimit(c.limit);
    log.Start("127.0.0.1", port);
    for (auto& text : c.sends) log.Send(text);
    EXPECT_EQ(log.cache(), c.kept);
  }
  // What was kept is what the server gets once the refused connect is over.
  for (int i = 0; i < 500 && log.hasSocket(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(log.hasSocket());
  Peer peer(8, port);
  log.setReconnectInterval(0);
  log.Send("after\n");
  const int c = peer.accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(Peer::read(c, cases.back().kept + "after\n"), cases.back().kept + "after\n");
  EXPECT_EQ(log.cache(), "");
  EXPECT_THROW(log.setCacheLimit(-1), std::invalid_argument);
  EXPECT_EQ(log.cacheLimit(), 0);
}

// Guards the Lua path of reconnect spacing: a __G__TRACKBACK__ that forwards every error line
// here, the connect error included, making one connect attempt per frame while the server is
// down; once it is up the waiting lines arrive in order, and later ones on the same connection.
TEST_F(ServerLogThreaded, TracebackForwardingWhileServerIsDown) {
  engine::Engine engine;
  auto& host = vastmoor::LuaInterface::Instance();
  host.ResetForTests();
  host.Init();
  host.DoString(R"(
    package.preload.Main = function()
      function __G__TRACKBACK__(msg) ServerLogManager.Send(msg .. "\n") end
    end
  )",
                true);
  host.StartMain();
  ASSERT_TRUE(host.hasTraceback());
  uint16_t port = 0;
  { port = Peer().port; }  // free again: nothing listens there now
  host.DoString("ServerLogManager.Start('127.0.0.1', " + std::to_string(port) +
                    ")\n"
                    "ServerLogManager.Instance.reconnectInterval = 3600",
                true);
  for (int i = 0; i < 60; ++i) {
    engine::Log::error("frame " + std::to_string(i));
    engine.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The connect error came back through the handler as one more line to send.
  for (int i = 0; i < 500 && log.cache().find("SrvLog Connect error!!!!!!!") == std::string::npos; ++i) {
    engine.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(log.cache().find("SrvLog Connect error!!!!!!!"), std::string::npos);
  EXPECT_EQ(lines.count("new socket!!!"), 1);
  EXPECT_EQ(lines.count("SrvLog Connect error!!!!!!!"), 1);

  Peer peer(8, port);
  host.DoString("ServerLogManager.Instance.reconnectInterval = 0.05", true);
  const int c = peer.accept();
  ASSERT_GE(c, 0);
  std::string got;
  while (got.find("frame 59\n") == std::string::npos) {
    std::string part = Peer::readOnce(c);
    if (part.empty()) break;
    got += part;
  }
  size_t at = 0;
  for (int i = 0; i < 60; ++i) {
    const size_t next = got.find("frame " + std::to_string(i) + "\n", at);
    ASSERT_NE(next, std::string::npos) << "frame " << i << " missing or out of order in: " << got;
    at = next;
  }
  ASSERT_TRUE(lines.waitFor("SrvLog Connect success!!!!!!!"));
  engine::Log::error("after the server came up");
  engine.step();
  std::string more;
  while (more.find("after the server came up\n") == std::string::npos) {
    std::string part = Peer::readOnce(c);
    if (part.empty()) break;
    more += part;
  }
  EXPECT_NE(more.find("after the server came up\n"), std::string::npos);
  EXPECT_EQ(lines.count("new socket!!!"), 2);
  host.ResetForTests();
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
  // The two settings read and write as fields; bad values raise.
  lua.run(
      "local m = ServerLogManager.Instance\n"
      "assert(m.cacheLimit == 1048576 and m.reconnectInterval == 1)\n"
      "m.cacheLimit = 4096\n"
      "m.reconnectInterval = 2.5\n",
      "=t");
  EXPECT_EQ(log.cacheLimit(), 4096);
  EXPECT_EQ(log.reconnectInterval(), 2.5);
  EXPECT_THROW(lua.run("ServerLogManager.Instance.cacheLimit = -1", "=t"), std::exception);
  EXPECT_THROW(lua.run("ServerLogManager.Instance.reconnectInterval = 0/0", "=t"), std::exception);
  EXPECT_EQ(log.cacheLimit(), 4096);
}

}  // namespace
