#include <gtest/gtest.h>

#include <vector>

#include "engine/Log.h"

namespace {

struct CapturedLog {
  std::vector<std::pair<engine::LogType, std::string>> lines;
  CapturedLog() {
    engine::Log::setSink([this](engine::LogType t, std::string_view l) { lines.emplace_back(t, std::string(l)); });
  }
  ~CapturedLog() { engine::Log::resetSink(); }
};

// Guards: listeners hear every kind with its stack text, and a listener that logs cannot recurse forever.
TEST(Log, ListenersHearEachLineAndRecursionIsBounded) {
  CapturedLog cap;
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
  EXPECT_EQ(cap.lines.front().second, "a");
}

}  // namespace
