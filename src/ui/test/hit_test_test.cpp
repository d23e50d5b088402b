#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "ui/GComponent.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"
#include "ui/test/UiTestSupport.h"

namespace ui::test {
namespace {

using HitTest = UiTest;

// Builds root > panel (at 100,50, scale 2) > inner (at 10,10, rotated 90 about its centre) > leaf.
struct Tree {
  std::shared_ptr<GComponent> panel = std::make_shared<GComponent>();
  std::shared_ptr<GComponent> inner = std::make_shared<GComponent>();
  std::shared_ptr<GGraph> leaf = std::make_shared<GGraph>();
  Tree() {
    panel->setName("panel");
    panel->SetXY(100, 50);
    panel->SetSize(200, 100);
    panel->SetScale(2, 2);
    inner->setName("inner");
    inner->SetXY(10, 10);
    inner->SetSize(40, 20);
    inner->SetPivot(0.5f, 0.5f);
    inner->setRotation(90);
    inner->setOpaque(false);
    leaf->setName("leaf");
    leaf->DrawRect(10, 10, 0, {}, {});
    inner->AddChild(leaf);
    panel->AddChild(inner);
    GRoot::inst()->AddChild(panel);
  }
};

// Guards: the point transforms of nested scaled, offset and rotated components, and the hit
// test walking them, agree with each other and with hand-worked stage points.
TEST_F(HitTest, NestedScaledRotatedComponents) {
  Tree t;
  // inner's centre (20,10) sits at panel (30,20) -> stage (160,90). leaf's (0,0) is inner's
  // (0,0): offset (-20,-10) from the centre turned 90° clockwise is (10,-20) -> panel (40,0).
  Vec2 leafOrigin = t.leaf->LocalToGlobal({0, 0});
  EXPECT_NEAR(leafOrigin.x, 180, 1e-3);
  EXPECT_NEAR(leafOrigin.y, 50, 1e-3);
  Vec2 back = t.leaf->GlobalToLocal(leafOrigin);
  EXPECT_NEAR(back.x, 0, 1e-3);
  EXPECT_NEAR(back.y, 0, 1e-3);

  struct Case {
    Vec2 stage;
    std::string expect;  // name of the object hit through the root; "" = nothing but the root
  };
  const Case cases[] = {
      {{175, 55}, "leaf"},    // leaf local (2.5, 2.5) after the inverse transforms
      {{165, 85}, "panel"},   // inside inner's rotated box but inner is not opaque: falls to panel
      {{99, 49}, ""},         // just outside the panel
      {{499, 249}, "panel"},  // panel's far corner, scaled by 2
      {{501, 251}, ""},
  };
  for (const auto& c : cases) {
    GObject* hit = Stage::inst().HitTest(c.stage);
    EXPECT_EQ(hit ? hit->name() : "", c.expect) << c.stage.x << "," << c.stage.y;
  }

  t.inner->setTouchable(false);
  GObject* hit = Stage::inst().HitTest({175, 55});
  EXPECT_EQ(hit ? hit->name() : "", "panel") << "an untouchable component hides its children";
  t.panel->setVisible(false);
  EXPECT_EQ(Stage::inst().HitTest({175, 55}), nullptr);
}

// Guards: the over-UI test answers for the latest pointer position, never counts the root,
// and skips hidden or untouchable objects.
TEST_F(HitTest, TouchOnUIOverAndNotOverAChild) {
  auto button = std::make_shared<GGraph>();
  button->DrawRect(100, 40, 0, {}, {});
  button->SetXY(10, 10);
  GRoot::inst()->AddChild(button);
  Stage& s = Stage::inst();

  s.feedTouch(0, TouchPhase::Began, 50, 30);
  EXPECT_TRUE(s.isTouchOnUI());
  EXPECT_EQ(s.touchTarget(), button.get());
  s.feedTouch(0, TouchPhase::Moved, 500, 300);
  EXPECT_FALSE(s.isTouchOnUI());
  EXPECT_EQ(s.touchTarget(), nullptr) << "blank stage is no target";
  s.feedTouch(0, TouchPhase::Ended, 50, 30);
  EXPECT_TRUE(s.isTouchOnUI());
  button->setTouchable(false);
  EXPECT_FALSE(s.isTouchOnUI());
  button->setTouchable(true);
  button->Dispose();
  EXPECT_FALSE(s.isTouchOnUI());
}

// Guards: off the UI the touch target is the scene object the hit-test camera finds, never
// counted as UI; without a camera or a test, or once the camera or the object is destroyed,
// there is none; a display object over it wins.
TEST_F(HitTest, SceneObjectTargetThroughTheHitTestCamera) {
  engine::Engine engine;
  Stage& s = Stage::inst();
  engine::GameObject* camera = engine::GameObject::Create("camera");
  engine::GameObject* building = engine::GameObject::Create("building");
  std::vector<Vec2> asked;
  s.SetSceneHitTest([&](engine::Object* cam, Vec2 p) -> engine::GameObject* {
    EXPECT_EQ(cam, camera);
    asked.push_back(p);
    return p.x > 1000 ? building : nullptr;
  });
  s.feedTouch(0, TouchPhase::Began, 1500, 300);
  EXPECT_EQ(s.touchTarget(), nullptr) << "no camera yet";
  s.SetHitTestCamera(camera);
  GObject* target = s.touchTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->sceneObject(), building);
  EXPECT_EQ(target->name(), "building");
  EXPECT_FALSE(s.isTouchOnUI());
  EXPECT_EQ(s.touchTarget(), target) << "the same object gives the same target";
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].x, 1500);
  EXPECT_EQ(asked[0].y, 300);

  auto panel = std::make_shared<GGraph>();
  panel->DrawRect(100, 100, 0, {}, {});
  panel->SetXY(1450, 250);
  GRoot::inst()->AddChild(panel);
  EXPECT_EQ(s.touchTarget(), panel.get());
  panel->Dispose();

  s.feedTouch(0, TouchPhase::Moved, 500, 300);
  EXPECT_EQ(s.touchTarget(), nullptr) << "nothing in the scene there";
  s.feedTouch(0, TouchPhase::Moved, 1500, 300);
  engine::GameObject::DestroyImmediate(building);
  building = nullptr;
  EXPECT_EQ(s.touchTarget(), nullptr);
  engine::GameObject::DestroyImmediate(camera);
  EXPECT_EQ(s.hitTestCamera(), nullptr);
  s.feedTouch(0, TouchPhase::Ended, 1500, 300);
}

// Guards: touch events bubble from the hit object to its parents until one stops them; the
// stage hears every finger regardless; the click goes to the object the touch began on.
TEST_F(HitTest, EventsBubbleAndStop) {
  Tree t;
  std::string heard;
  t.leaf->onTouchBegin.Add([&](EventContext& c) { heard += "leaf:" + c.initiator->name() + " "; });
  t.inner->onTouchBegin.Add([&](EventContext& c) {
    heard += "inner ";
    c.StopPropagation();
  });
  t.panel->onTouchBegin.Add([&](EventContext&) { heard += "panel "; });
  Stage::inst().onTouchBegin.Add([&](EventContext& c) { heard += "stage" + std::to_string(c.inputEvent.touchId); });
  t.panel->onClick.Add([&](EventContext& c) { heard += " click:" + c.initiator->name(); });

  Stage::inst().feedTouch(3, TouchPhase::Began, 175, 55);
  Stage::inst().feedTouch(3, TouchPhase::Ended, 176, 56);
  EXPECT_EQ(heard, "leaf:leaf inner stage3 click:leaf");
}

// Guards against hover sending RollOver to an object that the old one's RollOut listener freed.
TEST_F(HitTest, RollOutListenerDisposingTheNewHover) {
  auto a = std::make_shared<GGraph>(), b = std::make_shared<GGraph>();
  a->DrawRect(100, 100, 0, {}, {});
  b->DrawRect(100, 100, 0, {}, {});
  b->SetXY(200, 0);
  GRoot::inst()->AddChild(a);
  GObject* bp = GRoot::inst()->AddChild(std::move(b));
  int overs = 0;
  bp->onRollOver.Add([&](EventContext&) { ++overs; });
  a->onRollOut.Add([&](EventContext&) { GRoot::inst()->RemoveChild(bp, true); });
  Stage& s = Stage::inst();
  s.feedMouse(50, 50, 0, std::nullopt);
  s.feedMouse(250, 50, 0, std::nullopt);
  EXPECT_EQ(overs, 0);
  EXPECT_EQ(GRoot::inst()->numChildren(), 1);
}

// Guards: the user data slot holds any value, and can be emptied and refilled with another type.
TEST_F(HitTest, UserDataSlotHoldsAnyValue) {
  GComponent c;
  EXPECT_FALSE(c.data.has_value());
  c.data = std::string("text");
  EXPECT_EQ(std::any_cast<std::string>(c.data), "text");
  int calls = 0;
  c.data = std::function<void(GComponent*)>([&](GComponent*) { ++calls; });
  std::any_cast<std::function<void(GComponent*)>>(c.data)(&c);
  EXPECT_EQ(calls, 1);
  c.data.reset();
  EXPECT_FALSE(c.data.has_value());
}

}  // namespace
}  // namespace ui::test
