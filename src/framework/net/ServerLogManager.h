#pragma once
// Streams diagnostic text to a log server over one plain TCP connection. Best effort: text
// written while the connection is not up waits in memory and goes out when it comes up;
// nothing is acknowledged, and the text of a failed send is not sent again.
//
// Two settings (readable and writable from Lua as fields of the instance) keep a server that is
// down from costing much: a failed connect is not followed by another attempt before
// `reconnectInterval` seconds (default 1) have passed since it started, so a script that
// forwards every error line (the connect error included) here makes at most one attempt per
// interval; text written meanwhile waits, and the next attempt starts on its own once the
// interval is over. The waiting text keeps at most `cacheLimit` bytes (default 1 MiB, 0 for no
// limit): whole lines are dropped oldest first, and one line in front says how many.
//
// Connect, send and receive completions run on the manager's one network thread; the socket,
// the cache, `enabled` and the settings are shared with the callers of Send and change only
// under one lock. Completions never call into Lua.
#include <array>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/boot/Singleton.h"

namespace vastmoor {

class ServerLogManager : public Singleton<ServerLogManager> {
 public:
  // One resolver answer: the address family (AF_INET, AF_INET6 or another) and its text.
  struct Address {
    int family = 0;
    std::string text;
  };
  using Resolver = std::function<std::vector<Address>(const std::string& host)>;

  // Resolves names that hold ".com" or ".net" at Start; throws on failure. Tests replace it.
  // The system resolver through Asio; throws boost::system::system_error when it fails.
  static std::vector<Address> ResolveWithAsio(const std::string& host);
  static inline Resolver Resolve = &ResolveWithAsio;

  // Chooses the server address, stores it and the port and switches sending on. No
  // connection is made yet. A failed resolution throws and leaves everything as it was.
  void Start(const std::string& host, int32_t port);
  // Switches sending off and closes, which also drops the cached text.
  void Stop();
  // Queues the text while connecting, sends it once connected; nothing when not enabled.
  void Send(const std::string& msg);

  bool enabled() const;
  void setEnabled(bool on);

  static constexpr double kDefaultReconnectInterval = 1.0;
  static constexpr int64_t kDefaultCacheLimit = int64_t{1} << 20;
  // Seconds from the start of a failed connect to the next attempt; negative or NaN throws.
  double reconnectInterval() const;
  void setReconnectInterval(double seconds);
  // Bytes of waiting text kept (the line about dropped lines comes on top); 0 keeps all,
  // negative throws. A smaller limit applies from the next text on.
  int64_t cacheLimit() const;
  void setCacheLimit(int64_t bytes);

  // Read-only views for tests and diagnostics.
  std::string host() const;
  int32_t port() const;
  std::string cache() const;
  bool hasSocket() const;

  // Closes the connection and joins the network thread; a later Send starts it again.
  void Shutdown();
  // Shutdown, then back to the state of a fresh process (the resolver included).
  void ResetForTests();

 private:
  friend class Singleton<ServerLogManager>;
  using Socket = boost::asio::ip::tcp::socket;
  using SocketPtr = std::shared_ptr<Socket>;
  ServerLogManager() = default;

  // Holds _mutex; on release writes the lines queued meanwhile, so no log sink ever runs
  // under the lock.
  class Locked;
  enum class Level { Debug, Info, Error };

  void ensureThread();
  // These run with _mutex held.
  void attemptLocked();
  void connectLocked(const SocketPtr& socket);
  void openAndConnectLocked(const SocketPtr& socket, const boost::asio::ip::tcp::endpoint& to);
  void connectFailedLocked();
  bool waitingToRetryLocked() const;
  void armRetryLocked();
  void onRetry(const boost::system::error_code& ec);
  void cacheLocked(const std::string& msg);
  void clearCacheLocked();
  void sendLocked(const std::string& msg);
  void closeLocked();
  void writeLocked(std::string text);
  // Completions, on the network thread.
  void onConnect(const SocketPtr& socket, const boost::system::error_code& ec);
  void onSend(const SocketPtr& socket, const boost::system::error_code& ec);
  void onReceive(const SocketPtr& socket, const boost::system::error_code& ec, std::size_t bytes);

  mutable std::mutex _mutex;
  SocketPtr _socket;
  bool _connected = false;
  // A send is in flight; later text waits in _outgoing so that sends never interleave.
  bool _writing = false;
  std::string _outgoing;
  std::string _host;
  int32_t _port = 0;
  std::string _cache;
  // How many lines were dropped from the front of _cache, and the size of the line saying so.
  int64_t _droppedLines = 0;
  std::size_t _droppedNoteSize = 0;
  bool _enabled = false;
  double _reconnectInterval = kDefaultReconnectInterval;
  int64_t _cacheLimit = kDefaultCacheLimit;
  using Clock = std::chrono::steady_clock;
  Clock::time_point _attemptStart{};
  // No connect before this, after a failed one.
  Clock::time_point _retryNotBefore{};
  bool _retryArmed = false;
  std::array<char, 1024> _buffer{};
  std::vector<std::pair<Level, std::string>> _logs;

  boost::asio::io_context _io;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> _work;
  boost::asio::steady_timer _retry{_io};
  std::thread _thread;
  std::mutex _threadMutex;  // guards starting and joining the thread
};

}  // namespace vastmoor
