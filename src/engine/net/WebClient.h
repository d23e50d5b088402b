#pragma once
// The engine's HTTP machinery: one worker thread drives libcurl's multi interface for
// every request sent through this client; completions and handler calls come back to
// the main thread through the poster.
#include <memory>
#include <thread>

#include "engine/net/NetPoster.h"

namespace engine {

namespace netdetail {
class HttpWorker;
}

class WebClient {
 public:
  explicit WebClient(NetPoster poster);
  // Stops the worker; requests still running end with "Request aborted". The poster
  // must stay callable until this returns.
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  const NetPoster& poster() const { return poster_; }
  const std::shared_ptr<netdetail::HttpWorker>& worker() const { return worker_; }

 private:
  NetPoster poster_;
  std::shared_ptr<netdetail::HttpWorker> worker_;
  std::thread thread_;
};

}  // namespace engine
