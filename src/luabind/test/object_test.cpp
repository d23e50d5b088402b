#include <new>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "luabind/test/Fixtures.h"

namespace luabind::test {
namespace {

using ::testing::HasSubstr;

struct Body {
  Vec2 pos{1, 2};
  Vec2 Moved(Vec2 v) {
    v.x += 10;
    return v;
  }
};

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exportFixtures(s);
    Module(s)
        .beginClass<Body>("Body")
        .field("pos", &Body::pos)
        .method("Moved", &Body::Moved)
        .endClass()
        .function("thingOf", [this](int i) -> Thing* { return things[i]; })
        .function("baseOf", [this](int i) -> Thing* { return things[i]; })
        .function("nameOf", [](const Thing& t) { return t.name; });
  }
  template <class T>
  T eval(const std::string& code) {
    auto v = s.eval<T>(code);
    EXPECT_TRUE(v.has_value()) << code;
    return v.value_or(T{});
  }
  State s;
  Thing* things[2] = {nullptr, nullptr};
};

// Guards against touching a destroyed engine object or handing its userdata to a new one.
TEST_F(ObjectTest, DestroyedHandlesRaiseAndAreNeverReused) {
  alignas(Thing) unsigned char storage[sizeof(Thing)];
  auto* first = new (storage) Thing("first");
  things[0] = first;
  s.run("a = thingOf(0); same = rawequal(a, thingOf(0))", "=t");
  EXPECT_EQ(s.getGlobal<bool>("same"), true);
  first->destroy();
  struct Case {
    const char* code;
  } uses[] = {{"a:GetName()"}, {"return a.name"}, {"a.name = 'x'"}, {"nameOf(a)"}};
  for (const auto& c : uses) EXPECT_THAT(errorOf(s, c.code), HasSubstr("attempt to use a destroyed Thing")) << c.code;
  EXPECT_EQ(eval<bool>("return FunctionUtil.isNull(a)"), true);
  EXPECT_EQ(eval<bool>("return FunctionUtil.isNull(nil)"), true);
  EXPECT_EQ(eval<bool>("return thingOf(0) == nil"), true);

  // A new object at the same address is a new userdata; the old one stays destroyed.
  first->~Thing();
  auto* second = new (storage) Thing("second");
  things[0] = second;
  s.run("b = thingOf(0)", "=t");
  EXPECT_EQ(eval<bool>("return rawequal(a, b)"), false);
  EXPECT_EQ(eval<std::string>("return b:GetName()"), "second");
  EXPECT_EQ(eval<bool>("return FunctionUtil.isNull(b)"), false);
  s.tick();
  EXPECT_THAT(errorOf(s, "a:GetName()"), HasSubstr("attempt to use a destroyed Thing"));
  second->~Thing();
}

// Guards against a derived object missing its bases' members or failing where a base is expected.
TEST_F(ObjectTest, DerivedObjectsAnswerBaseMembersAndPassAsBase) {
  Actor actor("hero");
  things[1] = &actor;
  s.run("h = baseOf(1); h:Hit(3); h.x = 5", "=t");
  EXPECT_EQ(actor.hp, 7);
  EXPECT_EQ(actor.x, 5);
  EXPECT_EQ(eval<std::string>("return h:GetName() .. h.name .. nameOf(h)"), "heroherohero");
  EXPECT_EQ(eval<std::string>("local x, y, z = FunctionUtil.GetPosition(h); return x .. y .. z"), "5.02.03.0");
  EXPECT_EQ(eval<int>("return h.hp"), 7);
  EXPECT_EQ(eval<bool>("return Engine.Actor.GetName == Engine.Thing.GetName"), true);
  Thing plain("plain");
  things[0] = &plain;
  EXPECT_THAT(errorOf(s, "Engine.Actor.Hit(thingOf(0), 1)"),
              HasSubstr("calling 'Actor:Hit' on bad self (Actor expected, got Thing)"));
}

// Guards against value types sharing state with their source or losing arithmetic and equality.
TEST_F(ObjectTest, ValueTypesCopyAndComputeByValue) {
  Body body;
  s.setGlobal("body", &body);
  s.run(R"(
    local V = Engine.Vec2
    local a = V(1, 2)
    local b = a + V(1, 1)
    sum = b.x + b.y
    scaled = (a * 2).y + (3 * a).x
    equal = (a == V(1, 2)) and not (a == b)
    local p = body.pos
    p.x = 9
    copyUntouched = body.pos.x
    local m = body:Moved(p)
    movedX, argX = m.x, p.x
    body.pos = V(7, 8)
  )",
        "=t");
  EXPECT_EQ(s.getGlobal<double>("sum"), 5);
  EXPECT_EQ(s.getGlobal<double>("scaled"), 7);
  EXPECT_EQ(s.getGlobal<bool>("equal"), true);
  EXPECT_EQ(s.getGlobal<double>("copyUntouched"), 1);
  EXPECT_EQ(s.getGlobal<double>("movedX"), 19);
  EXPECT_EQ(s.getGlobal<double>("argX"), 9);
  EXPECT_EQ(body.pos, Vec2(7, 8));
}

// Guards against Lua-owned objects leaking or borrowed ones being freed by Lua.
TEST_F(ObjectTest, LuaOwnedObjectsAreCollectedBorrowedOnesAreNot) {
  Owned::destroyed = 0;
  s.run("for i = 1, 50 do local o = Owned(i); o.value = o.value + 1 end; keep = Owned.New(3)", "=t");
  s.run("collectgarbage(); collectgarbage()", "=t");
  EXPECT_EQ(Owned::destroyed, 50);
  EXPECT_EQ(eval<int>("return keep.value"), 3);
  // A member reached through a Lua-owned object keeps its owner alive.
  s.run("innerOfTemp = Owned(4).inner; collectgarbage(); collectgarbage()", "=t");
  EXPECT_EQ(Owned::destroyed, 50);
  EXPECT_EQ(eval<int>("return innerOfTemp.n"), 5);
  Owned outside(8);
  s.setGlobal("outside", &outside);
  s.run("outside = nil; keep = nil; innerOfTemp = nil; collectgarbage(); collectgarbage()", "=t");
  EXPECT_EQ(Owned::destroyed, 52);
  EXPECT_EQ(outside.value, 8);
}

// Guards against singletons that are copies, or whose identity changes between reads.
TEST_F(ObjectTest, SingletonInstanceIsTheProcessObject) {
  Manager::Instance().count = 0;
  s.run("Manager.Instance:Add(); Manager.Instance.count = Manager.Instance.count + 10", "=t");
  EXPECT_EQ(Manager::Instance().count, 11);
  EXPECT_EQ(eval<bool>("return Manager.Instance == Manager.Instance"), true);
  EXPECT_THAT(errorOf(s, "Manager.Instance = 1"), HasSubstr("'Manager.Instance' is read-only"));
}

}  // namespace
}  // namespace luabind::test
