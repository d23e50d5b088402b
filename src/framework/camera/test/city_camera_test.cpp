#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "framework/camera/TouchBox.h"
#include "framework/camera/test/CameraFixture.h"
#include "framework/diag/GameDebug.h"
#include "framework/test_support/LogCapture.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"
#include "ui/Timers.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;
using CityCameraTest = CameraTest;

void expectNear(Vector3 a, Vector3 b, float tol = 1e-2f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

Vector3 pos(CityCamera& c) { return c.transform()->localPosition(); }

// Guards against a drag moving the camera before the map is known (the clamp is what writes the position).
TEST_F(CityCameraTest, DragWithoutMapDoesNotMove) {
  CityCamera& city = City();
  Vector3 before = pos(city);
  int moves = 0;
  city.cameraMoveEvent = [&] { ++moves; };
  city.SwipeMove(10, 0);
  expectNear(pos(city), before);
  EXPECT_EQ(moves, 1);
}

// Guards against the first switch-on not centring the camera or not taking the initial size and zoom.
TEST_F(CityCameraTest, FirstSwitchOnCentresAndSubscribes) {
  CityCamera& city = City();
  expectNear(pos(city), {2638, 1956.5f, -200});
  EXPECT_EQ(city.GetCamera()->orthographicSize, 900);
  EXPECT_NEAR(city._zoomPos, 0.8333333f, 1e-6f);
  TouchManager& tm = TouchManager::Instance();
  EXPECT_FALSE(tm.checkTouchUI);
  EXPECT_EQ(tm.touchBeginCallback().size(), 2u);
  EXPECT_EQ(tm.swipeMoveCallback().size(), 1u);
  EXPECT_EQ(tm.pinchActionCallback().size(), 1u);
  EXPECT_TRUE(tm.pinchEndCallback().empty());
  city.SetMoveType(1);
  city.SetCameraCenter();
  expectNear(pos(city), {2638, -200, 1956.5f});
  cm().ActiveCamera(2);
  cm().ActiveCamera(1);  // not the first switch-on: nothing is reset
  expectNear(pos(city), {2638, -200, 1956.5f});
}

// Guards against the drag factor, its sign, or DragEvent getting the clamped position.
TEST_F(CityCameraTest, DragOfTenUnitsAtSize1000MovesThirty) {
  CityCamera& city = City();
  city.SetCameraPos(2000, 2000, -200, 1000);
  city.SetMapSize(-1e5f, -1e5f, 2e5f, 2e5f);  // the clamp writes the position: without a map nothing moves
  std::vector<Vector3> drags;
  int moves = 0;
  city.DragEvent = [&](float x, float y) { drags.push_back({x, y, 0}); };
  city.cameraMoveEvent = [&] { ++moves; };
  city.SwipeBegin();
  city.SwipeMove(10, 0);
  expectNear(pos(city), {1970, 2000, -200});
  city.SwipeMove(0, 10);  // UI y runs down: the camera goes up
  expectNear(pos(city), {1970, 2030, -200});
  city.SetMapSize(0, 0, 5276, 3913);
  city.SwipeMove(1000, 0);  // clamped, but DragEvent hears the request
  EXPECT_EQ(moves, 3);
  ASSERT_EQ(drags.size(), 3u);
  expectNear(drags[2], {-1030, 2030, 0});
  EXPECT_NEAR(pos(city).x, 1000 * 16.0f / 9.0f, 1e-2f);

  struct Case {
    const char* why;
    std::function<void()> set, undo;
  } blocked[] = {
      {"global lock", [&] { cm().LockMove(); }, [&] { cm().UnlockMove(); }},
      {"move lock", [&] { city.LockMove(true); }, [&] { city.LockMove(false); }},
      {"touch on UI", [&] { city._isTouchOnUI = true; }, [&] { city._isTouchOnUI = false; }},
      {"object off", [&] { city.gameObject()->SetActive(false); }, [&] { city.gameObject()->SetActive(true); }},
  };
  for (const auto& b : blocked) {
    Vector3 before = pos(city);
    b.set();
    city.SwipeMove(-50, 0);
    city.SwipEnd(-5000, 0);
    Tweens(1);
    expectNear(pos(city), before);
    b.undo();
  }
}

// Guards against the glide's length, duration, ease or end callback.
TEST_F(CityCameraTest, FlickGlidesPointSixSecondsOverNineHundred) {
  CityCamera& city = City();
  city.SetCameraPos(3000, 2000, -200, 1000);
  std::vector<Vector3> drags;
  int ends = 0, moves = 0;
  city.DragEvent = [&](float x, float y) { drags.push_back({x, y, 0}); };
  city.cameraMoveEvent = [&] { ++moves; };
  city.cameraSlowMoveEndEvent = [&] { ++ends; };
  city.SwipEnd(1000, 0);  // m = 1000 * 0.003 * 1000 = 3000
  EXPECT_TRUE(city.gliding());
  Tweens(0.3f);  // half the time: a quadratic ease-out has covered three quarters
  expectNear(pos(city), {3000 - 675, 2000, -200});
  Tweens(0.29f);
  EXPECT_EQ(ends, 0);
  Tweens(0.02f);
  expectNear(pos(city), {2100, 2000, -200});
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(city.gliding());
  EXPECT_EQ(moves, 3);
  for (const auto& d : drags) expectNear(d, {2100, 2000, 0});

  // A still release glides nowhere at once; a new glide stops the old one silently.
  city.SwipEnd(0, 0);
  Tweens(0);
  EXPECT_EQ(ends, 2);
  expectNear(pos(city), {2100, 2000, -200});
  city.SwipEnd(0, 1000);
  Tweens(0.1f);
  city.CameraStop();
  Tweens(1);
  EXPECT_EQ(ends, 2);
  EXPECT_GT(pos(city).y, 2000);
}

// Guards against the pinch base, direction, limits, locks, or the debug line.
TEST_F(CityCameraTest, PinchOfScale12From900Gives800) {
  CityCamera& city = City();
  int ends = 0;
  city.cameraSlowMoveEndEvent = [&] { ++ends; };
  LogCapture log;
  city.PinchBegin();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(city._zoomPos, 900);
  city.PinchAction(1.2f);
  EXPECT_NEAR(city.GetCamera()->orthographicSize, 800, 1e-3f);
  EXPECT_EQ(log.count("CityCamera----->set orthographicSize800"), 1u);
  city.PinchAction(0.1f);  // far apart the other way: the largest size
  EXPECT_EQ(city.GetCamera()->orthographicSize, 1000);
  city.PinchAction(3);
  EXPECT_EQ(city.GetCamera()->orthographicSize, 400);

  city.LockScale(true);
  city.PinchAction(1);
  EXPECT_EQ(city.GetCamera()->orthographicSize, 400);
  city.LockScale(false);
  cm().LockMove();
  city.PinchBegin();
  city.PinchAction(1);
  EXPECT_EQ(city.GetCamera()->orthographicSize, 400);
  EXPECT_EQ(ends, 1);
  int clicks = 0;
  city.clickEvent = [&](int) { ++clicks; };
  ui::Stage::inst().feedTouch(0, ui::TouchPhase::Began, 960, 540);
  EXPECT_EQ(clicks, 1);  // touches are still reported under the lock
}

// Guards against the clamp ranges of a 16:9 view, or the order of the tests on a map narrower than the view.
TEST_F(CityCameraTest, ClampRangesAndNarrowMap) {
  CityCamera& city = City();
  city.SetMapSize(0, 0, 5276, 3913);
  EXPECT_EQ(city.bounds->at(2), (engine::Vector2{5276, 3913}));
  struct Case {
    Vector3 in, out;
  } wide[] = {
      {{0, 0, -200}, {1600, 900, -200}},
      {{9999, 9999, -200}, {3676, 3013, -200}},
      {{2000, 2000, -5}, {2000, 2000, -5}},
      {{1600, 3013, -200}, {1600, 3013, -200}},
  };
  for (const auto& c : wide) {
    city.SetInBounds(c.in);
    expectNear(pos(city), c.out);
  }
  city.SetMapSize(0, 0, 1000, 3913);  // upper limit -600 lies below the lower one, 1600
  struct Case narrow[] = {
      {{0, 2000, -200}, {-600, 2000, -200}},
      {{-1000, 2000, -200}, {1600, 2000, -200}},
      {{-600, 2000, -200}, {1600, 2000, -200}},
  };
  for (const auto& c : narrow) {
    city.SetInBounds(c.in);
    expectNear(pos(city), c.out);
  }
  city.SetMoveType(1);
  city.SetMapSize(0, 0, 5276, 3913);
  city.SetInBounds({0, 7, 0});
  expectNear(pos(city), {1600, 7, 900});
  city.bounds.reset();
  city.SetInBounds({-5, -5, -5});
  expectNear(pos(city), {1600, 7, 900});  // no map: nothing happens
}

// Guards against the border scroll moving while the pointer is on the rectangle's edge, or exceeding its step limit.
TEST_F(CityCameraTest, BorderScrollOnTheEdgeDoesNothing) {
  CityCamera& city = City();
  city.SetMoveType(1);
  city.transform()->setPosition({2638, 100, 1956});
  city.transform()->setEulerAngles({90, 0, 0});  // looks down; its up is +Z
  city.SetMoveBorder(100, 100, 2);
  EXPECT_EQ(city.moveRect, (engine::Rect{100, 100, 1720, 880}));
  int steps = 0;
  city.SetFollowCallback([&] { ++steps; });
  struct Case {
    float x, y;
    Vector3 move;
  } cases[] = {
      {100, 540, {0, 0, 0}},    // on the left edge
      {1820, 980, {0, 0, 0}},   // on the top right corner
      {960, 540, {0, 0, 0}},    // inside
      {50, 540, {-2, 0, 0}},    // 83 units out, limited to 2
      {1900, 1000, {2, 0, 2}},  // out on both axes
      {101, 99.9f, {0, 0, -0.1667f}},
  };
  for (const auto& c : cases) {
    Vector3 before = pos(city);
    int stepsBefore = steps;
    engine::Input::current().setMousePosition(c.x, c.y);
    city.FollowTouchPoint();
    expectNear(pos(city) - before, c.move);
    EXPECT_EQ(steps - stepsBefore, c.move == Vector3::zero() ? 0 : 1) << c.x << "," << c.y;
  }
  engine::Input::current().setMousePosition(0, 540);
  city.StartFollow();
  city.StartFollow();
  Vector3 before = pos(city);
  ui::Timers::inst().Update(0.1f);
  ui::Timers::inst().Update(0.1f);
  expectNear(pos(city) - before, {-4, 0, 0});
  city.StopFollow();
  ui::Timers::inst().Update(0.1f);
  expectNear(pos(city) - before, {-4, 0, 0});
  EXPECT_FALSE(city.following());
}

// Guards against touches being classified wrongly: a tagged scene object is a building, UI or a non-building is ui, bare ground is other.
TEST_F(CityCameraTest, ClickKindsThroughTheHitTestCamera) {
  CityCamera& city = City();
  auto* building = engine::GameObject::Create("house");
  building->setTag("CityBuilding");
  building->transform()->setPosition({2638, 1956.5f, 0});
  building->AddComponent<TouchBox>()->size = {200, 200, 200};
  auto* tree = engine::GameObject::Create("tree");
  tree->transform()->setPosition({2638 + 800, 1956.5f, 0});
  tree->AddComponent<TouchBox>()->size = {200, 200, 200};
  auto button = std::make_shared<ui::GGraph>();
  button->DrawRect(100, 100, 0, {}, {});
  ui::GRoot::inst()->AddChild(button);
  std::vector<int> kinds;
  int taps = 0;
  city.clickEvent = [&](int k) { kinds.push_back(k); };
  city.SetTouchCallback([&] { ++taps; });
  auto& stage = ui::Stage::inst();
  struct Case {
    float x, y;
    int kind;
  } cases[] = {{960, 540, 1}, {960 + 800.0f * 1920 / 3200, 540, 2}, {50, 50, 2}, {1500, 900, 3}};
  for (const auto& c : cases) {
    stage.feedTouch(0, ui::TouchPhase::Began, c.x, c.y);
    stage.feedTouch(0, ui::TouchPhase::Ended, c.x, c.y);
  }
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(taps, 3);  // not on the UI button
  stage.feedTouch(0, ui::TouchPhase::Began, 960, 540);
  EXPECT_FALSE(city.isTouchUINotBuilding());
  stage.feedTouch(1, ui::TouchPhase::Began, 1500, 900);  // a second finger: classified, no tap
  EXPECT_EQ(kinds.back(), 3);
  EXPECT_EQ(taps, 4);
  city.SwipeBegin();
  EXPECT_FALSE(city._isTouchOnUI);
  city.getchiild(tree->transform(), "CityBuilding");
  EXPECT_TRUE(tree->CompareTag("CityBuilding"));
}

// Guards against gestures from an input timeline not reaching the camera through the stage and the recognizers.
TEST_F(CityCameraTest, TimelineDragFlickAndPinchMoveTheCamera) {
  CityCamera& city = City();
  city.SetMapSize(0, 0, 5276, 3913);
  std::vector<float> forwarded;
  TouchManager::Instance().AddSwipeMove({this, "spy", [&](float x, float) { forwarded.push_back(x); }});
  std::string t;
  t += Touch(2, 0, "began", 900, 540);
  t += Touch(3, 0, "moved", 940, 540);
  t += Touch(4, 0, "moved", 980, 540);
  t += Touch(5, 0, "ended", 980, 540);
  t += Touch(30, 0, "began", 800, 540);
  t += Touch(30, 1, "began", 1100, 540);
  t += Touch(31, 1, "moved", 1160, 540);
  t += Touch(32, 0, "ended", 800, 540);
  t += Touch(32, 1, "ended", 1160, 540);
  Vector3 start = pos(city);
  Frames(t, 4);  // the finger is still down
  float sum = 0;
  for (float x : forwarded) sum += x;
  ASSERT_GT(sum, 0);
  expectNear(pos(city), {start.x - sum * 0.003f * 900, start.y, start.z});
  Vector3 released = pos(city);
  Frames(t, 40);
  EXPECT_LT(pos(city).x, released.x);  // the flick glides on
  EXPECT_FALSE(city.gliding());
  EXPECT_NEAR(city.GetCamera()->orthographicSize, 900 - 0.2f * 500, 1e-2f);  // 360 / 300
}

}  // namespace
}  // namespace vastmoor::testing
