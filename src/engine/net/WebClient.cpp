#include "engine/net/WebClient.h"

#include "engine/net/HttpWorker.h"

namespace engine {

// libcurl is opened (and globally initialised) by the worker with the first network request.
WebClient::WebClient(NetPoster poster) : poster_(std::move(poster)) {
  worker_ = std::make_shared<netdetail::HttpWorker>();
  thread_ = std::thread([w = worker_] { w->run(); });
}

WebClient::~WebClient() {
  worker_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace engine
