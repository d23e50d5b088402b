#include <gtest/gtest.h>

#include "framework/diag/GameDebug.h"
#include "framework/test_support/LogCapture.h"

using vastmoor::GameDebug;

namespace {

std::tm at(int h, int m, int s) {
  std::tm t{};
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

// Guards: the prefix has no leading zeros and no space, the DEBUG switch silences only Log.
TEST(GameDebug, PrefixAndSwitch) {
  vastmoor::testing::LogCapture cap;
  GameDebug::SetClock([] { return at(14, 3, 9); });
  GameDebug::Log("abc");
  GameDebug::Log("");  // a null message from Lua arrives as the empty text
  GameDebug::DEBUG = false;
  GameDebug::Log("hidden");
  GameDebug::LogWarning("w");
  GameDebug::LogError("e");
  GameDebug::DEBUG = true;
  GameDebug::SetClock(nullptr);
  ASSERT_EQ(cap.lines.size(), 4u);
  EXPECT_EQ(cap.lines[0], std::make_pair(engine::LogType::Log, std::string("[14:3:9]abc")));
  EXPECT_EQ(cap.lines[1].second, "[14:3:9]");
  EXPECT_EQ(cap.lines[2], std::make_pair(engine::LogType::Warning, std::string("[14:3:9]w")));
  EXPECT_EQ(cap.lines[3], std::make_pair(engine::LogType::Error, std::string("[14:3:9]e")));
}

}  // namespace
