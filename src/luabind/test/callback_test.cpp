#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "luabind/test/Fixtures.h"

namespace luabind::test {
namespace {

using ::testing::HasSubstr;

struct Timer {
  Function<void(float, float)> onTick;
  std::function<void(int)> onDone;
  void Fire() {
    onTick(0.5f, 1.0f);
    if (onDone) onDone(3);
  }
};

class CallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exportFixtures(s);
    setErrorLogger([this](std::string_view m) { logged.emplace_back(m); });
    Module(s)
        .beginClass<Timer>("Timer")
        .field("onTick", &Timer::onTick)
        .field("onDone", &Timer::onDone)
        .method("Fire", &Timer::Fire)
        .endClass()
        .function("callBack", [](Function<int(std::string_view, Thing*, bool)> f, Thing* t) {
          return f("x", t, true).value_or(-1) + 1;
        });
  }
  void TearDown() override { setErrorLogger(nullptr); }
  State s;
  std::vector<std::string> logged;
};

// Guards against a Lua error in a callback unwinding through C++ or being logged without its traceback.
TEST_F(CallbackTest, LuaErrorInCallbackIsLoggedOnceWithTraceback) {
  s.run("function bad(a, b) local t = nil; return t.field end", "=cb");
  auto bad = s.getFunction<void(float, float)>("bad");
  const int top = lua_gettop(s.lua());
  bad(1, 2);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("attempt to index a nil value"));
  EXPECT_THAT(logged[0], HasSubstr("stack traceback:"));
  EXPECT_THAT(logged[0], HasSubstr("in function 'bad'"));
  EXPECT_EQ(lua_gettop(s.lua()), top);
  // Raised from inside a bound C++ function called by Lua: that function still returns.
  EXPECT_EQ(s.eval<int>("return callBack(function() error('inner') end, nil)"), 0);
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_EQ(s.eval<int>("return callBack(function(str, t, b) return #str + (b and 10 or 0) end, nil)"), 12);
}

// Guards against unset callbacks being called, and callback fields keeping an earlier handler.
TEST_F(CallbackTest, UnsetCallbacksAreSkippedAndAssignmentReplaces) {
  Timer timer;
  timer.Fire();
  s.setGlobal("timer", &timer);
  s.run(R"(
    log = {}
    timer.onTick = function(dt, udt) log[#log + 1] = 'first' .. dt end
    timer.onTick = function(dt, udt) log[#log + 1] = 'second' .. udt end
    timer.onDone = function(n) log[#log + 1] = 'done' .. n end
    timer:Fire()
    timer.onTick = nil
    timer:Fire()
    result = table.concat(log, ',')
  )",
        "=t");
  EXPECT_EQ(s.getGlobal<std::string>("result"), "second1.0,done3,done3");
  EXPECT_TRUE(logged.empty());
  Function<int()> unset;
  EXPECT_EQ(unset(), std::nullopt);
  EXPECT_EQ(s.getFunction<int()>("noSuchGlobal")(), std::nullopt);
}

// Guards against registry references leaking per call or per create/release.
TEST_F(CallbackTest, RegistryDoesNotGrowOverManyCallsAndRefs) {
  s.run("total = 0; function add(a, b) total = total + a + b end", "=t");
  auto add = s.getFunction<void(float, float)>("add");
  Timer timer;
  s.setGlobal("timer", &timer);
  const int before = s.registrySize();
  for (int i = 0; i < 10000; ++i) {
    add(1, 1);
    Ref r = s.newTable();
    Ref copy = r.copy();
    r.release();
  }
  s.run("for i = 1, 10000 do timer.onTick = function() end; timer:Fire() end", "=t");
  EXPECT_LE(s.registrySize(), before + 2);
  EXPECT_EQ(s.getGlobal<double>("total"), 20000);
}

// Guards against a Ref outliving its State touching the closed state.
TEST_F(CallbackTest, RefsOutlivingTheirStateAreInert) {
  Function<int()> f;
  {
    State inner;
    inner.run("function one() return 1 end", "=t");
    f = inner.getFunction<int()>("one");
    EXPECT_EQ(f(), 1);
  }
  EXPECT_FALSE(f);
  EXPECT_EQ(f(), std::nullopt);
}

}  // namespace
}  // namespace luabind::test
