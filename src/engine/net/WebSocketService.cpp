// GCC's TSan build warns on the fences inside Asio's handler invocation; they are sound.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "engine/net/WebSocketService.h"

#include <boost/asio/post.hpp>

#include "engine/net/WsSession.h"

namespace engine {

WebSocketService::WebSocketService(NetPoster poster) : core_(std::make_shared<netdetail::WsCore>()) {
  core_->poster = std::move(poster);
  core_->work.emplace(boost::asio::make_work_guard(core_->ioc));
  thread_ = std::thread([core = core_] {
    for (;;) {
      try {
        core->ioc.run();
        return;
      } catch (...) {
        // A throwing handler must not take the other connections down with it.
      }
    }
  });
}

WebSocketService::~WebSocketService() {
  std::vector<std::weak_ptr<netdetail::WsSessionBase>> sessions;
  {
    std::lock_guard lock(core_->mutex);
    sessions.swap(core_->sessions);
  }
  for (auto& weak : sessions)
    if (auto s = weak.lock()) s->abandon();
  // From here on sessions post nothing more, so the io thread runs out of work and returns.
  core_->stopped = true;
  core_->work.reset();
  if (thread_.joinable()) thread_.join();
}

void WebSocketService::addCaFile(std::string path) {
  std::lock_guard lock(core_->mutex);
  core_->caFiles.push_back(std::move(path));
}

}  // namespace engine
