/*
 * Runs the math types through Lua and compares the answers with values worked out by hand. It
 * covers arithmetic and equality, functions that return extra results, and the wording of argument
 * errors. Most checks are single Lua expressions that yield a bool. The rest read globals left by
 * a chunk, where a missing global comes back as an empty optional and fails the comparison.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using MathLua = LuaExportTest;

// Guards against value types that share state, lose arithmetic or compare by identity.
TEST_F(MathLua, ValueTypesComputeAndCompareByValue) {
  // Equality has a tolerance: x values 0.000001 apart are equal, 0.1 apart are not. A Rect leaves
  // out its far edge, so x 10 is outside a width of 10. Max must keep Lua's integer subtype. Each
  // 3e38 prints as 39 digits plus ".00", which makes the Vector4 text about 177 characters long
  // and tests that formatting copes with that length.
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return Engine.Vector3(1, 2, 3) + Engine.Vector3.one == Engine.Vector3(2, 3, 4)", true},
      {"return Engine.Vector3(1, 2, 3) - Engine.Vector3(1, 2, 3) == Engine.Vector3.zero", true},
      {"return 2 * Engine.Vector3.up == Engine.Vector3.up * 2 and (Engine.Vector3.up * 2).y == 2", true},
      {"return (Engine.Vector3(4, 0, 0) / 2).x == 2 and -Engine.Vector3.left == Engine.Vector3.right", true},
      {"return Engine.Vector3(3, 4, 0).magnitude == 5 and Engine.Vector3(0, 0, 9).normalized == Engine.Vector3.forward",
       true},
      {"return Engine.Vector3(1, 0, 0) == Engine.Vector3(1.000001, 0, 0)", true},
      {"return Engine.Vector3(1, 0, 0) == Engine.Vector3(1.1, 0, 0)", false},
      {"return Engine.Vector3.Lerp(Engine.Vector3.zero, Engine.Vector3(10, 0, 0), 0.25) == Engine.Vector3(2.5, 0, 0)",
       true},
      {"return Engine.Vector3.Cross(Engine.Vector3.right, Engine.Vector3.up) == Engine.Vector3.forward", true},
      {"return Engine.Quaternion.Euler(0, 90, 0) * Engine.Vector3.forward == Engine.Vector3.right", true},
      {"return Engine.Quaternion.Euler(Engine.Vector3(90, 0, 0)) * Engine.Vector3.forward == Engine.Vector3.down",
       true},
      {"return Engine.Quaternion.Euler(0, 90, 0) * Engine.Quaternion.Euler(0, 90, 0) == Engine.Quaternion.Euler(0, "
       "180, 0)",
       true},
      {"return Engine.Color(1, 0, 0) == Engine.Color.red and (Engine.Color.white * 0.5).g == 0.5", true},
      {"return Engine.Vector2(1, 2) + Engine.Vector2.one == Engine.Vector2(2, 3)", true},
      {"return Engine.Rect(0, 0, 10, 10):Contains(Engine.Vector2(5, 5)) and not Engine.Rect(0, 0, 10, "
       "10):Contains(Engine.Vector2(10, 5))",
       true},
      {"return Engine.Mathf.Clamp(15, 0, 10) == 10 and math.type(Engine.Mathf.Max(1, 2)) == 'integer'", true},
      {"return tostring(Engine.Vector3(1, 2, 3)) == '(1.00, 2.00, 3.00)'", true},
      {"return tostring(Engine.Vector4(3e38, 3e38, 3e38, -3e38)):match('^%(%d+%.00, %d+%.00, %d+%.00, %-%d+%.00%)$') "
       "~= nil",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;

  // A copy taken from a field is the caller's own.
  run("local a = Engine.Vector3(1, 2, 3); local b = Engine.Vector3(a.x, a.y, a.z); b.x = 9; ax = a.x");
  // Changing b.x to 9 must leave a.x at 1, since b was built from plain numbers.
  EXPECT_EQ(lua.getGlobal<double>("ax"), 1.0);
}

// Guards against out parameters being read from Lua or returned out of order.
TEST_F(MathLua, OutParametersComeBackAfterTheResult) {
  // Lua gets the function's own result first and the out values after it. SmoothDamp's velocity
  // goes both ways: it is passed in as 0 and the updated one comes back second. The nil stands in
  // for the optional maximum speed so that the time step can still be given.
  run(R"(
    local box = Engine.Bounds(Engine.Vector3(0, 0, 10), Engine.Vector3(2, 2, 2))
    hit, distance = box:IntersectRay(Engine.Ray(Engine.Vector3.zero, Engine.Vector3.forward))
    local ground = Engine.Plane(Engine.Vector3.up, Engine.Vector3.zero)
    planeHit, enter = ground:Raycast(Engine.Ray(Engine.Vector3(0, 5, 0), Engine.Vector3.down))
    angle, axis = Engine.Quaternion.AngleAxis(30, Engine.Vector3.up):ToAngleAxis()
    value, velocity = Engine.Mathf.SmoothDamp(0, 10, 0, 0.3, nil, 0.1)
  )");
  EXPECT_EQ(lua.getGlobal<bool>("hit"), true);
  // The box is centred at z 10 with size 2, so its near face is at z 9, and a ray from the origin
  // enters there.
  EXPECT_NEAR(lua.getGlobal<double>("distance").value_or(0), 9.0, 1e-5);
  EXPECT_EQ(lua.getGlobal<bool>("planeHit"), true);
  // The ray starts 5 above the plane through the origin and points straight down, so it meets it
  // after 5.
  EXPECT_NEAR(lua.getGlobal<double>("enter").value_or(0), 5.0, 1e-5);
  EXPECT_NEAR(lua.getGlobal<double>("angle").value_or(0), 30.0, 1e-3);
  EXPECT_EQ(eval<bool>("return axis == Engine.Vector3.up"), true);
  // Only the direction is checked: starting at 0 with target 10, both value and velocity must have
  // become positive.
  EXPECT_GT(lua.getGlobal<double>("value").value_or(0), 0.0);
  EXPECT_GT(lua.getGlobal<double>("velocity").value_or(0), 0.0);
}

// Guards against bad math arguments crashing instead of naming the function and argument.
TEST_F(MathLua, BadArgumentsNameTheFunction) {
  // The number in the message counts from 1 as in Lua's own errors, so the string in second place
  // is #2.
  EXPECT_THAT(errorOf("Engine.Vector3.Dot(Engine.Vector3.one, 'x')"),
              HasSubstr("bad argument #2 to 'Vector3.Dot' (Vector3 expected, got string)"));
  // Multiplication takes either a quaternion or a vector on the right, so the error speaks of
  // overloads and not of one expected type.
  EXPECT_THAT(errorOf("local q = Engine.Quaternion.identity * 'x'"), HasSubstr("no overload of 'Quaternion.__mul'"));
}

}  // namespace
}  // namespace vastmoor::testing
