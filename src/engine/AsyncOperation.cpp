#include "engine/AsyncOperation.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/Log.h"

namespace engine {

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::onCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (done_) {
    fn(*this);
  } else {
    completed_.push_back(std::move(fn));
  }
}

void AsyncOperation::setProgress(float value) {
  if (done_) return;
  if (!(value >= 0.0f)) value = 0.0f;
  progress_ = value > 1.0f ? 1.0f : value;
}

void AsyncOperation::fail(std::string why) {
  if (done_) return;
  failed_ = true;
  error_ = why.empty() ? "failed" : std::move(why);
  finish();
}

void AsyncOperation::finish() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  auto callbacks = std::move(completed_);
  completed_.clear();
  for (auto& fn : callbacks) {
    try {
      fn(*this);
    } catch (const std::exception& e) {
      Log::exception(std::string("AsyncOperation completion failed: ") + e.what(), "");
    }
  }
}

}  // namespace engine
