#pragma once
// A stand-in for the engine's main-thread queue: workers post, the test thread drains.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/net/NetPoster.h"

namespace engine::nettest {

class NetTestQueue {
 public:
  NetPoster poster() {
    return [this](std::function<void()> fn) {
      {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(fn));
      }
      cv_.notify_all();
    };
  }

  size_t size() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  // Runs what is queued now; work posted meanwhile waits for the next drain.
  size_t drain() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(items_);
    }
    for (auto& fn : batch) fn();
    return batch.size();
  }

  // Drains until `done` holds or the deadline passes (a hung peer fails the test, not the run).
  template <class Pred>
  bool runUntil(Pred done, double seconds = 20.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !items_.empty(); });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> items_;
};

}  // namespace engine::nettest
