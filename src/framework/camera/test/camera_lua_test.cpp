/*
 * Drives the cameras the way scripts do: each test runs Lua chunks in one state, then checks the
 * outcome with Lua expressions or on the C++ camera behind the same object. The fixture opens the
 * engine and camera APIs and collects the messages of errors raised inside callbacks, so a test
 * can prove that a handler failed and the camera carried on. Globals carry values from one chunk
 * to the next, while locals end with their chunk. Camera objects exist only after InitCameras, so
 * the scripts call it before they fetch one.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "framework/camera/BattleCamera.h"
#include "framework/camera/FightCamera.h"
#include "framework/camera/TouchBox.h"
#include "framework/camera/WorldCamera.h"
#include "framework/camera/test/CameraFixture.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class CameraLuaTest : public CameraTest, protected LuaChunks {
 protected:
  // Bases are constructed before members, so LuaChunks gets lua before it is alive and may only
  // keep the reference. The APIs are therefore opened in the body.
  CameraLuaTest() : LuaChunks(lua) {
    OpenEngineLuaApi(lua);
    OpenCameraLuaApi(lua);
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
  }
  // The logger captures this and is not owned by the fixture. Removing it here, before the members
  // go, keeps an error raised while lua closes from writing into luaErrors, which is destroyed
  // first.
  ~CameraLuaTest() override { luabind::setErrorLogger(nullptr); }
  // How many caught Lua errors mention part.
  int errors(const std::string& part) const {
    int n = 0;
    // Adds 0 or 1 for each message, so a message that contains part twice still counts once.
    for (const auto& e : luaErrors) n += e.find(part) != std::string::npos;
    return n;
  }
  luabind::State lua;
  std::vector<std::string> luaErrors;
};

// Guards against the scripts' calls before InitCameras or with a kind outside 0-4 crashing instead of answering nil or
// zeros.
TEST_F(CameraLuaTest, BeforeInitAndBadKinds) {
  // The scripts use both the Instance:method and the plain CameraManager.method form, so the tests
  // mix them on purpose of covering both.
  EXPECT_TRUE(eval<bool>("return CameraManager.Instance:getCamera(SceneType.CITY) == nil"));
  EXPECT_TRUE(eval<bool>("local x, y, z = CameraManager.GetPlaneCenterPoint2() return x == 0 and y == 0 and z == 0"));
  run("CameraManager.ActiveCamera(SceneType.CITY)");
  run("CameraManager.Instance:InitCameras()");
  for (const char* kind : {"7", "-1", "SceneType.NONE"}) run(std::string("CameraManager.ActiveCamera(") + kind + ")");
  // No kind above switched a camera on, yet GetCorners gives four points: it does not depend on
  // the active camera.
  EXPECT_TRUE(eval<bool>("return CameraManager.getActiveCamera() == nil and #CameraManager.GetCorners() == 4"));
  // A string that is no number must raise a Lua error naming the function, unlike a number out of
  // range, which is accepted quietly.
  EXPECT_THAT(errorOf("CameraManager.ActiveCamera('city')"), HasSubstr("ActiveCamera"));
  EXPECT_TRUE(eval<bool>("return CameraManager.getCamera(SceneType.BATTLE).orthographicSize == 300"));
}

// Guards against the city camera's operations, fields and callbacks not working from Lua, or a raising callback
// stopping the glide.
TEST_F(CameraLuaTest, CityCameraFromLua) {
  // Size 1000 at 16:9 shows 1777.8 units to each side, so on a map 5276 wide the camera's x may
  // lie between 1777.8 and 3498.2. Both the start at 3000 and the glide's end at 2100 are inside,
  // so the border does not shorten the glide.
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
  // One touch must reach both the city camera's own clickEvent and the callback registered with
  // the manager.
  EXPECT_TRUE(eval<bool>("return #kinds == 1 and kinds[1] == CitySceneClickType.other and #taps == 1"));
  EXPECT_TRUE(eval<bool>("return taps[1][1] == 0 and taps[1][2] == 0 and taps[1][3] == 0"));  // XY map: no ground
  // The corner (0, 0) is pushed in by half the view, to x 1777.8 and y 1000. The border is taken
  // off both sides of the 1920 x 1080 screen: 1920 - 2 * 10 = 1900 and 1080 - 2 * 20 = 1040.
  run(R"(
    city.MoveSpeed = 0.006
    city:SetInBounds(Engine.Vector3(0, 0, -200))
    local p = city:GetCamera().transform.localPosition
    clamped = math.abs(p.x - 1000 * 16 / 9) < 0.01 and p.y == 1000  -- size 1000 since SetCameraPos
    city:SetMoveBorder(10, 20, 3)
    rect = city.moveRect
  )");
  // MoveSpeed is compared with a tolerance because 0.006 loses digits when a Lua double is stored
  // as a float.
  EXPECT_TRUE(eval<bool>(
      "return clamped and math.abs(city.MoveSpeed - 0.006) < 1e-7 and rect.width == 1900 and rect.height == 1040"));
  EXPECT_TRUE(eval<bool>("return city.isTouchUINotBuilding == false and city._initSize == 900"));
  run("CameraManager.LockMove()");
  EXPECT_TRUE(eval<bool>("return CameraManager.Instance:isLocked()"));
  run("CameraManager.ActiveCamera(SceneType.WORLD)");
  EXPECT_TRUE(TouchManager::Instance().checkTouchUI);
  // The centre ray from height 65 at 30 degrees down and a yaw of 45 lands at about 79.6 on both x
  // and z.
  EXPECT_TRUE(
      eval<bool>("local x, y, z = CameraManager.GetPlanePoint(960, 540, 0) return y == 0 and x > 79 and z > 79"));
}

// Guards against the world camera's out values, corner table, fields or relayed zoom not working from Lua, or a
// raising zoom handler escaping into the camera.
TEST_F(CameraLuaTest, WorldCameraFromLua) {
  // The handlers go by position: touch begin, touch down, move, move begin, move end, zoom. The
  // nil slots leave a relay without a handler. The zoom handler stores its value before it raises,
  // so zooms shows that it ran. The C++ out parameters of MoveTo, GetCorners and GetCornersVal
  // come back as extra return values.
  run(R"(
    CameraManager.InitCameras()
    zooms, moves = {}, 0
    CameraManager.RegMoveLuaCallback(nil, nil, function() moves = moves + 1 end, nil, nil, function(fov)
      zooms[#zooms + 1] = fov
      error("zoom handler failed")
    end)
    CameraManager.ActiveCamera(SceneType.WORLD)
    world = CameraManager.getCameraObject(SceneType.WORLD):GetComponent("WorldCamera")
    ox, oy, oz = world:MoveTo(100, 0, 50)
    hit, corners = world:GetCorners()
    minX, minZ, maxX, maxZ = world:GetCornersVal()
  )");
  EXPECT_TRUE(eval<bool>("return math.abs(ox - 100) < 1e-3 and math.abs(oy - 50) < 1e-3 and math.abs(oz - 86.6) < 1e-2"));
  EXPECT_TRUE(eval<bool>("return hit == true and #corners == 4 and corners[1].y == 0 and math.type(minX) == 'integer'"));
  // The bounds are whole numbers, so the corner's z is rounded down before it is compared with
  // maxZ.
  EXPECT_TRUE(eval<bool>("return minX <= corners[3].x and maxZ >= math.floor(corners[4].z) and minZ < maxZ"));
  EXPECT_TRUE(eval<bool>("return world.isTouchUINotWorldObj == false and world:GetCamera().fieldOfView > 2.39"));
  WorldCamera* world = cm().worldCamera();
  world->PinchBegin();
  world->PinchAction(1.1f);
  // The first pinch stops at exactly 2. With _minFov lowered to 1.5 the next one gets to 1.9,
  // which shows that the camera uses the limit written by the script.
  run("world._minFov = 1.5 world.xSen = 0.02 world.buildingTag = 'Castle'");
  world->PinchAction(1.1f);
  EXPECT_EQ(errors("zoom handler failed"), 2);
  EXPECT_TRUE(eval<bool>("return #zooms == 2 and zooms[1] == 2 and math.abs(zooms[2] - 1.9) < 1e-6"));
  EXPECT_EQ(world->buildingTag, "Castle");
  Frames("", 2);
  EXPECT_TRUE(eval<bool>("return moves == 2"));
  // Tilted 40 degrees up, the view misses the ground. The world camera then returns false with
  // zeroed corners and bounds, whereas the manager's GetCorners returns nil.
  run(R"(
    world:GetCamera().transform.eulerAngles = Engine.Vector3(-40, 0, 0)
    hit, corners = world:GetCorners()
    minX, minZ, maxX, maxZ = world:GetCornersVal()
  )");
  EXPECT_TRUE(eval<bool>("return hit == false and corners[1] == Engine.Vector3(0, 0, 0) and maxX == 0"));
  EXPECT_TRUE(eval<bool>("return CameraManager.GetCorners() == nil"));
}

// Guards against the fight camera's properties, area check or corner table not working from Lua.
TEST_F(CameraLuaTest, FightCameraFromLua) {
  // The camera looks straight down, so moving it in x moves the view equally on the ground. The
  // point at 21.5 is 1.5 beyond the area's edge at 20, and CheckIsOut makes up for it by moving
  // the camera 1.5 back and returning false.
  run(R"(
    CameraManager.InitCameras()
    CameraManager.ActiveCamera(SceneType.FIGHT)
    fight = CameraManager.getCameraObject(SceneType.FIGHT):GetComponent("FightCamera")
    local V = Engine.Vector3
    area = {V(-20, 0, -20), V(20, 0, -20), V(20, 0, 20), V(-20, 0, 20)}
    fight:SetPointCfg(area)
    fight.CheckLimit = true
    fight.MoveParma = 0.04
    fight.maxSize = 20
    fight.PinchParma = 10
    fight.PinchParmaPC = 3
    local t = fight:GetCamera().transform
    t.position = V(0, 100, 0)
    t.eulerAngles = V(90, 0, 0)
    before = t.position
    out = fight:CheckIsOut(area, {V(21.5, 0, 0)})
    after = t.position
    corners = fight:GetCameraToMapPoint()
  )");
  EXPECT_TRUE(eval<bool>("return out == false and math.abs((before - after).x - 1.5) < 1e-4"));
  // Points beyond two opposite edges cannot be brought in by one move, so the answer is true.
  EXPECT_TRUE(eval<bool>("return #corners == 4 and fight:CheckIsOut(area, {Engine.Vector3(30, 0, 0), "
                         "Engine.Vector3(-30, 0, 0)}) == true"));
  // The script's names differ from the C++ fields: MoveParma is moveRate, maxSize is _maxFov and
  // PinchParmaPC is _speedPC.
  FightCamera* fight = cm().fightCamera();
  EXPECT_TRUE(fight->checkLimit);
  EXPECT_FLOAT_EQ(fight->moveRate, 0.04f);
  EXPECT_FLOAT_EQ(fight->_maxFov, 20);
  EXPECT_FLOAT_EQ(fight->_speedPC, 3);
  fight->PinchBegin();
  // At 17 degrees and height 100 the view reaches about 26.6 to each side, more than the area's
  // 20, so the zoom is refused and stays at 7.
  fight->PinchAction(0);  // 7 + 10: inside the new range, but more than the area on both sides
  EXPECT_TRUE(eval<bool>("return fight.cameraFieldOfView == 7 and fight.minSize == 7 and fight.PinchParma == 10"));
  run("fight.cameraFieldOfView = 9 fight:resizeZoom()");
  // The position within the zoom range: (9 - 7) / (20 - 7).
  EXPECT_NEAR(fight->_zoomPos, 2.0f / 13, 1e-6f);
  run("CameraManager.ActiveCamera(SceneType.BATTLE)");
  // Leaving the fight camera clears the limit, so a script has to set it again after switching
  // back.
  EXPECT_TRUE(eval<bool>("return fight.CheckLimit == false"));
  EXPECT_THAT(errorOf("fight:SetPointCfg(5)"), HasSubstr("SetPointCfg"));
}

// Guards against the battle camera's callbacks, bound or pick not working from Lua, or a raising pick handler keeping
// the point handler from being called.
TEST_F(CameraLuaTest, BattleCameraFromLua) {
  auto* crate = engine::GameObject::Create("crate");
  crate->setLayer(14);
  // Centred on the origin and 2 high, the box has its top at y = 1, the height the point handler
  // must receive.
  crate->AddComponent<TouchBox>()->size = {100, 2, 100};
  run(R"(
    CameraManager.InitCameras()
    CameraManager.ActiveCamera(SceneType.BATTLE)
    battle = CameraManager.getCameraObject(SceneType.BATTLE):GetComponent("BattleCamera")
    picked, drags = {}, 0
    battle.TouchSceneObj = function(obj) picked[#picked + 1] = obj.name error("pick handler failed") end
    battle.TouchScenePoint = function(x, y, z) picked[#picked + 1] = y end
    battle.DragEnd = function() drags = drags + 1 end
  )");
  // Touch 1 to 2 stays in place and counts as a tap; touch 4 to 6 moves 100 pixels and counts as a
  // drag. The tap must give both picks and the drag only DragEnd.
  Frames(Touch(1, 0, "began", 960, 540) + Touch(2, 0, "ended", 960, 540) + Touch(4, 0, "began", 960, 540) +
             Touch(5, 0, "moved", 1060, 540) + Touch(6, 0, "ended", 1060, 540),
         8);
  EXPECT_EQ(errors("pick handler failed"), 1);
  EXPECT_TRUE(eval<bool>("return #picked == 2 and picked[1] == 'crate' and picked[2] == 1 and drags == 1"));
  run(R"(
    battle.cameraBound = Engine.Vector4(-1000, 1000, 1000, -1000)
    battle:GetCamera().transform.position = Engine.Vector3(-800, 21.45, 0)
    battle:SetBound()
    x = battle:GetCamera().transform.position.x
    battle.clickLayer = ""
  )");
  // Half the view is 300 * 16 / 9 = 533.3 wide, so at a left bound of -1000 the camera is moved
  // from -800 to -466.7.
  EXPECT_TRUE(eval<bool>("return math.abs(x - (-1000 + 300 * 16 / 9)) < 1e-3 and battle.rayDistance == 1000"));
  EXPECT_EQ(cm().battleCamera()->clickLayer, "");
}

}  // namespace
}  // namespace vastmoor::testing
