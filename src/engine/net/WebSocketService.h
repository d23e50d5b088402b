#pragma once
// The io thread every WebSocket shares: name resolution, connects, TLS and framing run
// there; events come back to the main thread through the poster.
#include <memory>
#include <string>
#include <thread>

#include "engine/net/NetPoster.h"

namespace engine {

namespace netdetail {
struct WsCore;
}

class WebSocketService {
 public:
  explicit WebSocketService(NetPoster poster);
  // Drops every connection still up (without events) and joins the io thread.
  ~WebSocketService();
  WebSocketService(const WebSocketService&) = delete;
  WebSocketService& operator=(const WebSocketService&) = delete;

  // A PEM file of extra trust anchors for wss://, on top of the system store; applies
  // to connections made afterwards.
  void addCaFile(std::string path);

  const std::shared_ptr<netdetail::WsCore>& core() const { return core_; }

 private:
  std::shared_ptr<netdetail::WsCore> core_;
  std::thread thread_;
};

}  // namespace engine
