#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "luabind/test/Fixtures.h"

namespace luabind::test {
namespace {

using ::testing::HasSubstr;

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setErrorLogger([this](std::string_view m) { logged.emplace_back(m); });
    Module(s).function("callBack", [](Function<void()> f) { f(); });
    s.setWatchdog(0.2);
  }
  void TearDown() override { setErrorLogger(nullptr); }
  State s;
  std::vector<std::string> logged;
};

// Guards against a script that never returns hanging the engine: whatever way it loops, the call
// from C++ ends with "script ran too long", and the state serves the next call.
TEST_F(WatchdogTest, EndlessChunksEndWithTheError) {
  const char* loops[] = {
      "while true do end",
      // Catching the error and carrying on does not keep it running.
      "while true do pcall(function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end) co()",
      // Nested calls from C++ back into Lua share the outer call's clock.
      "while true do callBack(function() local x = 0 for i = 1, 100 do x = x + i end end) end",
      "local t = setmetatable({}, {__index = function(t, k) while true do end end}) return t.x",
  };
  for (const char* code : loops) {
    EXPECT_THAT(errorOf(s, code), HasSubstr("script ran too long")) << code;
    EXPECT_EQ(s.eval<int>("local n = 0 for i = 1, 100000 do n = n + 1 end return n"), 100000) << code;
  }
}

// Guards against a looping callback hanging its caller, and against the error handler of the
// scripts running on the spent clock of the call that failed.
TEST_F(WatchdogTest, EndlessCallbackIsLoggedAndReturns) {
  s.run("function looping(n) while true do end end", "=cb");
  auto looping = s.getFunction<void()>("looping");
  looping();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("script ran too long"));
  EXPECT_THAT(logged[0], HasSubstr("in function 'looping'"));
  s.run("function handler() local n = 0 for i = 1, 100000 do n = n + 1 end done = n end", "=cb");
  setErrorLogger([this](std::string_view) { s.getFunction<void()>("handler")(); });
  looping();
  EXPECT_EQ(s.getGlobal<int>("done"), 100000);
}

// Guards against the clock running from an earlier call (every call from C++ starts afresh), and
// against a hook left behind when the watchdog is off.
TEST_F(WatchdogTest, EachCallStartsAfreshAndZeroTurnsItOff) {
  EXPECT_DOUBLE_EQ(s.watchdog(), 0.2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(s.eval<int>("local n = 0 for i = 1, 100000 do n = n + 1 end return n"), 100000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.run("function f() local n = 0 for i = 1, 100000 do n = n + 1 end ran = n end", "=cb");
  s.getFunction<void()>("f")();
  EXPECT_EQ(s.getGlobal<int>("ran"), 100000);
  EXPECT_TRUE(logged.empty());
  for (double off : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    s.setWatchdog(off);
    EXPECT_EQ(lua_gethook(s.lua()), nullptr) << off;
    EXPECT_EQ(s.watchdog(), 0.0);
  }
}

}  // namespace
}  // namespace luabind::test
