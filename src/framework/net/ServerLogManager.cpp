/*
 * Carries text from Send to a TCP log server, opening the connection on demand. Start only stores
 * the address; the first Send starts the network thread and a connect, and its text waits in
 * _cache until onConnect flushes it through sendLocked. From then on writeLocked keeps one write
 * in flight, and onSend follows it with whatever gathered in _outgoing. A failed connect sets the
 * earliest time for the next one, which a later Send or the timer in onRetry starts. Completions
 * carry their own socket and give up when it is no longer _socket, so closing needs no wait for
 * them.
 */
#include "framework/net/ServerLogManager.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <stdexcept>
#include <string_view>

#include "engine/Log.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"

namespace vastmoor {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Log lines raised under the lock go into _logs and are written by the destructor after the
// unlock. A sink that calls Send again would otherwise block on _mutex, which is not recursive.
class ServerLogManager::Locked {
 public:
  explicit Locked(ServerLogManager& m) : _m(m), _lock(m._mutex) {}
  ~Locked() {
    // Taken out while still locked, so another thread's Locked can neither write these lines again
    // nor lose its own.
    auto lines = std::move(_m._logs);
    _m._logs.clear();
    _lock.unlock();
    for (auto& [level, line] : lines) {
      switch (level) {
        case Level::Debug: GameDebug::Log(line); break;
        case Level::Info: engine::Log::info(line); break;
        case Level::Error: engine::Log::error(line); break;
      }
    }
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  ServerLogManager& _m;
  std::unique_lock<std::mutex> _lock;
};

std::vector<ServerLogManager::Address> ServerLogManager::ResolveWithAsio(const std::string& host) {
  asio::io_context io;
  tcp::resolver resolver(io);
  std::vector<Address> out;
  for (const auto& entry : resolver.resolve(host, "")) {
    const auto address = entry.endpoint().address();
    out.push_back({address.is_v4() ? AF_INET : AF_INET6, address.to_string()});
  }
  return out;
}

void ServerLogManager::Start(const std::string& host, int32_t port) {
  if (port < 0 || port > 65535) {
    throw std::invalid_argument("ServerLogManager.Start: port out of range: " + std::to_string(port));
  }
  std::string choice;
  if (host.find(".com") != std::string::npos || host.find(".net") != std::string::npos) {
    // Runs without _mutex and before anything is changed, so a slow lookup does not hold up other
    // threads and a throw leaves the old address in use.
    const std::vector<Address> answers = (Resolve ? Resolve : ResolveWithAsio)(host);
    bool chosen = false;
    // The last IPv4 answer wins, else the first IPv6 one: for v6 A, v4 B, v4 C the choice goes A,
    // B, C, while for v4 B, v6 A it stays B.
    for (const auto& a : answers) {
      if (a.family == AF_INET) {
        choice = a.text;
        chosen = true;
      } else if (a.family == AF_INET6) {
        if (!chosen) choice = a.text;
        chosen = true;
      } else {
        engine::Log::info("Unknown addressFamily " + std::to_string(a.family));
      }
    }
  } else {
    choice = host;
  }
  engine::Log::info("log server ip = " + choice);
  // Set afresh on each Start: FileUtil's own reset clears it.
  FileUtil::ServerLogSink = [](const std::string& line) { Instance().Send(line + "\n"); };
  Locked lock(*this);
  _host = choice;
  _port = port;
  _enabled = true;
}

void ServerLogManager::Stop() {
  Locked lock(*this);
  // Must come before closeLocked, which drops the cache only when sending is off.
  _enabled = false;
  closeLocked();
}

void ServerLogManager::Send(const std::string& msg) {
  bool fresh = false;
  bool idle = false;
  {
    Locked lock(*this);
    if (!_enabled) return;
    idle = !_socket;
    fresh = idle && !waitingToRetryLocked();
  }
  // Logged before the connect starts, so that it precedes the connect's own lines.
  if (fresh) GameDebug::Log("new socket!!!");
  // Called without _mutex: Shutdown holds _threadMutex while it joins a thread whose completions
  // need _mutex, so taking the two nested here could deadlock.
  if (idle) ensureThread();
  Locked lock(*this);
  // The state is read again because Stop, a connect or a failure on another thread may have come
  // in while the lock was free.
  if (!_enabled) return;
  if (!_socket) {
    if (waitingToRetryLocked()) {
      cacheLocked(msg);
      armRetryLocked();
      return;
    }
    // Lost between the two locks: the thread already runs, only the line is owed.
    if (!fresh) _logs.emplace_back(Level::Debug, "new socket!!!");
    attemptLocked();
  }
  // Also covers an attempt that failed at once and left _socket null; the text then stays in the
  // cache.
  if (!_connected) {
    cacheLocked(msg);
    return;
  }
  sendLocked(msg);
}

void ServerLogManager::attemptLocked() {
  _socket = std::make_shared<Socket>(_io);
  _connected = false;
  _attemptStart = Clock::now();
  connectLocked(_socket);
}

bool ServerLogManager::enabled() const {
  std::lock_guard lock(_mutex);
  return _enabled;
}

void ServerLogManager::setEnabled(bool on) {
  std::lock_guard lock(_mutex);
  _enabled = on;
}

std::string ServerLogManager::host() const {
  std::lock_guard lock(_mutex);
  return _host;
}

int32_t ServerLogManager::port() const {
  std::lock_guard lock(_mutex);
  return _port;
}

std::string ServerLogManager::cache() const {
  std::lock_guard lock(_mutex);
  return _cache;
}

bool ServerLogManager::hasSocket() const {
  std::lock_guard lock(_mutex);
  return _socket != nullptr;
}

double ServerLogManager::reconnectInterval() const {
  std::lock_guard lock(_mutex);
  return _reconnectInterval;
}

void ServerLogManager::setReconnectInterval(double seconds) {
  if (!(seconds >= 0)) {
    throw std::invalid_argument("ServerLogManager.reconnectInterval: not a number of seconds >= 0: " +
                                std::to_string(seconds));
  }
  std::lock_guard lock(_mutex);
  _reconnectInterval = seconds;
  // A shorter wait than the one armed: the retry finds the new time when it fires.
  const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // Only shortens a wait. With an attempt started at 10 s and an interval of 5 s the retry is due
  // at 15 s; setting 2 s moves it to 12 s, while setting 8 s leaves it at 15 s.
  if (_retryNotBefore > _attemptStart + wait) _retryNotBefore = _attemptStart + wait;
  // Moving the expiry cancels the pending wait, so onRetry is called with operation_aborted and
  // waits again for the new time.
  if (_retryArmed) _retry.expires_at(_retryNotBefore);
}

int64_t ServerLogManager::cacheLimit() const {
  std::lock_guard lock(_mutex);
  return _cacheLimit;
}

void ServerLogManager::setCacheLimit(int64_t bytes) {
  if (bytes < 0) throw std::invalid_argument("ServerLogManager.cacheLimit: negative: " + std::to_string(bytes));
  std::lock_guard lock(_mutex);
  _cacheLimit = bytes;
}

void ServerLogManager::connectLocked(const SocketPtr& socket) {
  error_code ec;
  const auto address = asio::ip::make_address(_host, ec);
  // A literal address needs no lookup, so the connect starts on the caller's thread.
  if (!ec) return openAndConnectLocked(socket, tcp::endpoint(address, static_cast<uint16_t>(_port)));
  // A name used as it came: resolved on the network thread; the choice follows Start's (the
  // last IPv4 address, else the first IPv6 one), and the socket takes its family.
  asio::post(_io, [this, socket, host = _host, port = _port] {
    error_code rec;
    tcp::resolver resolver(_io);
    const auto results = resolver.resolve(host, std::to_string(port), rec);
    std::optional<tcp::endpoint> chosen;
    if (!rec) {
      for (const auto& entry : results) {
        const auto& e = entry.endpoint();
        if (e.address().is_v4() || !chosen) chosen = e;
      }
    }
    // An empty result without an error must become one, since *chosen is read below.
    if (!rec && !chosen) rec = asio::error::host_not_found;
    if (rec) return onConnect(socket, rec);
    Locked lock(*this);
    // The lookup ran without the lock, so the socket may have been closed or replaced meanwhile.
    if (_socket != socket) return;
    openAndConnectLocked(socket, *chosen);
  });
}

void ServerLogManager::openAndConnectLocked(const SocketPtr& socket, const tcp::endpoint& to) {
  error_code ec;
  socket->open(to.protocol(), ec);
  if (!ec) socket->set_option(asio::socket_base::keep_alive(true), ec);
  if (ec) {
    // No socket of that family to be had (descriptors exhausted, no IPv6): a failed connect.
    connectFailedLocked();
    // When called by way of attemptLocked, socket refers to the member _socket itself, which the
    // close has just reset, so it must not be used after this point.
    return;
  }
  socket->async_connect(to, [this, socket](const error_code& e) { onConnect(socket, e); });
}

void ServerLogManager::connectFailedLocked() {
  _logs.emplace_back(Level::Error, "SrvLog Connect error!!!!!!!");
  // Counted from the start of the attempt, not its failure: with 1 s, a refusal after 0.2 s leaves
  // 0.8 s to wait, and a timeout after 30 s leaves none.
  const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(_reconnectInterval));
  _retryNotBefore = _attemptStart + wait;
  closeLocked();
}

bool ServerLogManager::waitingToRetryLocked() const { return Clock::now() < _retryNotBefore; }

void ServerLogManager::armRetryLocked() {
  if (_retryArmed) return;
  _retryArmed = true;
  _retry.expires_at(_retryNotBefore);
  _retry.async_wait([this](const error_code& ec) { onRetry(ec); });
}

void ServerLogManager::onRetry(const error_code& ec) {
  Locked lock(*this);
  // Moved (the interval changed) or cancelled: a newer wait, or none, stands.
  if (ec == asio::error::operation_aborted) {
    // Still armed means the expiry was moved, so the wait is taken up again; Shutdown clears
    // _retryArmed before it cancels, which ends it.
    if (_retryArmed && _retry.expiry() == _retryNotBefore) {
      _retry.async_wait([this](const error_code& e) { onRetry(e); });
    }
    return;
  }
  // Cleared first, because armRetryLocked does nothing while it is set.
  _retryArmed = false;
  if (!_enabled || _socket || _cache.empty()) return;
  // A Send may have started an attempt just before this ran, and its failure sets a later time.
  if (waitingToRetryLocked()) return armRetryLocked();
  _logs.emplace_back(Level::Debug, "new socket!!!");
  attemptLocked();
}

void ServerLogManager::cacheLocked(const std::string& msg) {
  _cache += msg;
  const std::size_t limit = static_cast<std::size_t>(_cacheLimit);
  if (limit == 0 || _cache.size() - _droppedNoteSize <= limit) return;
  // Whole lines go, oldest first, until the rest fits; the note in front is made afresh.
  std::string_view rest = std::string_view(_cache).substr(_droppedNoteSize);
  const std::size_t excess = rest.size() - limit;
  // Searching from excess - 1 finds the first line end that frees enough. With a limit of 10 and
  // three lines of 5 bytes, excess is 5, the newline at index 4 matches, cut is 5 and 10 bytes
  // stay.
  std::size_t cut = rest.find('\n', excess - 1);
  cut = cut == std::string_view::npos ? rest.size() : cut + 1;
  int64_t lines = std::count(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut), '\n');
  // Without a newline far enough on, everything goes, and an unfinished last line counts as one.
  if (cut > 0 && rest[cut - 1] != '\n') ++lines;
  _droppedLines += lines;
  std::string note = "ServerLogManager: " + std::to_string(_droppedLines) +
                     " earlier lines dropped while the log server was unreachable (cacheLimit " +
                     std::to_string(limit) + " bytes)\n";
  // The remainder is copied before the assignment, because rest is a view into _cache.
  _cache = note + std::string(rest.substr(cut));
  _droppedNoteSize = note.size();
}

void ServerLogManager::clearCacheLocked() {
  _cache.clear();
  _droppedLines = 0;
  _droppedNoteSize = 0;
}

void ServerLogManager::sendLocked(const std::string& msg) {
  // Cached text goes first to keep the order. An empty msg, as from onConnect, just flushes the
  // cache.
  std::string text = _cache + msg;
  if (text.empty()) return;
  clearCacheLocked();
  if (_writing) {
    _outgoing += text;
    return;
  }
  writeLocked(std::move(text));
}

void ServerLogManager::writeLocked(std::string text) {
  // The completion handler shares ownership of the text, which must stay in place until the whole
  // write is done.
  auto data = std::make_shared<std::string>(std::move(text));
  _writing = true;
  try {
    asio::async_write(*_socket, asio::buffer(*data),
                      [this, socket = _socket, data](const error_code& e, std::size_t) { onSend(socket, e); });
  } catch (const std::exception&) {
    closeLocked();
  }
}

void ServerLogManager::closeLocked() {
  if (_socket) {
    error_code ignored;
    _socket->close(ignored);
    _socket.reset();
  }
  _connected = false;
  _writing = false;
  _outgoing.clear();
  // While sending is on, the cache survives a close and goes out on the next connection; _outgoing
  // does not.
  if (!_enabled) clearCacheLocked();
}

void ServerLogManager::onConnect(const SocketPtr& socket, const error_code& ec) {
  Locked lock(*this);
  if (_socket != socket) return;  // closed or replaced meanwhile
  if (ec) {
    connectFailedLocked();
    return;
  }
  if (!socket->is_open()) {
    closeLocked();
    return;
  }
  _connected = true;
  _logs.emplace_back(Level::Info, "SrvLog Connect success!!!!!!!");
  // This one read is there to notice the server closing the connection. Once it has completed, a
  // loss shows up only through a failing write.
  socket->async_read_some(asio::buffer(_buffer),
                          [this, socket](const error_code& e, std::size_t n) { onReceive(socket, e, n); });
  sendLocked("");
}

void ServerLogManager::onSend(const SocketPtr& socket, const error_code& ec) {
  Locked lock(*this);
  // closeLocked has already reset _writing, and a newer socket may have set it again, so a late
  // completion must not touch it.
  if (_socket != socket) return;
  _writing = false;
  if (ec) {
    closeLocked();
    return;
  }
  if (!_outgoing.empty()) writeLocked(std::exchange(_outgoing, {}));
}

void ServerLogManager::onReceive(const SocketPtr& socket, const error_code& ec, std::size_t bytes) {
  Locked lock(*this);
  if (_socket != socket) return;
  if (ec == asio::error::eof || (!ec && bytes == 0)) {
    _logs.emplace_back(Level::Info, "Lost connection from log server!!");
    closeLocked();
  } else if (ec) {
    closeLocked();
  }
  // Bytes from the server mean nothing; no further receive is started.
}

void ServerLogManager::ensureThread() {
  std::lock_guard lock(_threadMutex);
  if (_thread.joinable()) return;
  // A stopped context returns from run at once until it is restarted, and the work guard keeps run
  // from returning while nothing is pending.
  _io.restart();
  _work.emplace(asio::make_work_guard(_io));
  _thread = std::thread([this] {
    // An exception from a handler leaves run, which may simply be called again; a normal return
    // means the context was stopped.
    for (;;) {
      try {
        _io.run();
        return;
      } catch (const std::exception& e) {
        engine::Log::error(std::string("ServerLogManager: ") + e.what());
      }
    }
  });
}

void ServerLogManager::Shutdown() {
  {
    Locked lock(*this);
    closeLocked();
    _retryArmed = false;
    _retry.cancel();
    _retryNotBefore = {};
  }
  // _mutex is free again by now, since a completion still running may need it before the thread
  // can be joined.
  std::lock_guard lock(_threadMutex);
  _work.reset();
  _io.stop();
  if (_thread.joinable()) _thread.join();
}

void ServerLogManager::ResetForTests() {
  Shutdown();
  Resolve = &ResolveWithAsio;
  FileUtil::ServerLogSink = nullptr;
  Locked lock(*this);
  _enabled = false;
  _host.clear();
  _port = 0;
  // Needed besides Shutdown, whose close keeps the cache while sending is on.
  clearCacheLocked();
  _reconnectInterval = kDefaultReconnectInterval;
  _cacheLimit = kDefaultCacheLimit;
}

}  // namespace vastmoor
