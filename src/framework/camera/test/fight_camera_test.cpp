#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/camera/FightCamera.h"
#include "framework/camera/test/CameraFixture.h"
#include "framework/scene/SceneUIManager.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;
using Points = std::vector<Vector3>;

void expectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Half the width of the ground a straight-down camera at height 100 sees on a 16:9 screen.
float halfWidth(float fov) { return 100 * std::tan(fov / 2 * 3.14159265f / 180) * 16 / 9; }

Points square(float half) { return {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}}; }

class FightCameraTest : public CameraTest {
 protected:
  FightCamera& Fight() {
    if (!cm().initialized()) cm().InitCameras();
    cm().ActiveCamera(static_cast<int>(SceneType::FIGHT));
    return *cm().fightCamera();
  }
  // Straight down from (x, 100, 0), so that the view's edges run along x and z.
  FightCamera& FightLookingDown(float x) {
    FightCamera& fight = Fight();
    fight.transform()->setEulerAngles({90, 0, 0});
    fight.transform()->setPosition({x, 100, 0});
    return fight;
  }
  Vector3 pos() { return cm().fightCamera()->transform()->position(); }
};

// Guards against the drag's factors, its heading, the zoom scaling it, or the scene UI not being re-placed.
TEST_F(FightCameraTest, DragOfTenUnitsMoves021) {
  FightCamera& fight = Fight();
  int placed = 0;
  SceneUIManager::Instance().Register("BaseObject1", [&] { ++placed; });
  engine::Transform* t = fight.transform();
  Vector3 right = t->right(), ahead = Vector3{t->forward().x, 0, t->forward().z}.normalized();
  Vector3 start = pos();
  fight.SwipeMove(10, 0);  // the ground follows the finger: the camera goes left
  expectNear(pos() - start, right * -0.21f);
  start = pos();
  fight.SwipeMove(0, 10);  // UI y runs down: the camera goes forward, 23 * 0.014
  expectNear(pos() - start, ahead * 0.322f);
  EXPECT_NEAR(pos().y, 55, 1e-4f);
  fight.GetCamera()->fieldOfView = 10.5f;
  start = pos();
  fight.SwipeMove(-10, 0);
  expectNear(pos() - start, right * 0.315f);
  EXPECT_EQ(placed, 3);
  SceneUIManager::Instance().ResetForTests();
}

// Guards against StopMove outliving the finger, working under the lock, or drags moving a switched-off camera.
TEST_F(FightCameraTest, DragUnderStopMoveIgnoredUntilTheFingerLifts) {
  FightCamera& fight = Fight();
  auto& stage = ui::Stage::inst();
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  cm().StopCameraMove();
  EXPECT_TRUE(fight._stopMove);
  Vector3 start = pos();
  fight.SwipeMove(50, 50);
  expectNear(pos(), start);
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  EXPECT_FALSE(fight._stopMove);
  fight.SwipeMove(50, 0);
  EXPECT_GT((pos() - start).magnitude(), 1);

  cm().LockMove();
  fight.StopMove();
  EXPECT_FALSE(fight._stopMove);
  start = pos();
  fight.SwipeMove(50, 0);
  fight.PinchBegin();
  fight.PinchAction(0.5f);
  expectNear(pos(), start);
  EXPECT_EQ(fight.GetCamera()->fieldOfView, 7);
  fight.StopMove();
  cm().UnlockMove();
  fight.StopMove();
  cm().LockMove();
  fight.TouchEnd();  // the lock keeps the stop too
  EXPECT_TRUE(fight._stopMove);
  cm().UnlockMove();
  fight.TouchEnd();
  fight.gameObject()->SetActive(false);
  fight.SwipeMove(50, 0);
  expectNear(pos(), start);
}

// Guards against the pinch's base, direction, range, the UI gate, or the zoom state after SetCamera and resizeZoom.
TEST_F(FightCameraTest, PinchStaysWithin7And105) {
  FightCamera& fight = Fight();
  engine::Camera* cam = fight.GetCamera();
  EXPECT_EQ(fight._zoomPos, 0);  // normalised: the creation value 7 is the smallest
  fight.PinchBegin();
  EXPECT_EQ(fight._zoomPos, 7);
  struct Case {
    float scale, fov;
  } cases[] = {{0.8f, 8}, {0, 10.5f}, {2, 7}, {1, 7}, {0.7f, 8.5f}};
  for (const auto& c : cases) {
    fight.PinchAction(c.scale);
    EXPECT_NEAR(cam->fieldOfView, c.fov, 1e-5f) << c.scale;
  }
  fight.resizeZoom();
  EXPECT_NEAR(fight._zoomPos, 1.5f / 3.5f, 1e-6f);
  auto button = std::make_shared<ui::GGraph>();
  button->DrawRect(100, 100, 0, {}, {});
  ui::GRoot::inst()->AddChild(button);
  ui::Stage::inst().feedTouch(0, ui::TouchPhase::Began, 50, 50);
  fight.PinchBegin();
  fight.PinchAction(0);
  EXPECT_NEAR(cam->fieldOfView, 8.5f, 1e-5f);  // on UI: no zoom
}

// Guards against the area check's axes, its choice of the largest overshoot, or moving when the view is larger than
// the area.
TEST_F(FightCameraTest, CheckIsOutPushesBackByTheOvershoot) {
  FightCamera& fight = FightLookingDown(0);
  struct Case {
    Points view;
    bool out;
    Vector3 move;
  } cases[] = {
      {{{21.5f, 0, 0}, {0, 0, 0}, {-5, 0, 19}, {3, 0, 22}}, false, {-1.5f, 0, -2}},
      {{{-23, 0, 0}, {-21, 0, 5}}, false, {3, 0, 0}},
      {{{-5, 0, -5}, {5, 0, 5}}, false, {0, 0, 0}},
      {{{21, 0, 0}, {-21, 0, 0}}, true, {0, 0, 0}},
      {{{0, 0, 25}, {30, 0, -25}}, true, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Vector3 before = pos();
    EXPECT_EQ(fight.CheckIsOut(square(20), c.view), c.out);
    expectNear(pos() - before, c.move);
  }
  // A rotated area: its edges are the axes.
  Points diamond{{0, 0, -10}, {10, 0, 0}, {0, 0, 10}, {-10, 0, 0}};
  Vector3 before = pos();
  EXPECT_FALSE(fight.CheckIsOut(diamond, {{10, 0, 10}}));  // 7.07 past the far edge
  expectNear(pos() - before, {-5, 0, -5});
  before = pos();
  EXPECT_FALSE(fight.CheckIsOut({{0, 0, 0}, {1, 0, 0}}, {{50, 0, 50}}));  // too few points: nothing
  expectNear(pos(), before);
}

// Guards against a drag showing ground beyond one side not being pushed back by exactly the overshoot, a view
// larger than the area not being undone, or a missed corner blocking the drag.
TEST_F(FightCameraTest, AreaPushBackAndUndoneSteps) {
  FightCamera& fight = FightLookingDown(8);
  fight.SetPointCfg(square(20));
  fight.checkLimit = true;
  fight.SwipeMove(-100, 0);  // 2.1 to the right: the view's edge would be at 20.97
  expectNear(pos(), {20 - halfWidth(7), 100, 0});
  auto corners = fight.GetCameraToMapPoint();
  ASSERT_TRUE(corners);
  EXPECT_NEAR((*corners)[1].x, 20, 1e-3f);

  fight.SetPointCfg(square(10));  // narrower than the view's 2 * 10.87
  FightLookingDown(0);
  Vector3 before = pos();
  fight.SwipeMove(0, 20);
  expectNear(pos(), before);

  struct Case {
    float x, scale, fov, endX;
  } zooms[] = {
      {0, 0.5f, 7, 0},                        // 9.5 shows more than the area on both sides: undone
      {0, 0.9f, 7.5f, 0},                     // 7.5 fits
      {1, 0.9f, 7.5f, 12 - halfWidth(7.5f)},  // fits once pushed back
  };
  fight.SetPointCfg(square(12));
  for (const auto& z : zooms) {
    FightLookingDown(z.x);
    fight.GetCamera()->fieldOfView = 7;
    fight.PinchBegin();
    fight.PinchAction(z.scale);
    EXPECT_NEAR(fight.GetCamera()->fieldOfView, z.fov, 1e-5f) << z.scale;
    EXPECT_NEAR(pos().x, z.endX, 1e-4f) << z.scale;
  }

  fight.transform()->setEulerAngles({-10, 0, 0});  // the top corners miss the ground: no check
  fight.GetCamera()->fieldOfView = 7;
  before = pos();
  fight.SwipeMove(-1000, 0);
  EXPECT_NEAR(pos().x - before.x, 21, 1e-3f);
  EXPECT_FALSE(fight.GetCameraToMapPoint());
  cm().ActiveCamera(static_cast<int>(SceneType::BATTLE));
  EXPECT_FALSE(fight.checkLimit);  // per fight
}

// Guards against the fight camera's subscriptions (only while active, in order, none it does not use) or its tap
// relay.
TEST_F(FightCameraTest, SubscriptionsAndTapRelay) {
  FightCamera& fight = Fight();
  TouchManager& tm = TouchManager::Instance();
  EXPECT_TRUE(tm.touchBeginCallback().Contains({&fight, &FightCamera::TouchBegin}));
  EXPECT_TRUE(tm.touchEndCallback().Contains({&fight, &FightCamera::TouchEnd}));
  EXPECT_TRUE(tm.swipeMoveCallback().Contains({&fight, &FightCamera::SwipeMove}));
  EXPECT_EQ(tm.pinchBeginCallback().size() + tm.pinchActionCallback().size(), 2u);
  EXPECT_TRUE(tm.swipeBeginCallback().empty());
  EXPECT_TRUE(tm.swipeEndCallback().empty());
  EXPECT_TRUE(tm.pinchEndCallback().empty());
  int taps = 0;
  cm().RegisterLuaCallback([&](float, float, float) { ++taps; });
  auto& stage = ui::Stage::inst();
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  stage.feedTouch(1, ui::TouchPhase::Began, 990, 540);  // a second finger: no tap
  EXPECT_EQ(taps, 1);
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  stage.feedTouch(1, ui::TouchPhase::Ended, 990, 540);
  cm().ActiveCamera(static_cast<int>(SceneType::WORLD));
  EXPECT_FALSE(tm.swipeMoveCallback().Contains({&fight, &FightCamera::SwipeMove}));
  EXPECT_FALSE(tm.touchEndCallback().Contains({&fight, &FightCamera::TouchEnd}));
  fight.HideLayer(3);
  EXPECT_EQ(fight.GetCamera()->cullingMask & (1 << 3), 0);
  fight.ShowLayer(35);  // 35 mod 32
  EXPECT_NE(fight.GetCamera()->cullingMask & (1 << 3), 0);
  fight.HideLayer(-1);
  EXPECT_GE(fight.GetCamera()->cullingMask, 0);  // bit 31
}

// Guards against a timeline's one-finger drag not reaching the fight camera through the recognizer.
TEST_F(FightCameraTest, TimelineDragPansTheCamera) {
  Fight();
  std::vector<float> forwarded;
  TouchManager::Instance().AddSwipeMove({this, "spy", [&](float x, float) { forwarded.push_back(x); }});
  std::string t;
  t += Touch(2, 0, "began", 900, 540);
  t += Touch(3, 0, "moved", 940, 540);
  t += Touch(4, 0, "moved", 980, 540);
  t += Touch(5, 0, "ended", 980, 540);
  Vector3 start = pos();
  Vector3 right = cm().fightCamera()->transform()->right();
  Frames(t, 6);
  float sum = 0;
  for (float x : forwarded) sum += x;
  ASSERT_GT(sum, 0);
  expectNear(pos() - start, right * (-sum * 1.5f * 0.014f), 1e-3f);
}

}  // namespace
}  // namespace vastmoor::testing
