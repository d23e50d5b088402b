#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/camera/test/CameraFixture.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/State.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class CameraLuaTest : public CameraTest, protected LuaChunks {
 protected:
  CameraLuaTest() : LuaChunks(lua) {
    OpenEngineLuaApi(lua);
    OpenCameraLuaApi(lua);
  }
  luabind::State lua;
};

// Guards against the scripts' calls before InitCameras or with a kind outside 0-4 crashing instead of answering nil or zeros.
TEST_F(CameraLuaTest, BeforeInitAndBadKinds) {
  EXPECT_TRUE(eval<bool>("return CameraManager.Instance:getCamera(SceneType.CITY) == nil"));
  EXPECT_TRUE(eval<bool>("local x, y, z = CameraManager.GetPlaneCenterPoint2() return x == 0 and y == 0 and z == 0"));
  run("CameraManager.ActiveCamera(SceneType.CITY)");
  run("CameraManager.Instance:InitCameras()");
  for (const char* kind : {"7", "-1", "SceneType.NONE"}) run(std::string("CameraManager.ActiveCamera(") + kind + ")");
  EXPECT_TRUE(eval<bool>("return CameraManager.getActiveCamera() == nil and #CameraManager.GetCorners() == 4"));
  EXPECT_THAT(errorOf("CameraManager.ActiveCamera('city')"), HasSubstr("ActiveCamera"));
  EXPECT_TRUE(eval<bool>("return CameraManager.getCamera(SceneType.BATTLE).orthographicSize == 300"));
}

// Guards against the city camera's operations, fields and callbacks not working from Lua, or a raising callback stopping the glide.
TEST_F(CameraLuaTest, CityCameraFromLua) {
  run(R"(
    CameraManager.InitCameras()
    CameraManager.ActiveCamera(SceneType.CITY)
    city = CameraManager.getCameraObject(SceneType.CITY):GetComponent("CityCamera")
    city:SetMapSize(0, 0, 5276, 3913)
    city:SetCameraPos(3000, 2000, -200, 1000)
    ends, kinds, taps = 0, {}, {}
    city.DragEvent = function(x, y) error("drag handler failed") end
    city.cameraSlowMoveEndEvent = function() ends = ends + 1 end
    city.clickEvent = function(kind) kinds[#kinds + 1] = kind end
    CameraManager.RegisterLuaCallback(function(x, y, z) taps[#taps + 1] = {x, y, z} end)
    city:SwipEnd(1000, 0)
  )");
  Tweens(0.7f);
  EXPECT_TRUE(eval<bool>("return ends == 1 and math.abs(city:GetCamera().transform.position.x - 2100) < 0.01"));
  ui::Stage::inst().feedTouch(0, ui::TouchPhase::Began, 500, 500);
  EXPECT_TRUE(eval<bool>("return #kinds == 1 and kinds[1] == CitySceneClickType.other and #taps == 1"));
  EXPECT_TRUE(eval<bool>("return taps[1][1] == 0 and taps[1][2] == 0 and taps[1][3] == 0"));  // XY map: no ground
  run(R"(
    city.MoveSpeed = 0.006
    city:SetInBounds(Engine.Vector3(0, 0, -200))
    local p = city:GetCamera().transform.localPosition
    clamped = math.abs(p.x - 1000 * 16 / 9) < 0.01 and p.y == 1000  -- size 1000 since SetCameraPos
    city:SetMoveBorder(10, 20, 3)
    rect = city.moveRect
  )");
  EXPECT_TRUE(eval<bool>("return clamped and math.abs(city.MoveSpeed - 0.006) < 1e-7 and rect.width == 1900 and rect.height == 1040"));
  EXPECT_TRUE(eval<bool>("return city.isTouchUINotBuilding == false and city._initSize == 900"));
  run("CameraManager.LockMove()");
  EXPECT_TRUE(eval<bool>("return CameraManager.Instance:isLocked()"));
  run("CameraManager.ActiveCamera(SceneType.WORLD)");
  EXPECT_TRUE(TouchManager::Instance().checkTouchUI);
  EXPECT_TRUE(eval<bool>("local x, y, z = CameraManager.GetPlanePoint(960, 540, 0) return y == 0 and x > 79 and z > 79"));
}

}  // namespace
}  // namespace vastmoor::testing
