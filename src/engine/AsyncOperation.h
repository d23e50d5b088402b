#pragma once
// Work that finishes later (bundle loads, scene loads, web requests): polled by tasks
// through isDone and progress, or heard through completed.
#include <functional>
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

  // Runs at once when already done.
  void onCompleted(std::function<void(AsyncOperation&)> fn);

  // For the producer of the result.
  void setProgress(float value);
  // Marks the operation done (progress 1) and runs the completion callbacks once.
  void finish();

 private:
  bool done_ = false;
  float progress_ = 0.0f;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

}  // namespace engine
