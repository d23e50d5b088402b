#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core_test_support.h"
#include "engine/Log.h"

namespace {

// Guards: listeners hear every kind with its stack text, and a listener that logs cannot recurse forever.
TEST(Log, ListenersHearEachLineAndRecursionIsBounded) {
  coretest::QuietLog cap;
  std::vector<std::string> heard;
  int id = engine::Log::subscribe([&](const std::string& c, const std::string& s, engine::LogType t) {
    heard.push_back(std::string(engine::logTypeName(t)) + ":" + c + "|" + s);
  });
  engine::Log::info("a");
  engine::Log::warning("b");
  engine::Log::exception("c", "at x");
  EXPECT_EQ(heard, (std::vector<std::string>{"Log:a|", "Warning:b|", "Exception:c|at x"}));
  engine::Log::unsubscribe(id);

  int calls = 0;
  id = engine::Log::subscribe([&](const std::string&, const std::string&, engine::LogType) {
    ++calls;
    engine::Log::error("again");
  });
  engine::Log::error("first");
  engine::Log::unsubscribe(id);
  EXPECT_GT(calls, 1);
  EXPECT_LT(calls, 20);
  EXPECT_EQ(cap.lines.front(), "a");
}

// Guards: a worker's line reads the listener list and the main thread's id under the lock
// while the main thread subscribes, unsubscribes and re-marks itself (a data race before).
TEST(LogThreaded, WorkerLinesWhileTheMainThreadChangesListeners) {
  coretest::QuietLog cap;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) engine::Log::info("worker");
  });
  int heard = 0;
  for (int i = 0; i < 200; ++i) {
    int id = engine::Log::subscribe([&](const std::string&, const std::string&, engine::LogType) { ++heard; });
    engine::Log::setMainThread(nullptr);
    engine::Log::info("main");
    engine::Log::unsubscribe(id);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(heard, 200);  // worker lines are never dispatched here: there is no poster
}

}  // namespace
