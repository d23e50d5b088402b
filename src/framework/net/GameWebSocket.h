#pragma once
// One WebSocket connection for its owner (a script or the hall integration): the client's
// four events become five plain callbacks, open/close/error are logged, and sends are refused
// while the connection is not open. Main thread only; events arrive through the engine's
// main-thread queue.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class WebSocket;
}  // namespace engine

namespace vastmoor {

// A callback field that may hold several handlers: the hall integration adds its own,
// an assignment replaces whatever the field held.
template <class... A>
class WsCallback {
 public:
  using Handler = std::function<void(A...)>;

  void Add(Handler h) {
    if (h) handlers_.push_back(std::move(h));
  }
  WsCallback& operator=(Handler h) {
    handlers_.clear();
    Add(std::move(h));
    return *this;
  }
  void Clear() { handlers_.clear(); }
  bool empty() const { return handlers_.empty(); }
  const std::vector<Handler>& handlers() const { return handlers_; }

  // Runs every handler from a copy (a handler may reassign the field or drop its owner); one
  // that throws goes to onFail(what) and the others still run.
  template <class OnFail>
  void invoke(const OnFail& onFail, A... args) const {
    auto copy = handlers_;
    for (auto& h : copy) {
      try {
        h(args...);
      } catch (const std::exception& e) {
        onFail(e.what());
      } catch (...) {
        onFail("unknown exception");
      }
    }
  }

 private:
  std::vector<Handler> handlers_;
};

class GameWebSocket {
 public:
  using Bytes = std::vector<std::uint8_t>;

  GameWebSocket();
  // Drops the connections it made without further events.
  ~GameWebSocket();
  GameWebSocket(const GameWebSocket&) = delete;
  GameWebSocket& operator=(const GameWebSocket&) = delete;

  // The connection made by the last Connect (null before any). It keeps the io thread it
  // runs on, so a connection held elsewhere outlives this object intact.
  std::shared_ptr<engine::WebSocket> webSocket;
  WsCallback<> openCallback;
  WsCallback<const std::string&> receiveCallback;
  WsCallback<const Bytes&> bytesCallback;
  WsCallback<uint16_t, const std::string&> closeCallback;
  WsCallback<const std::string&> errorCallback;

  // Starts connecting to a ws:// or wss:// address and returns at once; a bad address comes
  // back as an error event. An earlier connection stays up and keeps reaching the callbacks.
  // Throws std::logic_error when no engine is running.
  void Connect(const std::string& address);
  // Starts closing webSocket. Throws std::logic_error before any Connect.
  void Close();
  // Sent as a text or binary frame when webSocket is open; otherwise logged and dropped.
  // Throw std::logic_error before any Connect.
  void SendString(const std::string& text);
  void SendBytes(const Bytes& bytes);

  // Kept while a connection made by Connect has not delivered its close event (every connection
  // ends with one, after the error event when it failed), dropped after the last one. The Lua
  // binding puts its reference to the script's object here, so that an object the script does
  // not keep still hears its events and becomes collectable once they are over.
  void KeepWhileLive(std::shared_ptr<void> holder);
  bool keptAlive() const { return keepAlive_ != nullptr; }

 private:
  void send(std::string data, bool binary, const char* op);
  void attach(engine::WebSocket& ws);

  // Every connection made by Connect whose close event has not been delivered yet.
  std::vector<std::shared_ptr<engine::WebSocket>> connections_;
  // Expires with this object, so a connection that outlives it (held by a script) goes quiet.
  std::shared_ptr<GameWebSocket*> self_;
  std::shared_ptr<void> keepAlive_;
};

}  // namespace vastmoor
