#pragma once
// A WebSocket client connection, used from the main thread. Set the event callbacks,
// then connect(); the events arrive on the main thread while it drains its queue.
// Every connection that connect() started ends with exactly one onClose: with the peer's
// code and reason when a close frame was exchanged; when the connection failed or was lost,
// onError comes first and onClose follows with 1006 and no reason, as browsers report it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class WebSocketService;

namespace netdetail {
class WsSessionBase;
struct WsCore;
struct WsLink;
}  // namespace netdetail

class WebSocket {
 public:
  enum class State { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

  struct Result {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
  };

  std::function<void()> onOpen;
  std::function<void(const std::string& data, bool binary)> onMessage;
  std::function<void(const std::string& error)> onError;
  std::function<void(uint16_t code, const std::string& reason)> onClose;

  WebSocket(WebSocketService& service, std::string url);
  // Drops the connection without further events.
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // Starts connecting and returns at once; a bad address comes back as onError.
  // Connecting twice throws std::logic_error.
  void connect();
  // Queued and written in order; refused unless the state is Open.
  Result sendText(std::string text);
  Result sendBinary(std::string bytes);
  // Starts the close handshake (or gives up connecting). Refused when already closing
  // or closed, for a code a peer may not receive, or a reason over 123 bytes.
  Result close(uint16_t code = 1000, std::string reason = {});

  // Closed once the service is gone, whatever the connection last reported.
  State readyState() const;
  const std::string& url() const { return url_; }

 private:
  friend struct netdetail::WsLink;
  Result send(std::string data, bool binary);

  std::shared_ptr<netdetail::WsCore> core_;
  std::string url_;
  State state_ = State::Closed;
  bool connected_ = false;
  std::shared_ptr<netdetail::WsLink> link_;
  std::shared_ptr<netdetail::WsSessionBase> session_;
};

}  // namespace engine
