#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/physics/Collider.h"
#include "framework/camera/BattleCamera.h"
#include "framework/camera/TouchBox.h"
#include "framework/camera/test/CameraFixture.h"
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

// The battle camera switched on over a crate (a 100 x 2 x 100 box at the origin) on the pickable layer; what it
// reports is written to events.
class BattleCameraTest : public CameraTest {
 protected:
  BattleCamera& Battle() {
    if (!cm().initialized()) cm().InitCameras();
    cm().ActiveCamera(static_cast<int>(SceneType::BATTLE));
    BattleCamera& battle = *cm().battleCamera();
    battle.TouchSceneObj = [this](engine::GameObject* g) { events.push_back("obj " + (g ? g->name() : "null")); };
    battle.TouchScenePoint = [this](float x, float y, float z) { points.push_back({x, y, z}); };
    battle.DragEnd = [this] { events.push_back("drag end"); };
    return battle;
  }
  engine::GameObject* Box(const char* name, int layer, Vector3 at, Vector3 size) {
    auto* g = engine::GameObject::Create(name);
    g->setLayer(layer);
    g->transform()->setPosition(at);
    g->AddComponent<TouchBox>()->size = size;
    return g;
  }
  // A press at (x, y) released dx pixels to the right, by finger or by mouse, in frames after the current one.
  void Press(float x, float y, float dx, bool mouse = false) {
    int f = engine.time().frameCount();
    std::string t;
    auto mouseAt = [](int frame, float mx, float my, const char* down) {
      return "{\"frame\": " + std::to_string(frame) + ", \"mouse\": {\"x\": " + std::to_string(mx) +
             ", \"y\": " + std::to_string(my) + (down ? std::string(", \"down\": ") + down : "") + "}}\n";
    };
    if (mouse) {
      t += mouseAt(f + 1, x, y, "true");
      t += mouseAt(f + 2, x + dx, y, nullptr);
      t += mouseAt(f + 3, x + dx, y, "false");
    } else {
      t += Touch(f + 1, 0, "began", x, y);
      t += Touch(f + 2, 0, "moved", x + dx, y);
      t += Touch(f + 3, 0, "ended", x + dx, y);
    }
    Frames(t, 5);
  }
  std::vector<std::string> events;
  std::vector<Vector3> points;
};

constexpr int kTouchable = 14;  // "SingleBattleTouchable"

// Guards against the tap threshold (below 5 pixels a pick, from 5 a drag), the pick's ray or point, or a press on UI
// or under the lock reporting anything.
TEST_F(BattleCameraTest, TapAt49PixelsPicksAndAt5EndsADrag) {
  Battle();
  Box("crate", kTouchable, {0, 0, 0}, {100, 2, 100});
  auto button = std::make_shared<ui::GGraph>();
  button->DrawRect(100, 100, 0, {}, {});
  ui::GRoot::inst()->AddChild(button);
  const float unit = 600.0f / 1080;  // world units per pixel at size 300
  struct Case {
    const char* why;
    float x, y, dx;
    bool mouse;
    std::vector<std::string> heard;
  } cases[] = {
      {"4.9 pixels", 960, 540, 4.9f, false, {"obj crate"}},
      {"5 pixels", 960, 540, 5, false, {"drag end"}},
      {"mouse tap", 960, 540, 0, true, {"obj crate"}},
      {"mouse drag", 960, 540, 300, true, {"drag end"}},
      {"on UI", 50, 1030, 0, false, {}},
      {"drag on UI", 50, 1030, 300, false, {}},
      {"beside the crate", 1500, 540, 0, false, {}},
  };
  for (const auto& c : cases) {
    events.clear();
    points.clear();
    Press(c.x, c.y, c.dx, c.mouse);
    EXPECT_EQ(events, c.heard) << c.why;
  }
  events.clear();
  Press(960, 540, 4.9f);
  ASSERT_EQ(points.size(), 1u);
  expectNear(points[0], {4.9f * unit, 1, 0});  // on the crate's top, under the release
  cm().LockMove();
  events.clear();
  Press(960, 540, 0);
  Press(960, 540, 50);
  EXPECT_TRUE(events.empty());
}

// Guards against battle taps seeing only touch boxes: a unit that carries a physics collider is
// picked by it, and the nearer of a collider and a box along the ray wins.
TEST_F(BattleCameraTest, TapsPickObjectsByTheirColliders) {
  Battle();
  auto* unit = engine::GameObject::Create("unit");
  unit->setLayer(kTouchable);
  unit->transform()->setPosition({0, 4, 0});
  unit->AddComponent<engine::physics::BoxCollider>()->setSize({100, 2, 100});
  Box("crate", kTouchable, {0, 0, 0}, {100, 2, 100});
  events.clear();
  points.clear();
  Press(960, 540, 0);
  EXPECT_EQ(events, std::vector<std::string>{"obj unit"});
  ASSERT_EQ(points.size(), 1u);
  expectNear(points[0], {0, 5, 0});  // the collider's top face
  unit->SetActive(false);
  events.clear();
  Press(960, 540, 0);
  EXPECT_EQ(events, std::vector<std::string>{"obj crate"});
}

// Guards against picks ignoring clickLayer, rayDistance or inactive objects, an empty clickLayer not meaning every
// layer, or a raising pick callback stopping the point callback.
TEST_F(BattleCameraTest, ClickLayerAndRayDistance) {
  BattleCamera& battle = Battle();
  Box("ground", 0, {0, -5, 0}, {2000, 2, 2000});
  auto* unit = Box("soldier", kTouchable, {200, 0, 0}, {50, 10, 50});
  const float px = 200 / (600.0f / 1080);
  Press(960, 540, 0);
  EXPECT_TRUE(events.empty());  // the ground is on another layer
  Press(960 + px, 540, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"obj soldier"}));
  battle.clickLayer = "";
  Press(960, 540, 0);
  EXPECT_EQ(events.back(), "obj ground");
  battle.rayDistance = 20;  // the ground's top lies 25.15 below the ray's origin
  Press(960, 540, 0);
  EXPECT_EQ(events.size(), 2u);
  unit->SetActive(false);
  battle.rayDistance = 1000;
  battle.clickLayer = "SingleBattleTouchable";
  Press(960 + px, 540, 0);
  EXPECT_EQ(events.size(), 2u);
  unit->SetActive(true);
  // A physics ray cast replaces the boxes once it is installed.
  BattleCamera::SetRaycaster(
      [](const engine::Ray& ray, float maxDistance, int mask) -> std::optional<BattleCamera::Hit> {
        if (mask != 1 << kTouchable || maxDistance != 1000) return std::nullopt;
        return BattleCamera::Hit{nullptr, ray.GetPoint(3)};
      });
  Press(960, 540, 0);
  BattleCamera::SetRaycaster(nullptr);
  EXPECT_EQ(events.back(), "obj null");
  expectNear(points.back(), {0, 18.15f, 0});
}

// Guards against SetBound moving a footprint already inside, its correction order, or the perspective footprint.
TEST_F(BattleCameraTest, SetBoundInsideTheAreaStays) {
  BattleCamera& battle = Battle();
  engine::Transform* t = battle.transform();
  const float hw = 300 * 16.0f / 9;  // 533.33; hh = 300
  struct Case {
    const char* why;
    engine::Vector4 bound;
    Vector3 from, to;
  } cases[] = {
      {"inside", {-1000, 1000, 1000, -1000}, {0, 21.45f, 0}, {0, 21.45f, 0}},
      {"touching the edges", {-hw, hw, 300, -300}, {0, 21.45f, 0}, {0, 21.45f, 0}},
      {"past the left", {-1000, 1000, 1000, -1000}, {-800, 21.45f, 0}, {-1000 + hw, 21.45f, 0}},
      {"past the top", {-1000, 1000, 1000, -1000}, {0, 21.45f, 900}, {0, 21.45f, 700}},
      {"past the bottom right", {-1000, 1000, 1000, -1000}, {900, 21.45f, -900}, {1000 - hw, 21.45f, -700}},
      // Both x corrections, from the same footprint: +383.33, then -483.33.
      {"narrower than the view", {-100, 100, 1000, -1000}, {50, 21.45f, 0}, {-50, 21.45f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    battle.cameraBound = c.bound;
    t->setPosition(c.from);
    battle.SetBound();
    expectNear(t->position(), c.to);
  }
  // Perspective, field of view 60 from 10 up: the footprint's half-height is 10 tan 30 and its half-width 10.264.
  engine::Camera* cam = battle.GetCamera();
  cam->orthographic = false;
  cam->fieldOfView = 60;
  t->setPosition({0, 10, 0});
  battle.cameraBound = {-5, 100, 100, -100};
  battle.SetBound();
  expectNear(t->position(), {10.264f - 5, 10, 0});
  battle.cameraBound = {-100, 100, 2, -100};
  t->setPosition({0, 10, 0});
  battle.SetBound();
  expectNear(t->position(), {0, 10, 2 - 5.7735f});
  expectNear(battle._corners[0], {-10.264f, 0, 5.7735f});
  battle.HideLayer(kTouchable);
  EXPECT_EQ(cam->cullingMask & (1 << kTouchable), 0);
}

// Guards against the battle camera reading the pointer while another camera is active, or a release whose press it
// did not see counting as a drag.
TEST_F(BattleCameraTest, OnlyWhileActiveAndOnlyPressesItSaw) {
  Battle();
  Box("crate", kTouchable, {0, 0, 0}, {100, 2, 100});
  cm().ActiveCamera(static_cast<int>(SceneType::FIGHT));
  Press(960, 540, 0);
  EXPECT_TRUE(events.empty());
  int f = engine.time().frameCount();
  Frames(Touch(f + 1, 0, "began", 960, 540), 2);
  cm().ActiveCamera(static_cast<int>(SceneType::BATTLE));
  f = engine.time().frameCount();
  Frames(Touch(f + 1, 0, "ended", 1500, 540), 2);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(cm().battleCamera()->_isMouseDown);
  EXPECT_TRUE(TouchManager::Instance().touchBeginCallback().empty());  // it never subscribes
}

}  // namespace
}  // namespace vastmoor::testing
