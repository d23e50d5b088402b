/*
 * Drives game objects, transforms and components from Lua and compares what scripts see with the
 * expected engine state. Each test runs a setup script whose globals outlive the chunk, then
 * evaluates short snippets against them, so a value declared local in the setup is out of reach
 * later. Destruction and timer callbacks show their effect after engine.step(), which makes the
 * order of steps and checks matter. The last test exports its own C++ classes first and then uses
 * them from Lua as component types.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/assets/ComponentRegistry.h"
#include "framework/lua/LuaTimer.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "luabind/Module.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using ObjectLua = LuaExportTest;

// Guards against parenting from Lua losing the world placement or mixing up local and world values.
TEST_F(ObjectLua, TransformHierarchyAndWorldLocalPlacement) {
  // The child gets its world position before it is parented, because assigning transform.parent
  // must keep the world placement and recompute the local one. The object keep takes the other
  // route: SetParent with false leaves its local values alone, so the parent's placement applies
  // to them.
  run(R"(
    local V = Engine.Vector3
    parent = Engine.GameObject("parent")
    child = Engine.GameObject("child")
    parent.transform.position = V(10, 0, 0)
    parent.transform.rotation = Engine.Quaternion.Euler(0, 90, 0)
    child.transform.position = V(10, 0, 5)
    child.transform.parent = parent.transform
    local keep = Engine.GameObject("keep")
    keep.transform:SetParent(parent.transform, false)
    keep.transform.localPosition = V(0, 0, 1)
  )");
  // The parent sits at (10, 0, 0) turned 90 degrees about Y, which carries local +Z to world +X
  // and local +X to world -Z. The child at world (10, 0, 5) is (0, 0, 5) away from it, which is
  // (-5, 0, 0) in the parent's axes. Local (0, 0, 1) lands at (10 + 1, 0, 0). GetChild counts from
  // 0 and gives nil past the end.
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return child.transform.parent == parent.transform and parent.transform.childCount == 2", true},
      {"return parent.transform:GetChild(0) == child.transform and parent.transform:GetChild(5) == nil", true},
      {"return child.transform.position == Engine.Vector3(10, 0, 5)", true},
      {"return child.transform.localPosition == Engine.Vector3(-5, 0, 0)", true},
      {"return parent.transform:Find('keep').position == Engine.Vector3(11, 0, 0)", true},
      {"return parent.transform:TransformPoint(Engine.Vector3(0, 0, 1)) == Engine.Vector3(11, 0, 0)", true},
      {"return child.transform:IsChildOf(parent.transform) and not parent.transform:IsChildOf(child.transform)", true},
      {"return Engine.GameObject.Find('parent/child') == child and child.transform.root == parent.transform", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;
  // Detaching must keep the world placement as well: (10, 0, 5), not the local (-5, 0, 0).
  run("child.transform.parent = nil");
  EXPECT_EQ(eval<bool>("return child.transform.parent == nil and child.transform.position == Engine.Vector3(10, 0, 5)"),
            true);
}

// Guards against a destroyed object being usable from Lua, or its error not naming the type.
TEST_F(ObjectLua, FindSetActiveDestroyThenUseRaisesNamedError) {
  // The transform is stored in t before the destruction, so that a stale component reference can
  // be tested apart from the stale object.
  run(R"(
    local a = Engine.GameObject("a")
    Engine.GameObject("b").transform.parent = a.transform
    found = Engine.GameObject.Find("a/b")
    found:SetActive(false)
    inactiveFound = Engine.GameObject.Find("a/b")
    active = found.activeSelf
    t = found.transform
    Engine.Object.Destroy(found)
  )");
  // Find skips inactive objects, while the reference already held in found keeps working.
  EXPECT_EQ(eval<bool>("return inactiveFound == nil and active == false"), true);
  EXPECT_EQ(eval<std::string>("return found.name"), "b");  // still there until the frame ends
  // The step ends the frame and carries out the pending destruction; without it the checks below
  // would still see a live object.
  engine.step();
  EXPECT_THAT(errorOf("return found.name"), HasSubstr("attempt to use a destroyed GameObject"));
  EXPECT_THAT(errorOf("found:SetActive(true)"), HasSubstr("attempt to use a destroyed GameObject"));
  EXPECT_THAT(errorOf("return t.position"), HasSubstr("attempt to use a destroyed Transform"));
  // Destroying nil or an already destroyed object is a quiet no-op, unlike the reads and calls
  // above.
  EXPECT_EQ(errorOf("Engine.Object.Destroy(found); Engine.Object.Destroy(nil)"), "<no error>");
}

// Guards against AddComponent by name or class losing the component's own methods, or its
// callback not running at the frame's update.
TEST_F(ObjectLua, AddComponentLuaTimerRunsItsCallbackEachStep) {
  // The second timer gets no callback, so it must add nothing to calls; it only proves that the
  // class table works and that one object can hold two of a type.
  run(R"(
    go = Engine.GameObject("timed")
    calls, lastDt = 0, 0
    timer = go:AddComponent("LuaTimer")
    timer:SetTimerCallback(function(dt, udt) calls = calls + 1; lastDt = udt end)
    sameByName = go:GetComponent("LuaTimer") == timer
    sameByClass = go:GetComponent(LuaTimer) == timer
    ownerOk = timer.gameObject == go and timer.enabled
    second = go:AddComponent(LuaTimer)
  )");
  EXPECT_EQ(eval<bool>("return sameByName and sameByClass and ownerOk"), true);
  EXPECT_EQ(eval<int>("return #go:GetComponents('LuaTimer')"), 2);
  engine.step();
  engine.step();
  EXPECT_EQ(lua.getGlobal<int>("calls"), 2);
  // A missing global becomes 0, which is too far from 1/30 to pass.
  EXPECT_NEAR(lua.getGlobal<double>("lastDt").value_or(0), 1.0 / 30, 1e-6);
  // A disabled timer stays attached but is skipped by the step, so the count remains 2.
  run("timer.enabled = false");
  engine.step();
  EXPECT_EQ(lua.getGlobal<int>("calls"), 2);

  struct Case {
    const char* code;
    const char* want;
  } bad[] = {
      {"go:AddComponent('NoSuchThing')", "GameObject:AddComponent: unknown component type 'NoSuchThing'"},
      {"go:AddComponent('Transform')", "a Transform cannot be added"},
      {"go:GetComponent(42)", "component type name or class expected, got number"},
      {"go:AddComponent(Engine.Vector3)", "the class table is not a component type"},
  };
  for (const auto& c : bad) EXPECT_THAT(errorOf(c.code), HasSubstr(c.want)) << c.code;
  // The Transform refused by AddComponent above can still be looked up like other components.
  EXPECT_EQ(eval<bool>("return go:GetComponent('Transform') == go.transform"), true);
}

// A component class exported like any framework component, with no registration of its own.
class Gauge : public engine::Behaviour {
 public:
  float level = 0;
};
class Needle : public Gauge {};  // never exported: found through its exported base
class Dial : public engine::Behaviour {
 public:
  // Pure virtual, so Dial cannot be constructed: lookups by its type must work and give nil, while
  // adding one must fail.
  virtual void turn() = 0;
};
class Meter : public engine::Behaviour {};  // named only by its class table below
// Exported below without a component base, so it must be refused as a component type by name and
// by class table.
struct Plain {};

// Guards: an exported component class was no component type ("unknown component type",
// "the class table is not a component type") unless it was registered by hand.
TEST_F(ObjectLua, ExportedComponentClassesAreComponentTypes) {
  // Only the base given to beginClass tells components from other classes here. Needle is left out
  // on purpose, so Lua has to see it as its base Gauge.
  luabind::Module(lua)
      .beginClass<Gauge, engine::Behaviour>("Gauge")
      .field("level", &Gauge::level)
      .endClass()
      .beginClass<Dial, engine::Behaviour>("Dial")
      .endClass()
      .beginClass<Meter, engine::Behaviour>("Meter")
      .endClass()
      .beginClass<Plain>("Plain")
      .endClass();
  // Needle has no name in Lua, so C++ adds it and hands over its instance id as a number for the
  // snippets to compare.
  engine::GameObject* holder = engine::GameObject::Create("holder");
  const int needle = holder->AddComponent<Needle>()->GetInstanceID();
  run("needle = " + std::to_string(needle));
  run(R"(
    holder = Engine.GameObject.Find("holder")
    top = Engine.GameObject("top")
    holder.transform.parent = top.transform
    added = top:AddComponent("Gauge")
    added.level = 7
    second = top:AddComponent(Gauge)
  )");
  // The hierarchy holds three gauges: added and second on top, and the Needle on its child holder.
  // Searching the children of top includes top itself, giving 2 + 1 = 3, and searching the parents
  // of holder starts at holder, giving the Needle. Lua lists count from 1 in the order of adding,
  // so index 2 is second.
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return top:AddComponent(Meter) == top:GetComponent(Meter)", true},
      {"return holder:GetComponent('Gauge'):GetInstanceID() == needle", true},
      {"return holder:GetComponent(Gauge) == holder:GetComponent('Gauge')", true},
      {"return top:GetComponent(Gauge) == added and #top:GetComponents('Gauge') == 2 and added.level == 7", true},
      {"return #top:GetComponents(Gauge) == 2 and top:GetComponents(Gauge)[2] == second", true},
      {"return top:GetComponentInChildren('Gauge') == added", true},
      {"return #top:GetComponentsInChildren(Gauge) == 3", true},
      {"return holder:GetComponentInParent(Gauge):GetInstanceID() == needle", true},
      {"return holder:GetComponent('Dial') == nil and top:GetComponent(Dial) == nil", true},
      {"return Engine.Object.FindObjectOfType('Gauge') ~= nil", true},
      {"return added:GetComponent('Behaviour') == added", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;
  struct Bad {
    const char* code;
    const char* want;
  } bad[] = {
      {"top:AddComponent('Dial')", "GameObject:AddComponent: a Dial cannot be added"},
      {"top:GetComponent('Plain')", "unknown component type 'Plain'"},
      {"top:GetComponent(Plain)", "the class table is not a component type"},
  };
  for (const auto& c : bad) EXPECT_THAT(errorOf(c.code), HasSubstr(c.want)) << c.code;
  // Scene and template descriptions name them too, once the API is open.
  RegisterExportedComponentTypes(lua.lua());
  // An abstract type such as Dial stays out of the registry because descriptions could not create
  // it.
  EXPECT_TRUE(engine::ComponentRegistry::IsRegistered("Gauge"));
  EXPECT_FALSE(engine::ComponentRegistry::IsRegistered("Dial"));
}

}  // namespace
}  // namespace vastmoor::testing
