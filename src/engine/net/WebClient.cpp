#include "engine/net/WebClient.h"

#include <curl/curl.h>

#include <mutex>

#include "engine/net/HttpWorker.h"

namespace engine {

WebClient::WebClient(NetPoster poster) : poster_(std::move(poster)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  worker_ = std::make_shared<netdetail::HttpWorker>();
  thread_ = std::thread([w = worker_] { w->run(); });
}

WebClient::~WebClient() {
  worker_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace engine
