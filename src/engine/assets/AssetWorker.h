#pragma once
// A few threads for bundle reads and asset decoding. Jobs never touch engine objects;
// they hand their results to the main thread through its queue.
#include <functional>

namespace engine {

class AssetWorker {
 public:
  // Thread-safe. Jobs run in the order posted, several at a time.
  static void post(std::function<void()> job);
  // Starts the threads now rather than at the first post (see RunClient: before the GL driver loads).
  static void start();
  // Blocks until every job posted so far has run (tests, shutdown paths).
  static void waitIdle();
};

}  // namespace engine
