// FunctionUtil's transform accessors, rotation math, scene objects and converters, driven from
// Lua on the client's whole export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/AnimationClip.h"
#include "framework/luaapi/test/ToolboxFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

// Exercises FunctionUtil from Lua chunks and checks the results through Lua conditions, values
// read back in C++, or the text of raised errors. The fixture's objects are Lua globals, so each
// later chunk in a test sees the state that earlier ones left, and the order of calls matters.
// Where a call needs a timeline director, an animator or a navigation mesh, the test first shows
// the outcome with no hook set, then assigns a lambda in FunctionUtilHooks::current() that records
// or answers the call. Those lambdas capture test locals by reference, so they must not be called
// after the test body ends.
class FunctionUtilSceneLua : public ToolboxTest {
 protected:
  FunctionUtilSceneLua() {
    // The parent moves after obj is attached, so obj keeps a local position of zero while its
    // world x becomes 10. That offset is what lets the tests tell local from world space.
    run(R"(
      parent = Engine.GameObject("parent")
      obj = Engine.GameObject("obj")
      obj.transform:SetParent(parent.transform)
      parent.transform.position = Engine.Vector3(10, 0, 0)
    )");
  }
};

// Guards against getters that do not hand back three numbers, setters that write the wrong space, or a scene
// object and its transform behaving differently.
TEST_F(FunctionUtilSceneLua, TransformAccessorsWithOutValues) {
  // The setters run again at the start of each pass, so the second pass does not depend on the
  // position the first one left behind.
  for (const char* target : {"obj", "obj.transform"}) {
    SCOPED_TRACE(target);
    run(std::string("t = ") + target);
    run(R"(
      FunctionUtil.SetScale(t, 1, 2, 3)
      FunctionUtil.SetPosition(t, 1, 2, 3)
      FunctionUtil.SetRotation(t, 0, 90, 0)
    )");
    // Counts the returned values themselves: a single vector would give 1 here.
    EXPECT_TRUE(check("select('#', FunctionUtil.GetPosition(t)) == 3"));
    EXPECT_TRUE(
        check("(function() local x, y, z = FunctionUtil.GetScale(t) return x == 1 and y == 2 and z == 3 end)()"));
    EXPECT_TRUE(
        check("(function() local x, y, z = FunctionUtil.GetPosition(t) return x == 1 and y == 2 and z == 3 end)()"));
    // World x is the parent's 10 plus the local 1. The parent has no turn or scale here, so y
    // stays 2.
    EXPECT_TRUE(
        check("(function() local x, y, z = FunctionUtil.GetGlobalPosition(t) return x == 11 and y == 2 end)()"));
    EXPECT_TRUE(
        check("(function() local x, y, z = FunctionUtil.GetRotation(t) return near(x, 0) and near(y, 90) end)()"));
    // World x 0 under a parent at x 10 must be stored as local x -10.
    run("FunctionUtil.SetGlobalPosition(t, 0, 5, 0)");
    EXPECT_TRUE(check("(function() local x, y, z = FunctionUtil.GetPosition(t) return x == -10 and y == 5 end)()"));
  }
  // The setter also takes one Vector3 in place of three numbers.
  run("FunctionUtil.SetPosition(obj, Engine.Vector3(4, 5, 6))");
  EXPECT_TRUE(check("obj.transform.localPosition == Engine.Vector3(4, 5, 6)"));
}

// Guards against a nil or destroyed target crashing instead of raising an error that names the function.
TEST_F(FunctionUtilSceneLua, MissingTargetsRaise) {
  for (const char* call :
       {"FunctionUtil.GetPosition(nil)", "FunctionUtil.SetScale(nil, 1, 1, 1)", "FunctionUtil.LookAt(nil, 0, 0, 0)",
        "FunctionUtil.SetParent(obj, nil)", "FunctionUtil.GetObjDirection(nil, 1)"}) {
    // "FunctionUtil." is 13 characters long, so the substring from there to the bracket is the
    // bare function name. For "FunctionUtil.GetPosition(nil)" that is "GetPosition", which the
    // error text must contain.
    EXPECT_THAT(errorOf(call), HasSubstr(std::string(call).substr(13, std::string(call).find('(') - 13))) << call;
  }
  // The Lua variable still holds a value after the object is destroyed, so isNull has to look past
  // plain nil. DestroyImmediate makes this true at once, without stepping a frame.
  run("gone = Engine.GameObject('gone') Engine.Object.DestroyImmediate(gone)");
  EXPECT_TRUE(check("FunctionUtil.isNull(gone) and FunctionUtil.isNull(nil) and not FunctionUtil.isNull(obj)"));
  EXPECT_THAT(errorOf("FunctionUtil.GetPosition(gone)"), HasSubstr("destroyed"));
}

// Guards against the look rotation drifting from its matrix construction (sign, order or axis mix-ups).
TEST_F(FunctionUtilSceneLua, QuaternionLookRotationValues) {
  // Forward and up are argument lists pasted into Engine.Vector3(...). A quarter turn has sine and
  // cosine of 45 degrees, 0.7071, as its parts. Looking along -z is a half turn with w = 0, which
  // a conversion that divides by w cannot handle. The last row has a forward of length 5 and a
  // sideways up, so it needs normalising and a roll of -90 degrees about z.
  struct Case {
    const char* forward;
    const char* up;
    float x, y, z, w;
  } cases[] = {
      {"0, 0, 1", "0, 1, 0", 0, 0, 0, 1},
      {"1, 0, 0", "0, 1, 0", 0, 0.70710678f, 0, 0.70710678f},
      {"-1, 0, 0", "0, 1, 0", 0, -0.70710678f, 0, 0.70710678f},
      {"0, 0, -1", "0, 1, 0", 0, 1, 0, 0},
      {"0, 1, 0", "0, 0, -1", -0.70710678f, 0, 0, 0.70710678f},
      {"0, 0, 5", "1, 0, 0", 0, 0, -0.70710678f, 0.70710678f},
  };
  for (const auto& c : cases) {
    run(std::string("q = FunctionUtil.QuaternionLookRotation(Engine.Vector3(") + c.forward + "), Engine.Vector3(" +
        c.up + "))");
    // Compared part by part, so the sign counts too: q and -q are the same turn, but the negated
    // one fails here.
    EXPECT_NEAR(eval<float>("return q.x"), c.x, 1e-5) << c.forward;
    EXPECT_NEAR(eval<float>("return q.y"), c.y, 1e-5) << c.forward;
    EXPECT_NEAR(eval<float>("return q.z"), c.z, 1e-5) << c.forward;
    EXPECT_NEAR(eval<float>("return q.w"), c.w, 1e-5) << c.forward;
  }
  // The result is a Vector4 on the Lua side, not an Engine.Quaternion, so scripts read x, y, z and
  // w from it.
  EXPECT_TRUE(check("getmetatable(q) == getmetatable(Engine.Vector4(0, 0, 0, 0))"));
  // The same turn as the engine's own look rotation.
  EXPECT_TRUE(check(R"((function()
    local v = FunctionUtil.QuaternionLookRotation(Engine.Vector3(1, 2, 3), Engine.Vector3(0, 1, 0))
    local e = Engine.Quaternion.LookRotation(Engine.Vector3(1, 2, 3), Engine.Vector3(0, 1, 0))
    return math.abs(v.x * e.x + v.y * e.y + v.z * e.z + v.w * e.w) > 0.99999 end)())"));
}

// Guards against direction type 1 (or any unknown type) not giving the forward axis, or up and right swapped.
TEST_F(FunctionUtilSceneLua, ObjDirectionAndTurns) {
  // Turning the parent by 90 degrees about y carries obj's world axes along: forward becomes +x,
  // right becomes -z and up stays +y. The expected directions below are therefore world
  // directions, although obj itself has not been turned.
  run("FunctionUtil.TransformRotate(parent.transform, 0, 90, 0, 0)");
  struct Case {
    int type;
    float x, y, z;
  } cases[] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {7, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, -1}};
  // Types 0 and 7 expect the same axis as type 1, while 2 gives up and 3 gives right.
  for (const auto& c : cases) {
    run("x, y, z = FunctionUtil.GetObjDirection(obj.transform, " + std::to_string(c.type) + ")");
    EXPECT_TRUE(check("near(x, " + std::to_string(c.x) + ") and near(y, " + std::to_string(c.y) + ") and near(z, " +
                      std::to_string(c.z) + ")"))
        << c.type;
  }
  // A second quarter turn about y brings forward from +x to -z. The axis is the same in local and
  // world space, so this checks that space type 1 is accepted and turns the object, not which
  // space it means.
  run("FunctionUtil.TransformRotate(obj.transform, 0, 90, 0, 1)");
  EXPECT_TRUE(
      check("(function() local x, y, z = FunctionUtil.GetObjDirection(obj.transform, 1) return near(z, -1) end)()"));
  // A space type outside 0 and 1 raises an error.
  EXPECT_THAT(errorOf("FunctionUtil.TransformRotate(obj.transform, 0, 90, 0, 2)"), HasSubstr("spaceType"));
  // obj sits at world (10, 0, 0), so the target lies straight along +z. The two turns made before
  // must be replaced, not added to.
  run("FunctionUtil.LookAt(obj.transform, 10, 0, 100)");
  EXPECT_TRUE(check("near(obj.transform.forward.z, 1)"));
  // The three numbers are a direction to face and the last is the fraction of the way. From
  // identity towards +x is 90 degrees, so 0.5 gives 45. The fraction 7 must be clamped to 1, or
  // the turn would overshoot +x.
  run(R"(
    lerped = Engine.GameObject("lerped").transform
    FunctionUtil.QuaternionLerp(lerped, 1, 0, 0, 0.5)
    half = lerped.rotation
    FunctionUtil.QuaternionLerp(lerped, 1, 0, 0, 7)
  )");
  EXPECT_TRUE(check("near(Engine.Quaternion.Angle(half, Engine.Quaternion.identity), 45, 0.01)"));
  EXPECT_TRUE(check("near(lerped.forward.x, 1)"));
  // Two quarter turns about y multiply to a half turn, which takes (0, 0, 1) to (0, 0, -1).
  EXPECT_TRUE(
      check("(function() local q = FunctionUtil.QuaternionMul(Engine.Quaternion.Euler(0, 90, 0), "
            "Engine.Quaternion.Euler(0, 90, 0)) local v = FunctionUtil.QuaternionMulVector(q, "
            "Engine.Vector3(0, 0, 1)) return near(v.z, -1) end)()"));
}

// Guards against parenting that loses the world placement, activation or layer lookups not reaching the engine.
TEST_F(FunctionUtilSceneLua, SceneObjects) {
  run(R"(
    child = Engine.GameObject("child")
    child.transform.position = Engine.Vector3(1, 2, 3)
    FunctionUtil.SetParent(child, parent)
    FunctionUtil.SetObjectActive(obj, false)
    FunctionUtil.SetDontDestroyOnLoad(parent)
  )");
  // The parent is at x 10, so keeping the world position means the child's local x has to become
  // -9.
  EXPECT_TRUE(
      check("child.transform.parent == parent.transform and child.transform.position == Engine.Vector3(1, 2, 3)"));
  EXPECT_TRUE(check("obj.activeSelf == false"));
  // An unknown layer name gives -1 and does not raise.
  EXPECT_TRUE(
      check("FunctionUtil.GetLayerNameToNum('UI') == 5 and FunctionUtil.GetLayerNameToNum('no such layer') == -1"));
}

// Guards against converters that refill from a scene object or nil, or read the wrong space.
TEST_F(FunctionUtilSceneLua, ConvertersTakeTransformsOnly) {
  // Both ways of creating a converter, New() and a direct call, are used. A fresh one is all
  // zeros, even w, so it is not an identity rotation until filled. Setting lp.x to 42 is a marker:
  // the later calls with a scene object, nil and a number must leave it alone, whereas a refill
  // from obj would bring back 1.
  run(R"(
    obj.transform.localPosition = Engine.Vector3(1, 2, 3)
    obj.transform.localScale = Engine.Vector3(2, 2, 2)
    parent.transform.rotation = Engine.Quaternion.Euler(0, 90, 0)
    p, lp, r, lr, s = Position2Lua.New(), LocalPosition2Lua.New(), Rotation2Lua(), LocalRotation2Lua(), LocalScale2Lua()
    start = p.x == 0 and p.y == 0 and p.z == 0 and r.w == 0
    for _, c in ipairs({p, lp, r, lr, s}) do c:SetValue(obj.transform) end
    FunctionUtil.SetStruct2LuaParma(obj.transform, lp)
    lp.x = 42
    for _, c in ipairs({p, lp, r, lr, s}) do c:SetValue(obj) c:SetValue(nil) c:SetValue(7) end
    FunctionUtil.SetStruct2LuaParma(obj, lp)
  )");
  EXPECT_TRUE(check("start"));
  // The parent's quarter turn takes local (1, 2, 3) to (3, 2, -1), and its x of 10 makes that (13,
  // 2, -1).
  EXPECT_TRUE(check("near(p.x, 13) and near(p.y, 2) and near(p.z, -1)"));
  EXPECT_TRUE(check("lp.x == 42 and lp.y == 2 and lp.z == 3"));
  // The world rotation carries the parent's turn, while the local one stays identity because obj
  // itself was not turned.
  EXPECT_TRUE(check("near(r.y, math.sqrt(0.5)) and near(r.w, math.sqrt(0.5)) and lr.w == 1 and lr.y == 0"));
  EXPECT_TRUE(check("s.x == 2 and s.y == 2 and s.z == 2"));
  // A destroyed scene object must also leave the converter's old values in place, without an
  // error.
  run("Engine.Object.DestroyImmediate(obj) s:SetValue(obj)");
  EXPECT_TRUE(check("s.x == 2"));
}

// A timeline director's events as a fake facility records them.
struct DirectorEvent {
  engine::Component* director;
  int type;
  // Kept so the test can fire the event later, after the Lua call that registered it has returned.
  std::function<void(engine::Component*)> handler;
};

// Guards against type 3 adding a handler, handlers not reaching the director's events, or a raising handler
// unwinding into the director.
TEST_F(FunctionUtilSceneLua, PlayableDirectorHandlerTypes) {
  std::vector<DirectorEvent> added;
  // With no hook set, a type that would add a handler raises.
  EXPECT_THAT(errorOf("FunctionUtil.SetPlayableDirectorHandler(obj.transform, function() end, 0)"),
              HasSubstr("no timeline director"));
  run("FunctionUtil.SetPlayableDirectorHandler(obj.transform, function() end, 3)");  // nothing, even without one
  // Returning true tells the caller that the component is a director and took the handler.
  FunctionUtilHooks::current().addDirectorHandler = [&](engine::Component& d, int type, auto h) {
    added.push_back({&d, type, std::move(h)});
    return true;
  };
  // Five types are tried, but 3 and -1 must not reach the hook, which leaves three handlers in the
  // order 0, 1, 2.
  run(R"(
    got = {}
    for _, type in ipairs({0, 1, 2, 3, -1}) do
      FunctionUtil.SetPlayableDirectorHandler(obj.transform, function(d)
        if type == 1 then error("played handler failed") end
        got[#got + 1] = {d, type}
      end, type)
    end
  )");
  ASSERT_EQ(added.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(added[static_cast<size_t>(i)].type, i);
  // The handler for type 1 raises. Its error must end up in luaErrors and not escape the call, so
  // that the loop still reaches type 2; got then holds the entries for 0 and 2.
  for (auto& e : added) e.handler(e.director);
  EXPECT_TRUE(check("#got == 2 and got[1][1] == obj.transform and got[1][2] == 0 and got[2][2] == 2"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("played handler failed"));
  // A hook that returns false means the component is not a director, and this turns into a Lua
  // error.
  FunctionUtilHooks::current().addDirectorHandler = [](engine::Component&, int, auto) { return false; };
  EXPECT_THAT(errorOf("FunctionUtil.SetPlayableDirectorHandler(obj.transform, nil, 0)"),
              HasSubstr("not a timeline director"));
}

// An animator's controller as a fake facility keeps it.
struct FakeController : AnimatorClipOverrides {
  // The clips belong to the test; the controller holds plain pointers, so they must outlive it.
  std::vector<engine::AnimationClip*> list;
  int installs = 0;
  std::vector<std::pair<std::string, std::string>> overrides;  // target name, clip name
  std::vector<engine::AnimationClip*> clips() override { return list; }
  void installOverride() override { ++installs; }
  void overrideClip(const std::string& name, engine::AnimationClip* clip) override {
    overrides.emplace_back(name, clip->name());
  }
};

// Guards against the override controller going in only when a clip matches, or the first match winning.
TEST_F(FunctionUtilSceneLua, ChangeDefaultAnimationClip) {
  engine::AnimationClip idle("unit_idle"), idle2("unit_idle2"), stand("unit_stand"), run2("unit_run");
  FakeController controller;
  controller.list = {&idle, &stand, &idle2, &run2};
  int installs = 0;
  // The hook hands over ownership of a new object on each call, so the object only forwards to the
  // controller in the test. What was recorded there survives when the forwarder is destroyed.
  FunctionUtilHooks::current().animatorClips = [&](engine::Component&) {
    struct Forward : AnimatorClipOverrides {
      FakeController& c;
      explicit Forward(FakeController& fc) : c(fc) {}
      std::vector<engine::AnimationClip*> clips() override { return c.clips(); }
      void installOverride() override { c.installOverride(); }
      void overrideClip(const std::string& n, engine::AnimationClip* clip) override { c.overrideClip(n, clip); }
    };
    ++installs;
    return std::make_unique<Forward>(controller);
  };
  // No clip name contains "attack", so nothing is overridden, yet the override controller is still
  // installed.
  run("FunctionUtil.ChangeDefaultAnimationClip(obj.transform, 'attack', 'stand')");
  EXPECT_EQ(controller.installs, 1);
  EXPECT_TRUE(controller.overrides.empty());
  run("FunctionUtil.ChangeDefaultAnimationClip(obj.transform, 'idle', 'stand')");
  EXPECT_EQ(controller.installs, 2);
  ASSERT_EQ(controller.overrides.size(), 1u);
  // Both unit_idle and unit_idle2 contain "idle"; the later one in the list wins and replaces
  // unit_stand.
  EXPECT_EQ(controller.overrides[0], (std::pair<std::string, std::string>("unit_stand", "unit_idle2")));
  // The hook is asked once for each call, whether or not a clip matches.
  EXPECT_EQ(installs, 2);

  // source is the index of the last name containing defaultAct, or -1 if there is none; target is
  // the last name containing entryAct, or empty. In the first row "idle" matches at 0 and 2,
  // giving 2, and "run" ends on b_run. The third row shows that a target is still found when the
  // source is missing.
  struct Case {
    std::vector<std::string> names;
    const char *defaultAct, *entryAct;
    int source;
    const char* target;
  } cases[] = {{{"a_idle", "a_run", "b_idle", "b_run"}, "idle", "run", 2, "b_run"},
               {{"a_idle"}, "idle", "idle", 0, "a_idle"},
               {{"a_idle", "a_run"}, "walk", "run", -1, "a_run"},
               {{}, "idle", "run", -1, ""}};
  for (const auto& c : cases) {
    auto o = ChooseClipOverride(c.names, c.defaultAct, c.entryAct);
    EXPECT_EQ(o.source, c.source) << c.defaultAct;
    EXPECT_EQ(o.target, c.target) << c.defaultAct;
  }
}

// Guards against animator and navigation calls that pretend to work without the engine's facility, or a miss that
// leaves stale numbers.
TEST_F(FunctionUtilSceneLua, AnimatorAndNavMeshThroughTheirFacilities) {
  // A missing facility raises an error about the animator, while a nil target raises one that
  // names the function.
  EXPECT_THAT(errorOf("FunctionUtil.SetAnimatorInteger(obj.transform, 'act', 3)"), HasSubstr("no animator"));
  EXPECT_THAT(errorOf("FunctionUtil.SetAnimatorInteger(nil, 'act', 3)"), HasSubstr("SetAnimatorInteger"));
  std::vector<std::pair<std::string, int>> set;
  FunctionUtilHooks::current().setAnimatorInteger = [&](engine::Component&, const std::string& k, int v) {
    set.emplace_back(k, v);
    return true;
  };
  run("FunctionUtil.SetAnimatorInteger(obj.transform, 'act', 3)");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], (std::pair<std::string, int>("act", 3)));

  // Unlike the animator call, sampling without a hook does not raise: it returns false and three
  // zeros.
  EXPECT_TRUE(
      check("(function() local ok, x, y, z = FunctionUtil.SampleNavMeshPosition(1, 2, 3, 5, -1) "
            "return ok == false and x == 0 and y == 0 and z == 0 end)()"));
  // The fake accepts mask 1 with a reach of at least 2, and drops the point to y 0. A query at (1,
  // 2, 3) with reach 5 therefore hits (1, 0, 3).
  FunctionUtilHooks::current().sampleNavMesh = [](engine::Vector3 p, float maxDistance, int mask,
                                                  engine::Vector3& hit) {
    if (mask != 1 || maxDistance < 2) return false;
    hit = {p.x, 0, p.z};
    return true;
  };
  EXPECT_TRUE(
      check("(function() local ok, x, y, z = FunctionUtil.SampleNavMeshPosition(1, 2, 3, 5, 1) "
            "return ok and x == 1 and y == 0 and z == 3 end)()"));
  // Reach 1 is below the fake's 2, so this misses. The zeros in x and z show that the hit just
  // before left nothing behind.
  EXPECT_TRUE(
      check("(function() local ok, x, y, z = FunctionUtil.SampleNavMeshPosition(1, 2, 3, 1, 1) "
            "return not ok and x == 0 and y == 0 and z == 0 end)()"));
}

}  // namespace
}  // namespace vastmoor::testing
