// GCC's TSan build warns on the fences inside Asio's handler invocation; they are sound.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "engine/net/WsSession.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>

namespace engine::netdetail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Applied afresh to the TCP connect and to the TLS handshake, so together they may take up to 60
// seconds. Name resolution is not covered.
constexpr auto kConnectTimeout = std::chrono::seconds(30);
// 64 << 20 is 67,108,864 bytes. A larger incoming message makes the read fail, which ends the
// connection through fail().
constexpr size_t kMaxMessage = size_t{64} << 20;
constexpr size_t kWriteBuffer = 256 * 1024;

template <bool Tls>
using WsStream = std::conditional_t<Tls, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    websocket::stream<beast::tcp_stream>>;

// After construction everything here runs on the io thread, so the flags need no lock. Each async
// step captures self(), keeping the session alive until its last handler has run. terminated_ is
// set once, by closed(), fail() or doAbandon(), and handlers that complete later return without
// reporting anything.
template <bool Tls>
class WsSession final : public WsSessionBase {
 public:
  // core is copied into the base rather than moved, because the initializers after it still read
  // core->ioc.
  WsSession(std::shared_ptr<WsCore> core, WsUrl url, std::shared_ptr<WsInbox> inbox, std::function<void()> drain,
            std::unique_ptr<ssl::context> tls)
      : WsSessionBase(core, std::move(url), std::move(inbox), std::move(drain)),
        tls_(std::move(tls)),
        resolver_(core->ioc),
        ws_(makeStream(core->ioc, tls_.get())) {}

 private:
  static WsStream<Tls> makeStream(asio::io_context& ioc, ssl::context* tls) {
    if constexpr (Tls) {
      return WsStream<Tls>(ioc, *tls);
    } else {
      (void)tls;
      return WsStream<Tls>(ioc);
    }
  }

  std::shared_ptr<WsSession> self() { return std::static_pointer_cast<WsSession>(shared_from_this()); }
  auto& lowest() { return beast::get_lowest_layer(ws_); }

  void doStart() override {
    resolver_.async_resolve(url_.host, std::to_string(url_.port),
                            [s = self()](beast::error_code ec, tcp::resolver::results_type results) {
                              s->onResolve(ec, std::move(results));
                            });
  }

  void onResolve(beast::error_code ec, tcp::resolver::results_type results) {
    // An abandon may have run while the lookup was pending; its result is then dropped.
    if (terminated_) return;
    if (ec) return fail("Cannot resolve host " + url_.host + ": " + ec.message());
    lowest().expires_after(kConnectTimeout);
    // Tries the resolved addresses in turn, all under the one deadline set above.
    lowest().async_connect(results, [s = self()](beast::error_code e, const tcp::endpoint&) { s->onConnect(e); });
  }

  void onConnect(beast::error_code ec) {
    if (terminated_) return;
    if (ec) return fail("Cannot connect to " + url_.hostHeader() + ": " + ec.message());
    // Frames go out in pieces; Nagle would hold the last one back for an ACK.
    beast::error_code ignored;
    // A failure here only costs latency, so it does not end the connection.
    lowest().socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (Tls) {
      auto& tls = ws_.next_layer();
      beast::error_code notAddress;
      asio::ip::make_address(url_.host, notAddress);
      // SNI names hosts, not addresses.
      if (notAddress && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str()))
        return fail("TLS setup failed: cannot set the server name");
      tls.set_verify_mode(ssl::verify_peer);
      // The certificate must chain to a trusted root and also match the host from the URL; either
      // mismatch fails the handshake.
      tls.set_verify_callback(ssl::host_name_verification(url_.host));
      lowest().expires_after(kConnectTimeout);
      tls.async_handshake(ssl::stream_base::client, [s = self()](beast::error_code e) {
        if (s->terminated_) return;
        if (e) return s->fail("TLS handshake failed: " + e.message());
        s->handshake();
      });
    } else {
      handshake();
    }
  }

  void handshake() {
    // The WebSocket layer keeps its own timeouts from here on.
    lowest().expires_never();
    // Beast's client defaults limit the opening and closing handshakes but set no idle timeout, so
    // a quiet connection stays up.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "vastmoor"); }));
    ws_.read_message_max(kMaxMessage);
    // Client frames are masked through this buffer; the 4 KiB default costs a syscall per 4 KiB.
    ws_.write_buffer_bytes(kWriteBuffer);
    ws_.async_handshake(url_.hostHeader(), url_.target, [s = self()](beast::error_code ec) {
      if (s->terminated_) return;
      if (ec) return s->fail("WebSocket handshake failed: " + ec.message());
      s->open_ = true;
      s->emit({WsEvent::Kind::Open, {}, false, 0});
      s->read();
      if (s->closePending_) s->startClose();
    });
  }

  void read() {
    // Only one read is ever outstanding: the next starts from onRead once the message has been
    // copied out of buffer_.
    ws_.async_read(buffer_, [s = self()](beast::error_code ec, size_t) { s->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (terminated_) return;
    // The peer closed first. Beast has answered its close frame by the time the read ends with
    // this code.
    if (ec == websocket::error::closed) return closed();
    // Our own close took the read over; its completion reports the end.
    if (ec == asio::error::operation_aborted && closeSent_) return;
    if (ec) return fail("Connection lost: " + ec.message());
    auto data = buffer_.data();
    // flat_buffer keeps the whole message in one contiguous block, so a single copy takes it.
    emit({WsEvent::Kind::Message, std::string(static_cast<const char*>(data.data()), data.size()), !ws_.got_text(), 0});
    buffer_.consume(buffer_.size());
    read();
  }

  void doSend(std::string data, bool binary) override {
    if (terminated_ || !open_ || closePending_) return;
    outbox_.push_back({std::move(data), binary});
    // Beast allows one write at a time. While one is running, the message just waits in outbox_
    // and writeNext picks it up.
    if (!writing_) writeNext();
  }

  void writeNext() {
    if (outbox_.empty()) {
      writing_ = false;
      // A close waits for the queue: send A, send B, close goes out as A, B, then the close frame.
      if (closePending_) startClose();
      return;
    }
    writing_ = true;
    // Set for each message, since the queue may mix text and binary.
    ws_.text(!outbox_.front().binary);
    // The buffer only points at the front entry's bytes, so the entry is popped after the write
    // completes. Appending to a deque leaves that reference valid.
    ws_.async_write(asio::buffer(outbox_.front().data), [s = self()](beast::error_code ec, size_t) {
      if (s->terminated_) return;
      if (ec) return s->fail("Connection lost: " + ec.message());
      s->outbox_.pop_front();
      s->writeNext();
    });
  }

  void doClose(uint16_t code, std::string reason) override {
    if (terminated_ || closePending_) return;
    closePending_ = true;
    closeCode_ = code;
    closeReason_ = std::move(reason);
    if (!open_) {
      // Still connecting: give up; the pending step fails and reports the close.
      resolver_.cancel();
      beast::error_code ignored;
      lowest().socket().close(ignored);
      return;
    }
    if (!writing_) startClose();
  }

  void startClose() {
    // The close frame may go out once only, though doClose and writeNext can both lead here.
    if (closeSent_ || terminated_) return;
    closeSent_ = true;
    websocket::close_reason reason;
    reason.code = closeCode_;
    // The reason field has a fixed capacity, and assigning a longer string would throw.
    reason.reason = closeReason_.substr(0, reason.reason.max_size());
    // The pending read may see the peer's close frame first. Whichever handler reaches closed()
    // first reports it, and the other finds terminated_ set.
    ws_.async_close(reason, [s = self()](beast::error_code ec) {
      if (s->terminated_) return;
      if (ec) return s->fail("Close failed: " + ec.message());
      s->closed();
    });
  }

  // The close handshake is done: report the peer's code and reason.
  void closed() {
    if (terminated_) return;
    terminated_ = true;
    auto& r = ws_.reason();
    // A close frame without a code reads as 1005, as browsers report it.
    uint16_t code = r.code ? static_cast<uint16_t>(r.code) : uint16_t{1005};
    emit({WsEvent::Kind::Close, std::string(r.reason.data(), r.reason.size()), false, code});
  }

  void doAbandon() override {
    // Set before cancelling, so the aborted handlers return silently and release their references
    // to the session.
    terminated_ = true;
    resolver_.cancel();
    beast::error_code ignored;
    lowest().socket().close(ignored);
  }

  void fail(std::string text) {
    if (terminated_) return;
    terminated_ = true;
    // A close requested while connecting is not an error: close(1000, "bye") cancels the lookup,
    // its handler arrives here, and onClose gets 1000 and "bye" without onError.
    if (closePending_ && !open_) {
      emit({WsEvent::Kind::Close, closeReason_, false, closeCode_});
    } else {
      emitAbnormalEnd(std::move(text));
    }
    beast::error_code ignored;
    // Aborts whatever read or write is still pending; those handlers stop at terminated_.
    lowest().socket().close(ignored);
  }

  struct Outgoing {
    std::string data;
    bool binary;
  };

  std::unique_ptr<ssl::context> tls_;
  tcp::resolver resolver_;
  WsStream<Tls> ws_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> outbox_;
  bool open_ = false;
  bool writing_ = false;
  bool closePending_ = false;
  bool closeSent_ = false;
  bool terminated_ = false;
  uint16_t closeCode_ = 1000;
  std::string closeReason_;
};

}  // namespace

// Carries a main-thread call over to the io thread with a strong reference to the session. The
// lambda is mutable so that captured strings can be moved on. Once the service has stopped, calls
// are dropped.
template <class F>
void WsSessionBase::hop(F&& f) {
  if (core_->stopped.load()) return;
  asio::post(core_->ioc, [s = shared_from_this(), fn = std::forward<F>(f)]() mutable { fn(*s); });
}

void WsSessionBase::start() {
  hop([](WsSessionBase& s) { s.doStart(); });
}

void WsSessionBase::send(std::string data, bool binary) {
  hop([d = std::move(data), binary](WsSessionBase& s) mutable { s.doSend(std::move(d), binary); });
}

void WsSessionBase::close(uint16_t code, std::string reason) {
  hop([code, r = std::move(reason)](WsSessionBase& s) mutable { s.doClose(code, std::move(r)); });
}

void WsSessionBase::abandon() {
  // The service destructor calls this before setting stopped; in the other order hop would discard
  // it and the connection would stay up.
  hop([](WsSessionBase& s) { s.doAbandon(); });
}

void WsSessionBase::emit(WsEvent event) {
  bool post = false;
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->events.push_back(std::move(event));
    // One drain serves all events queued before it runs: three quick messages post once. The drain
    // takes this mutex itself, so it is posted after the lock is released.
    post = !inbox_->drainPosted;
    inbox_->drainPosted = true;
  }
  if (post) postDrain_();
}

void WsSessionBase::emitAbnormalEnd(std::string error) {
  bool post = false;
  {
    std::lock_guard lock(inbox_->mutex);
    // Both events go in under one lock, so no drain can find the Error without its Close.
    pushAbnormalEnd(inbox_->events, std::move(error));
    post = !inbox_->drainPosted;
    inbox_->drainPosted = true;
  }
  if (post) postDrain_();
}

// The caller holds the inbox mutex. The final true marks the Close as afterError, which lets it
// past the Closed check in WsLink::deliver.
void pushAbnormalEnd(std::vector<WsEvent>& events, std::string error) {
  events.push_back({WsEvent::Kind::Error, std::move(error), false, 0});
  events.push_back({WsEvent::Kind::Close, {}, false, kAbnormalClosure, true});
}

// Runs on the thread that calls connect(), which turns an exception from here into onError and
// onClose.
std::shared_ptr<WsSessionBase> makeWsSession(std::shared_ptr<WsCore> core, WsUrl url, std::shared_ptr<WsInbox> inbox,
                                             std::function<void()> drain) {
  if (!url.secure) return std::make_shared<WsSession<false>>(core, std::move(url), inbox, std::move(drain), nullptr);
  auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
  tls->set_default_verify_paths();
  std::vector<std::string> cas;
  {
    std::lock_guard lock(core->mutex);
    // Copied so that the files are read without holding the lock.
    cas = core->caFiles;
  }
  for (auto& path : cas) {
    beast::error_code ec;
    tls->load_verify_file(path, ec);
    // One unreadable CA file refuses the connection instead of continuing with fewer trust
    // anchors.
    if (ec) throw std::runtime_error("Cannot load CA file " + path + ": " + ec.message());
  }
  return std::make_shared<WsSession<true>>(core, std::move(url), inbox, std::move(drain), std::move(tls));
}

}  // namespace engine::netdetail
