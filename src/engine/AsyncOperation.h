#pragma once
// Work that finishes later (bundle loads, scene loads, web requests): polled by tasks
// through isDone, progress and failed, or heard through completed.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class AsyncOperation {
 public:
  AsyncOperation() = default;
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;
  virtual ~AsyncOperation();

  virtual bool isDone() const { return done_; }
  // 0 to 1.
  virtual float progress() const { return progress_; }

  // Done without its result (a scene that failed to build); error() says why.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // Runs at once when already done.
  void onCompleted(std::function<void(AsyncOperation&)> fn);

  // For the producer of the result.
  void setProgress(float value);
  // Marks the operation done (progress 1) and runs the completion callbacks once.
  void finish();
  // Marks the operation done and failed, then runs the completion callbacks once.
  void fail(std::string why);

 private:
  bool done_ = false;
  bool failed_ = false;
  std::string error_;
  float progress_ = 0.0f;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

}  // namespace engine
