/*
 * Feeds touches, keys, the mouse and the gyro into the current Input object from C++ and reads
 * them back through Engine.Input in Lua. Each beginFrame call opens a new input frame, and what is
 * fed after it makes up the state scripts see. No engine step is needed, because the test plays
 * the host's part itself.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Input.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using InputLua = LuaExportTest;

// Guards against touches and keys fed by the host not reaching Lua as the frame's state.
TEST_F(InputLua, FedTouchesAndKeysReadFromLua) {
  engine::Input& in = engine::Input::current();
  in.beginFrame();
  in.feedTouch(3, engine::TouchPhase::Began, 100, 200);
  in.feedTouch(4, engine::TouchPhase::Began, 5, 6);
  in.setKey(engine::KeyCode::Escape, true);
  in.setMousePosition(10, 20);
  // GetTouch counts from 0, while touches is a Lua list counting from 1, so finger 4 is
  // GetTouch(1) but touches[2]. An unknown key name answers false and raises nothing.
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return Engine.Input.touchCount == 2", true},
      {"local t = Engine.Input.GetTouch(0); return t.fingerId == 3 and t.position == Engine.Vector2(100, 200)", true},
      {"return Engine.Input.GetTouch(1).phase == Engine.TouchPhase.Began", true},
      {"return #Engine.Input.touches == 2 and Engine.Input.touches[2].fingerId == 4", true},
      {"return Engine.Input.GetKeyDown('Escape') and Engine.Input.GetKeyDown(Engine.KeyCode.Escape)", true},
      {"return Engine.Input.GetKey(27) and not Engine.Input.GetKeyUp('escape')", true},
      {"return Engine.Input.GetKeyDown('NoSuchKey')", false},
      {"return Engine.Input.mousePosition == Engine.Vector3(10, 20, 0)", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;
  EXPECT_THAT(errorOf("Engine.Input.GetTouch(2)"), HasSubstr("Input.GetTouch: index 2 out of range (2 touches)"));

  // The new frame keeps finger 3's last position, so moving from x 100 to 110 gives a delta of 10.
  in.beginFrame();
  in.feedTouch(3, engine::TouchPhase::Moved, 110, 200);
  EXPECT_EQ(eval<bool>("local t = Engine.Input.GetTouch(0); return t.phase == Engine.TouchPhase.Moved and "
                       "t.deltaPosition == Engine.Vector2(10, 0)"),
            true);
  // Escape was never released, but GetKeyDown holds only for the frame in which the key went down.
  EXPECT_EQ(eval<bool>("return Engine.Input.GetKeyDown('Escape')"), false);

  in.setGyroAttitude({0, 0, 0, 1});
  // Setting the flag from Lua has to reach the C++ object, which the next line reads directly.
  run("Engine.Input.gyro.enabled = true");
  EXPECT_TRUE(in.gyroEnabled());
  EXPECT_EQ(eval<bool>("return Engine.Input.gyro.attitude == Engine.Quaternion.identity"), true);
}

}  // namespace
}  // namespace vastmoor::testing
