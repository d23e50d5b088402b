#pragma once
// Work handed to the main thread from any thread; run at the queue step of the frame.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  // Thread-safe.
  void post(std::function<void()> fn);
  std::size_t pending() const;

  // Main thread only. Runs what was posted before the call; work posted while it runs
  // waits for the next drain. Returns how many items ran.
  std::size_t drain();

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> items_;
};

}  // namespace engine
