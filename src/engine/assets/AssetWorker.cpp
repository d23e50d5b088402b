#include "engine/assets/AssetWorker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void start() {
    std::lock_guard lock(mutex_);
    startLocked();
  }

  void post(std::function<void()> job) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      startLocked();
      jobs_.push_back(std::move(job));
      // A burst of loads wakes each sleeping worker once; busy ones take the next job
      // without sleeping, so most posts cost no wake-up at all.
      if (sleeping_ > waking_) {
        ++waking_;
        wake = true;
      }
    }
    if (wake) wake_.notify_one();
  }

  void waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
  }

 private:
  void startLocked() {
    if (!threads_.empty()) return;
    // Inflating and decoding are CPU work: up to one thread per core, within reason.
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
  }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!stop_ && jobs_.empty()) {
        ++sleeping_;
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        --sleeping_;
        if (waking_ > 0) --waking_;
      }
      if (stop_) return;  // jobs still queued at exit are dropped: no one waits for them
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
      lock.unlock();
      guardedCall("asset worker job", job);
      lock.lock();
      --busy_;
      if (jobs_.empty() && busy_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  int busy_ = 0;
  int sleeping_ = 0;  // workers waiting for a job
  int waking_ = 0;    // of those, how many a post has already woken
  bool stop_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void AssetWorker::post(std::function<void()> job) {
  if (job) pool().post(std::move(job));
}

void AssetWorker::start() { pool().start(); }

void AssetWorker::waitIdle() { pool().waitIdle(); }

}  // namespace engine
