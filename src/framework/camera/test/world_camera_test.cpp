#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "framework/camera/TouchBox.h"
#include "framework/camera/WorldCamera.h"
#include "framework/camera/test/CameraFixture.h"
#include "framework/scene/SceneUIManager.h"
#include "framework/test_support/LogCapture.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;

void expectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The world camera switched on, with the scripts' six handlers recorded in heard.
class WorldCameraTest : public CameraTest {
 protected:
  WorldCamera& World() {
    if (!cm().initialized()) cm().InitCameras();
    cm().RegMoveLuaCallback([this] { heard.push_back("begin"); }, [this] { heard.push_back("down"); },
                            [this] { ++moves; }, [this] { heard.push_back("moveBegin"); },
                            [this](float x, float y) { heard.push_back(fmtPair("moveEnd", x, y)); },
                            [this](float fov) { zooms.push_back(fov); });
    cm().ActiveCamera(static_cast<int>(SceneType::WORLD));
    return *cm().worldCamera();
  }
  static std::string fmtPair(const char* what, float x, float y) {
    return std::string(what) + " " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
  }
  // A UI button over the stage's top-left corner (stage points 0-100).
  void Button() {
    auto button = std::make_shared<ui::GGraph>();
    button->DrawRect(100, 100, 0, {}, {});
    ui::GRoot::inst()->AddChild(button);
  }
  std::vector<std::string> heard;
  std::vector<float> zooms;
  int moves = 0;
};

// Guards against the pinch's base, direction or clamp, its debug lines, or the scene UI not being re-placed before the
// scripts hear the value.
TEST_F(WorldCameraTest, PinchFrom24WithScale11Gives2) {
  WorldCamera& world = World();
  std::vector<std::string> order;
  SceneUIManager::Instance().Register("BaseObject1", [&] { order.push_back("ui " + std::to_string(zooms.size())); });
  LogCapture log;
  world.PinchBegin();
  EXPECT_FLOAT_EQ(world._zoomPos, 2.4f);
  struct Case {
    float scale, fov;
  } cases[] = {{1.1f, 2}, {1, 2.4f}, {1.05f, 2.15f}, {0.9f, 2.8f}, {3, 2}};
  for (const auto& c : cases) {
    world.PinchAction(c.scale);
    ASSERT_FALSE(zooms.empty());
    EXPECT_NEAR(zooms.back(), c.fov, 1e-5f) << c.scale;
  }
  auto ending = [&](const std::string& tail) {
    int n = 0;
    for (const auto& line : log.texts()) n += line.ends_with(tail);
    return n;
  };
  EXPECT_EQ(ending("WorldCamera----->-0.100000024"), 1);
  EXPECT_EQ(ending("WorldCamera----->set fieldOfView2"), 2);  // scales 1.1 and 3
  EXPECT_EQ(ending("WorldCamera----->set fieldOfView2.8"), 1);
  EXPECT_EQ(order.front(), "ui 0");
  EXPECT_EQ(order.size(), 5u);
  EXPECT_FLOAT_EQ(world.GetCamera()->fieldOfView, 2.4f);  // the scripts apply it, not the camera
  SceneUIManager::Instance().ResetForTests();
}

// Guards against a pinch begun on UI re-arming the down callback, a second finger calling the begin callback, or a
// swipe end from a touch on UI reaching the scripts.
TEST_F(WorldCameraTest, TouchSequencesOnMapAndUI) {
  World();
  Button();
  auto& stage = ui::Stage::inst();
  // A tap on the map: begin, then down at the release.
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin", "down"}));
  heard.clear();
  // Two fingers: one begin; the release of the first finger is not the last.
  stage.feedTouch(0, ui::TouchPhase::Began, 900, 540);
  stage.feedTouch(1, ui::TouchPhase::Began, 1100, 540);
  stage.feedTouch(0, ui::TouchPhase::Ended, 900, 540);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin"}));
  stage.feedTouch(1, ui::TouchPhase::Ended, 1100, 540);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin", "down"}));
  heard.clear();
  // A pinch started on UI: no zoom, the release is ignored, and the flag still swallows the next map release.
  WorldCamera& world = *cm().worldCamera();
  stage.feedTouch(0, ui::TouchPhase::Began, 50, 50);
  EXPECT_TRUE(world._isTouchOnUI);
  world.PinchBegin();
  world.PinchAction(1.2f);
  EXPECT_TRUE(world._isPinchAction);
  EXPECT_TRUE(zooms.empty());
  world.MoveEnd(300, 0);  // no swipe begin on the map: dropped
  world.MoveBegin();
  stage.feedTouch(0, ui::TouchPhase::Ended, 50, 50);
  EXPECT_TRUE(heard.empty());
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin"}));
  EXPECT_FALSE(world._isPinchAction);
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  world.MoveBegin();
  world.MoveEnd(300, -20);
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin", "begin", "moveBegin", "moveEnd 300,-20", "down"}));
  EXPECT_FALSE(world._isMoveBegin);
}

// Guards against a map object tagged as touchable counting as UI, or touches getting through under the lock.
TEST_F(WorldCameraTest, TaggedObjectsAreMapAndTheLockDropsAll) {
  WorldCamera& world = World();
  auto* castle = engine::GameObject::Create("castle");
  castle->setTag("CityBuilding");
  castle->transform()->setPosition(cm().GetPlaneCenterPoint());
  castle->AddComponent<TouchBox>()->size = {20, 20, 20};
  auto* rock = engine::GameObject::Create("rock");
  rock->transform()->setPosition(cm().GetPlaneCenterPoint());
  rock->AddComponent<TouchBox>()->size = {10, 10, 10};
  rock->SetActive(false);
  auto& stage = ui::Stage::inst();
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  EXPECT_FALSE(world.isTouchUINotWorldObj());
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  castle->SetActive(false);
  rock->SetActive(true);  // untagged: not a map object
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  EXPECT_TRUE(world.isTouchUINotWorldObj());
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin", "down"}));

  heard.clear();
  cm().LockMove();
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  world.MoveBegin();
  world.PinchBegin();
  world.PinchAction(1.1f);
  world.MoveEnd(1, 1);
  stage.feedTouch(0, ui::TouchPhase::Ended, 960, 540);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(zooms.empty());
  EXPECT_FALSE(world._isPinchAction);
}

// Guards against MoveTo's heading, its forward factor, the out vector, or TranslateXYZ's axes.
TEST_F(WorldCameraTest, MoveTo100050MovesOneRightAndOneForward) {
  WorldCamera& world = World();
  engine::Transform* t = world.transform();
  Vector3 start = t->position();
  Vector3 right = t->right(), ahead = Vector3{t->forward().x, 0, t->forward().z}.normalized();
  float ox = 0, oy = 0, oz = 0;
  world.MoveTo(100, 999, 50, ox, oy, oz);
  expectNear(t->position() - start, right + ahead);
  expectNear({ox, oy, oz}, {100, 50, 86.60254f}, 1e-3f);  // pitched 30: ahead is cos 30 forward, sin 30 up
  EXPECT_NEAR(t->position().y, 65, 1e-4f);
  start = t->position();
  world.TranslateXYZ(0, 0, 100);
  expectNear(t->position() - start, t->forward());
  world.ySen = 1;
  world.xSen = 0.1f;
  start = t->position();
  world.MoveTo(0, 0, -10, ox, oy, oz);
  expectNear(t->position() - start, ahead * -1);
}

// Guards against corners above the horizon counting with their miss point, the box not truncating toward zero, or
// GetCorners not reporting the miss.
TEST_F(WorldCameraTest, GetCornersValWithCornersAboveTheHorizon) {
  WorldCamera& world = World();
  std::vector<Vector3> corners;
  ASSERT_TRUE(world.GetCorners(corners));
  int minX, minZ, maxX, maxZ;
  world.GetCornersVal(minX, minZ, maxX, maxZ);
  float lowX = 1e9f, highX = -1e9f, lowZ = 1e9f, highZ = -1e9f;
  for (const Vector3& c : corners) {
    EXPECT_NEAR(c.y, 0, 1e-3f);
    lowX = std::min(lowX, c.x), highX = std::max(highX, c.x);
    lowZ = std::min(lowZ, c.z), highZ = std::max(highZ, c.z);
  }
  EXPECT_EQ(minX, static_cast<int>(std::trunc(lowX)));
  EXPECT_EQ(maxZ, static_cast<int>(std::trunc(highZ)));

  // Field of view 60 pitched 20 down from 65 up: the top rays look 10 degrees above the horizon, the bottom ones
  // meet the ground at (+-75.42, 0, 54.54).
  engine::Camera* cam = world.GetCamera();
  cam->fieldOfView = 60;
  world.transform()->setPosition({0, 65, 0});
  world.transform()->setEulerAngles({20, 0, 0});
  EXPECT_FALSE(world.GetCorners(corners));
  ASSERT_EQ(corners.size(), 4u);
  expectNear(corners[0], {-75.4235f, 0, 54.5415f}, 1e-2f);
  expectNear(corners[1], {75.4235f, 0, 54.5415f}, 1e-2f);
  EXPECT_EQ(corners[2], Vector3::zero());
  EXPECT_EQ(corners[3], Vector3::zero());
  world.GetCornersVal(minX, minZ, maxX, maxZ);
  EXPECT_EQ(std::vector<int>({minX, minZ, maxX, maxZ}), std::vector<int>({-75, 0, 75, 54}));
  EXPECT_FALSE(cm().GetCorners());
  // From ten billion units up the corners lie beyond the int range: the box saturates instead of overflowing.
  world.transform()->setPosition({0, 1e10f, 0});
  world.transform()->setEulerAngles({90, 0, 0});
  world.GetCornersVal(minX, minZ, maxX, maxZ);
  EXPECT_EQ(minX, std::numeric_limits<int>::min());
  EXPECT_GT(maxX, 2147483000);
  world.transform()->setPosition({0, 65, 0});
  world.transform()->setEulerAngles({-40, 0, 0});  // every corner above: the box of four origins
  world.GetCornersVal(minX, minZ, maxX, maxZ);
  EXPECT_EQ(std::vector<int>({minX, minZ, maxX, maxZ}), std::vector<int>({0, 0, 0, 0}));
}

// Guards against the per-frame hook running under the lock or while another camera is active, the touch-UI switch
// being touched, or the subscriptions outliving the switch-off.
TEST_F(WorldCameraTest, SubscribedOnlyWhileActiveAndHookEveryFrame) {
  WorldCamera& world = World();
  TouchManager& tm = TouchManager::Instance();
  EXPECT_TRUE(tm.checkTouchUI);
  EXPECT_TRUE(tm.touchEndCallback().Contains({&world, &WorldCamera::TouchEnd}));
  EXPECT_TRUE(tm.swipeEndCallback().Contains({&world, &WorldCamera::MoveEnd}));
  EXPECT_TRUE(tm.swipeMoveCallback().empty());
  EXPECT_TRUE(tm.pinchEndCallback().empty());
  Frames("", 3);
  EXPECT_EQ(moves, 3);
  cm().LockMove();
  Frames("", 2);
  EXPECT_EQ(moves, 3);
  cm().UnlockMove();
  cm().ActiveCamera(static_cast<int>(SceneType::FIGHT));
  Frames("", 2);
  EXPECT_EQ(moves, 3);
  EXPECT_FALSE(tm.touchBeginCallback().Contains({&world, &WorldCamera::TouchBegin}));
  EXPECT_FALSE(tm.pinchActionCallback().Contains({&world, &WorldCamera::PinchAction}));
  cm().ActiveCamera(static_cast<int>(SceneType::CITY));
  cm().ActiveCamera(static_cast<int>(SceneType::WORLD));
  EXPECT_TRUE(tm.checkTouchUI);
  EXPECT_EQ(tm.touchBeginCallback().size(), 1u);
}

// Guards against a timeline's pinch not reaching the scripts as a zoom value through the stage and the recognizers.
TEST_F(WorldCameraTest, TimelinePinchReachesTheScripts) {
  World();
  std::string t;
  t += Touch(2, 0, "began", 800, 540);
  t += Touch(2, 1, "began", 1100, 540);
  t += Touch(3, 1, "moved", 1130, 540);  // 330 / 300: scale 1.1
  t += Touch(4, 0, "ended", 800, 540);
  t += Touch(4, 1, "ended", 1130, 540);
  Frames(t, 6);
  ASSERT_FALSE(zooms.empty());
  EXPECT_NEAR(zooms.back(), 2, 1e-4f);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin"}));  // the pinch's release calls no down
}

}  // namespace
}  // namespace vastmoor::testing
