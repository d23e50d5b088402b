// GCC's TSan build warns on the fences inside Asio's handler invocation; they are sound.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "engine/net/WebSocket.h"

#include <stdexcept>

#include "engine/net/WebSocketService.h"
#include "engine/net/WsSession.h"

namespace engine {
namespace netdetail {

// Main thread only: the way back from drains to a WebSocket that may be gone.
struct WsLink {
  // Cleared by the WebSocket destructor. Queued drains hold this link weakly and never touch the
  // WebSocket except through here.
  WebSocket* owner = nullptr;

  void deliver(WsEvent& e) {
    WebSocket& ws = *owner;
    using Kind = WsEvent::Kind;
    using State = WebSocket::State;
    // Once Closed, later events are dropped. The exception is the Close queued right behind an
    // Error: that Error has already set Closed, so without the afterError flag its onClose would
    // be lost.
    if (ws.state_ == State::Closed && !(e.kind == WsEvent::Kind::Close && e.afterError)) return;
    switch (e.kind) {
      case Kind::Open: {
        // A close asked for while connecting wins over a handshake that finished meanwhile.
        if (ws.state_ != State::Connecting) return;
        ws.state_ = State::Open;
        // Runs a copy, because the callback may reassign onOpen or destroy the WebSocket that
        // holds it. Nothing touches ws afterwards.
        if (auto cb = ws.onOpen) cb();
        break;
      }
      case Kind::Message: {
        if (auto cb = ws.onMessage) cb(e.data, e.binary);
        break;
      }
      case Kind::Error: {
        ws.state_ = State::Closed;
        if (auto cb = ws.onError) cb(e.data);
        break;
      }
      case Kind::Close: {
        ws.state_ = State::Closed;
        if (auto cb = ws.onClose) cb(e.code, e.data);
        break;
      }
    }
  }
};

namespace {

void drainInbox(const std::weak_ptr<WsLink>& weak, const std::shared_ptr<WsInbox>& inbox) {
  std::vector<WsEvent> events;
  {
    std::lock_guard lock(inbox->mutex);
    // Taking the batch and clearing drainPosted under one lock means an event pushed later posts
    // its own drain. Callbacks then run unlocked, so the io thread can keep queueing.
    events.swap(inbox->events);
    inbox->drainPosted = false;
  }
  auto link = weak.lock();
  for (auto& e : events) {
    // A callback may destroy the WebSocket; the rest of the batch then goes nowhere.
    if (!link || !link->owner) return;
    link->deliver(e);
  }
}

bool validCloseCode(uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  // 1005 and 1006 only describe a close locally and may not travel in a frame. 1000 and 3000 pass,
  // 1015 and 2999 do not.
  return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

}  // namespace
}  // namespace netdetail

WebSocket::WebSocket(WebSocketService& service, std::string url)
    : core_(service.core()), url_(std::move(url)), link_(std::make_shared<netdetail::WsLink>()) {
  link_->owner = this;
}

WebSocket::~WebSocket() {
  link_->owner = nullptr;
  if (session_) session_->abandon();
}

void WebSocket::connect() {
  if (connected_) throw std::logic_error("WebSocket: connect called twice");
  connected_ = true;
  state_ = State::Connecting;
  auto inbox = std::make_shared<netdetail::WsInbox>();
  // Holds the poster, a weak link and the inbox but never the WebSocket, so the io thread can
  // still call it after the WebSocket is gone.
  std::function<void()> drain = [poster = core_->poster, weak = std::weak_ptr(link_), inbox] {
    if (poster) poster([weak, inbox] { netdetail::drainInbox(weak, inbox); });
  };
  // Reports a failure that has no running session through the same inbox and drain as session
  // events, so callers see the usual onError, then onClose.
  auto failNow = [&](std::string error) {
    {
      std::lock_guard lock(inbox->mutex);
      netdetail::pushAbnormalEnd(inbox->events, std::move(error));
      inbox->drainPosted = true;
    }
    drain();
  };
  WsUrl parsed;
  std::string error;
  if (core_->stopped.load()) return failNow("WebSocket service is stopped");
  if (!parseWsUrl(url_, parsed, error)) return failNow(error);
  try {
    session_ = netdetail::makeWsSession(core_, std::move(parsed), inbox, drain);
  } catch (const std::exception& e) {
    return failNow(e.what());
  }
  {
    std::lock_guard lock(core_->mutex);
    auto& list = core_->sessions;
    // The service's list is weak and only lets its destructor abandon live sessions; expired
    // entries are pruned on each connect.
    std::erase_if(list, [](auto& w) { return w.expired(); });
    list.push_back(session_);
  }
  session_->start();
}

WebSocket::State WebSocket::readyState() const { return core_->stopped.load() ? State::Closed : state_; }

WebSocket::Result WebSocket::send(std::string data, bool binary) {
  if (readyState() != State::Open) return {false, "WebSocket is not open"};
  session_->send(std::move(data), binary);
  return {};
}

WebSocket::Result WebSocket::sendText(std::string text) { return send(std::move(text), false); }
WebSocket::Result WebSocket::sendBinary(std::string bytes) { return send(std::move(bytes), true); }

WebSocket::Result WebSocket::close(uint16_t code, std::string reason) {
  State now = readyState();
  if (now != State::Connecting && now != State::Open) return {false, "WebSocket is not connecting or open"};
  if (!netdetail::validCloseCode(code)) return {false, "Invalid close code " + std::to_string(code)};
  // A control frame carries at most 125 bytes and the code takes two. The limit counts bytes, not
  // characters.
  if (reason.size() > 123) return {false, "Close reason longer than 123 bytes"};
  // Messages still reach onMessage while Closing, but a late Open is ignored; the Close event
  // moves the state to Closed.
  state_ = State::Closing;
  if (session_) session_->close(code, std::move(reason));
  return {};
}

}  // namespace engine
