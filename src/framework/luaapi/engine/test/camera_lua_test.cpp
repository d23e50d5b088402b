/*
 * Drives cameras, layer masks and tweens from Lua chunks and checks the results through eval and
 * errorOf. Objects made in the first chunk of a test are kept in Lua globals, so the later checks
 * depend on that chunk having run. The tween test also advances the engine by fixed steps, which
 * makes every intermediate value computable by hand.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using CameraLua = LuaExportTest;

// Guards against the camera added from Lua not converting points, or Camera.main and layer names not reaching Lua.
TEST_F(CameraLua, AddedCameraConvertsAndLayersByName) {
  run(R"(
    local go = Engine.GameObject("cam")
    go.tag = "MainCamera"
    cam = go:AddComponent(Engine.Camera)
    cam.orthographic = true
    cam.orthographicSize = 10
    cam.clearFlags = Engine.CameraClearFlags.SolidColor
    cam.transform.position = Engine.Vector3(0, 0, -10)
  )");
  // The expected numbers follow from a 1920 by 1080 screen. With an orthographic size of 10, which
  // is half the view height, the world point (0, 10, 0) lies on the top edge: x 960, y 1080, and
  // depth 10 from a camera at z -10. The ray starts 0.3 in front of the camera, at -9.7. Layers 8
  // and 9 give 256 + 512 = 768, and layer 5 gives 32.
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return Engine.Camera.main == cam and Engine.Camera.allCamerasCount == 1", true},
      {"return cam:WorldToScreenPoint(Engine.Vector3(0, 10, 0)) == Engine.Vector3(960, 1080, 10)", true},
      {"local r = cam:ScreenPointToRay(Engine.Vector3(960, 540, 0)) "
       "return r.origin == Engine.Vector3(0, 0, -9.7) and r.direction == Engine.Vector3(0, 0, 1)",
       true},
      {"return cam.clearFlags == 2 and cam.cullingMask == -1 and cam.aspect > 1.77", true},
      {"return Engine.LayerMask.NameToLayer('City') == 9 and Engine.LayerMask.NameToLayer('nope') == -1", true},
      {"return Engine.LayerMask.GetMask('World', 'City') == 768 and Engine.LayerMask.GetMask({'UI'}) == 32", true},
      {"return Engine.LayerMask.LayerToName(13) == 'Hidden VUI'", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;
  EXPECT_THAT(errorOf("Engine.LayerMask.GetMask(5)"), HasSubstr("LayerMask.GetMask"));
  // A disabled camera must no longer count as the main one, although its object and tag remain.
  run("cam.enabled = false");
  EXPECT_TRUE(eval<bool>("return Engine.Camera.main == nil"));
}

// Guards against Lua tweens not being stepped by the frame loop, a raising callback escaping, or a bad ease passing.
TEST_F(CameraLua, TweenFromLuaWithCallbacks) {
  // Four steps of 0.25 s make up the 1 s tweens exactly, so halfway and end can be compared
  // without tolerance.
  engine.setHeadlessStep(0.25);
  run(R"(
    mover = Engine.GameObject("mover")
    updates, done = 0, false
    tw = Engine.Tween.Move(mover.transform, Engine.Vector3(4, 0, 0), 1)
      :SetEase(Engine.Ease.Linear):OnUpdate(function() updates = updates + 1 end)
      :OnComplete(function() done = true end)
    value = 0
    Engine.Tween.To(function() return value end, function(v) value = v end, 10, 1):SetEase(1)
      :OnUpdate(function() error("update failed") end)
  )");
  engine.step();
  engine.step();
  // Two steps are half of the duration: 4 * 0.5 = 2 along x, with one OnUpdate call per step.
  EXPECT_TRUE(eval<bool>("return mover.transform.position == Engine.Vector3(2, 0, 0) and updates == 2"));
  EXPECT_TRUE(eval<bool>("return value == 5"));  // the failing callback does not stop the tween
  engine.step();
  engine.step();
  EXPECT_TRUE(eval<bool>("return done and not tw.isActive and updates == 4 and value == 10"));
  run("t2 = Engine.Tween.Scale(mover.transform, 3, 1) killed = Engine.Tween.KillTweensOf(mover.transform, true)");
  // No step runs after the tween is created, so the scale of 3 can only come from the true
  // argument, which finishes a tween as it is killed. The count is 1 because the earlier Move
  // tween has already ended.
  EXPECT_TRUE(eval<bool>("return killed == 1 and mover.transform.localScale == Engine.Vector3(3, 3, 3)"));
  EXPECT_THAT(errorOf("tw:SetEase(36)"), HasSubstr("ease must be 0 to 35"));
  EXPECT_THAT(errorOf("Engine.Tween.Move(nil, Engine.Vector3(1, 1, 1), 1)"), HasSubstr("Tween.Move"));
}

}  // namespace
}  // namespace vastmoor::testing
