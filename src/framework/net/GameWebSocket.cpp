#include "framework/net/GameWebSocket.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/net/WebSocket.h"
#include "engine/net/WebSocketService.h"
#include "framework/diag/GameDebug.h"

namespace vastmoor {
namespace {

// One io thread for every connection of the running engine; it goes away with the last
// connection, and a new engine gets a new one (its queue is another).
std::shared_ptr<engine::WebSocketService> serviceOfCurrentEngine() {
  static std::weak_ptr<engine::WebSocketService> shared;
  static std::weak_ptr<engine::MainThreadQueue> sharedQueue;
  engine::Engine* e = engine::Engine::current();
  if (!e) throw std::logic_error("GameWebSocket:Connect: no engine is running");
  std::weak_ptr<engine::MainThreadQueue> queue = e->mainThreadQueueHandle();
  auto service = shared.lock();
  bool sameQueue = !queue.owner_before(sharedQueue) && !sharedQueue.owner_before(queue);
  if (service && sameQueue) return service;
  service = std::make_shared<engine::WebSocketService>(e->weakPoster());
  shared = service;
  sharedQueue = queue;
  return service;
}

// A throwing handler is logged and the connection goes on.
auto failed(const char* event) {
  return [event](const char* what) {
    GameDebug::LogError(fmt::format("GameWebSocket: the {} callback failed: {}", event, what));
  };
}

}  // namespace

GameWebSocket::GameWebSocket() : self_(std::make_shared<GameWebSocket*>(this)) {}

GameWebSocket::~GameWebSocket() {
  // A handler running now holds a share of self_; this tells it the object is gone.
  *self_ = nullptr;
  self_.reset();
  // Connections a script still holds outlive this object but must not call into it.
  for (auto& ws : connections_) {
    ws->onOpen = nullptr;
    ws->onMessage = nullptr;
    ws->onError = nullptr;
    ws->onClose = nullptr;
  }
}

void GameWebSocket::Connect(const std::string& address) {
  auto service = serviceOfCurrentEngine();
  std::shared_ptr<engine::WebSocket> ws(new engine::WebSocket(*service, address),
                                        [service](engine::WebSocket* p) { delete p; });
  attach(*ws);
  connections_.push_back(ws);
  webSocket = ws;
  ws->connect();
}

void GameWebSocket::attach(engine::WebSocket& ws) {
  std::weak_ptr<GameWebSocket*> weak = self_;
  // A field copies its handlers before the first runs, so a callback may reassign the field or
  // drop this object; after the handlers only the close event looks at the object again, once
  // it has checked that the object is still there.
  ws.onOpen = [weak] {
    auto self = weak.lock();
    if (!self || !*self) return;
    GameDebug::Log("WebSocket Open!");
    (*self)->openCallback.invoke(failed("open"));
  };
  ws.onMessage = [weak](const std::string& data, bool binary) {
    auto self = weak.lock();
    if (!self || !*self) return;
    GameWebSocket& me = **self;
    if (binary) {
      if (me.bytesCallback.empty()) return;
      Bytes bytes(data.begin(), data.end());
      me.bytesCallback.invoke(failed("bytes"), bytes);
    } else {
      if (me.receiveCallback.empty()) return;
      me.receiveCallback.invoke(failed("receive"), data);
    }
  };
  ws.onClose = [weak, which = &ws](uint16_t code, const std::string& reason) {
    auto self = weak.lock();
    if (!self || !*self) return;
    GameWebSocket& me = **self;
    GameDebug::Log(fmt::format("WebSocket closed! Code: {} Message: {}", code, reason));
    me.closeCallback.invoke(failed("close"), code, reason);
    if (!*self) return;  // a handler dropped the object
    // A handler may have connected again; the object then stays kept for that connection.
    // The keeper only goes at the end of this handler: dropping it collects nothing by itself.
    std::shared_ptr<void> done;
    std::shared_ptr<engine::WebSocket> finished;
    auto it = std::find_if(me.connections_.begin(), me.connections_.end(),
                           [which](const auto& c) { return c.get() == which; });
    if (it != me.connections_.end()) {
      finished = std::move(*it);
      me.connections_.erase(it);
    }
    if (me.connections_.empty()) done = std::move(me.keepAlive_);
  };
  ws.onError = [weak](const std::string& error) {
    auto self = weak.lock();
    if (!self || !*self) return;
    GameDebug::LogError(fmt::format("WebSocket Error! Message: {}", error));
    (*self)->errorCallback.invoke(failed("error"), error);
  };
}

void GameWebSocket::KeepWhileLive(std::shared_ptr<void> holder) {
  if (!connections_.empty()) keepAlive_ = std::move(holder);
}

void GameWebSocket::Close() {
  if (!webSocket) throw std::logic_error("GameWebSocket:Close: no connection yet; call Connect first");
  engine::Log::info("Closing!");
  auto started = webSocket->close();
  if (!started) GameDebug::LogWarning("GameWebSocket:Close: " + started.error);
}

void GameWebSocket::SendString(const std::string& text) { send(text, false, "SendString"); }

void GameWebSocket::SendBytes(const Bytes& bytes) { send(std::string(bytes.begin(), bytes.end()), true, "SendBytes"); }

void GameWebSocket::send(std::string data, bool binary, const char* op) {
  if (!webSocket) throw std::logic_error(fmt::format("GameWebSocket:{}: no connection yet; call Connect first", op));
  if (webSocket->readyState() != engine::WebSocket::State::Open) {
    GameDebug::LogError("WebSocket is not open.");
    return;
  }
  if (binary)
    webSocket->sendBinary(std::move(data));
  else
    webSocket->sendText(std::move(data));
}

}  // namespace vastmoor
