/*
 * Collects callbacks under a mutex and runs them in posting order on the thread that drains.
 */
#include "engine/MainThreadQueue.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace engine {

void MainThreadQueue::post(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(fn));
}

std::size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::size_t MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the queue and lets callbacks run unlocked; one that posts would otherwise
    // deadlock on mutex_.
    batch.swap(items_);
  }
  for (auto& fn : batch) guardedCall("Main-thread work", fn);
  return batch.size();
}

}  // namespace engine
