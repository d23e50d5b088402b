#pragma once
// The io-thread half of a WebSocket. Calls from the main thread are posted to the io
// thread; events go back through an inbox that keeps at most one drain posted.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/NetPoster.h"
#include "engine/net/WsUrl.h"

namespace engine::netdetail {

class WsSessionBase;

struct WsCore {
  boost::asio::io_context ioc;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  NetPoster poster;
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::vector<std::string> caFiles;
  std::vector<std::weak_ptr<WsSessionBase>> sessions;
};

struct WsEvent {
  enum class Kind { Open, Message, Error, Close } kind;
  std::string data;  // message bytes, error text or close reason
  bool binary = false;
  uint16_t code = 0;
  // A close that follows an error: the connection already reads Closed, the close still goes out.
  bool afterError = false;
};

// The status a connection reports when it ended without a close frame; never sent on the wire.
constexpr uint16_t kAbnormalClosure = 1006;

// Appends the two events of an abnormal end, in the order they are delivered.
void pushAbnormalEnd(std::vector<WsEvent>& events, std::string error);

struct WsInbox {
  std::mutex mutex;
  std::vector<WsEvent> events;
  bool drainPosted = false;
};

class WsSessionBase : public std::enable_shared_from_this<WsSessionBase> {
 public:
  virtual ~WsSessionBase() = default;

  // Main thread; each hops to the io thread.
  void start();
  void send(std::string data, bool binary);
  void close(uint16_t code, std::string reason);
  void abandon();

 protected:
  WsSessionBase(std::shared_ptr<WsCore> core, WsUrl url, std::shared_ptr<WsInbox> inbox, std::function<void()> drain)
      : core_(std::move(core)), url_(std::move(url)), inbox_(std::move(inbox)), postDrain_(std::move(drain)) {}

  virtual void doStart() = 0;
  virtual void doSend(std::string data, bool binary) = 0;
  virtual void doClose(uint16_t code, std::string reason) = 0;
  virtual void doAbandon() = 0;

  void emit(WsEvent event);
  // The connection failed or was lost without a close frame: an error, then a close with 1006.
  void emitAbnormalEnd(std::string error);

  std::shared_ptr<WsCore> core_;
  WsUrl url_;

 private:
  template <class F>
  void hop(F&& f);

  std::shared_ptr<WsInbox> inbox_;
  std::function<void()> postDrain_;
};

// Makes the session for a parsed address; CA files are read now.
std::shared_ptr<WsSessionBase> makeWsSession(std::shared_ptr<WsCore> core, WsUrl url, std::shared_ptr<WsInbox> inbox,
                                             std::function<void()> drain);

}  // namespace engine::netdetail
