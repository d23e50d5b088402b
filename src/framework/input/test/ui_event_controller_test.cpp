#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/camera/test/RigScene.h"
#include "framework/input/EventListener.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

class UIEventControllerTest : public RigScene {
 protected:
  void SetUp() override {
    Build();
    Frames("", 1);
    ASSERT_NE(rig(), nullptr);
    ASSERT_NE(controller(), nullptr);
    start = cameraTransform()->position();
  }
  // The button beside the panel takes its own presses.
  void ButtonHandles() {
    EventListener::AddClick(engine::GameObject::Find("button"), [this](engine::PointerEventData&) { ++clicks; });
  }
  // The camera's move equals the pan accepted less the pan still owed.
  void ExpectPanned(bool panned, const std::string& what) {
    CameraController& c = *rig();
    engine::Vector3 moved = cameraTransform()->position() - start;
    if (!panned) {
      EXPECT_EQ(c.leftrightRange, 0) << what;
      EXPECT_EQ(c.forwardbackRange, 0) << what;
      EXPECT_EQ(moved, engine::Vector3::zero()) << what;
      return;
    }
    EXPECT_GT(c.forwardbackRange, 1) << what;
    EXPECT_NEAR(moved.z, -c.forwardbackRange - c.dragOff.z, 1e-4) << what;
    EXPECT_NEAR(moved.x, -c.leftrightRange - c.dragOff.x, 1e-4) << what;
  }
  engine::Vector3 start;
  int clicks = 0;
};

class UIEventControllerScenes : public RigScene {};

// Guards: a one-finger drag up the screen from the timeline reaches the panel through the
// engine UI event system and pans the camera back by the ground movement under the finger,
// eased at 0.1 per frame; the finger's record lives from its down to its up.
TEST_F(UIEventControllerTest, OneFingerDragFromTheTimelinePans) {
  Frames(Touch(2, 0, "began", 960, 540), 2);
  ASSERT_EQ(controller()->fingerPool.size(), 1u);
  EXPECT_TRUE(controller()->fingerPool[0].flag);
  EXPECT_TRUE(controller()->tapStart);
  EXPECT_EQ(controller()->checkFingerDown(), 1);
  Frames(Touch(4, 0, "moved", 960, 560) + Touch(5, 0, "moved", 965, 580) + Touch(6, 0, "moved", 965, 600) +
             Touch(7, 0, "ended", 965, 600),
         40);
  EXPECT_FALSE(controller()->tapStart);
  EXPECT_TRUE(controller()->fingerPool.empty());
  ExpectPanned(true, "drag up");
  EXPECT_GT(rig()->leftrightRange, 0.01f);  // and a little to the right
  EXPECT_LT(rig()->dragOff.sqrMagnitude(), 0.01f);
  EXPECT_NEAR(rig()->plane->position().z, rig()->originLookPos.z, 1e-5);
}

// Guards: two fingers spreading on the panel from the timeline dolly the camera forward by
// 0.036 per pixel of spread and never pan; a request past the near limit and the margin is
// dropped, and once the fingers lift the dolly springs back to the near limit.
TEST_F(UIEventControllerTest, PinchFromTheTimelineDollies) {
  std::string t = Touch(2, 0, "began", 860, 540) + Touch(2, 1, "began", 1060, 540);
  for (int i = 1; i <= 4; ++i) t += Touch(2 + i, 1, "moved", 1060 + 50 * i, 540);
  Frames(t, 8);
  EXPECT_EQ(controller()->checkFingerDown(), 2);
  EXPECT_NEAR(rig()->farnearRange, -5.4f, 1e-4);  // -1.8 three times; the fourth is past -5.5
  Frames("", 150);
  EXPECT_NEAR(rig()->farnearRange, -5.4f, 1e-4);  // held while the fingers are down
  engine::Vector3 f = cameraTransform()->forward();
  EXPECT_NEAR(engine::Vector3::Dot(cameraTransform()->position() - start, f), 5.4f, 1e-3);
  Frames(Touch(160, 0, "ended", 860, 540) + Touch(160, 1, "ended", 1260, 540), 150);
  EXPECT_NEAR(rig()->farnearRange, -5, 1e-4);
  EXPECT_NEAR(engine::Vector3::Dot(cameraTransform()->position() - start, f), 5.0f, 1e-3);
  EXPECT_EQ(rig()->leftrightRange, 0);
  EXPECT_EQ(rig()->forwardbackRange, 0);
}

// Guards: a drag while more than two touches are down is ignored even when only one finger
// is on the panel; with two touches the same drag pans.
TEST_F(UIEventControllerTest, DragWithThreeTouchesIsIgnored) {
  ButtonHandles();
  // One finger on the panel and one or two on the button, from frame `f`; the panel's finger drags up.
  auto touches = [](int f, bool third) {
    std::string t = Touch(f, 0, "began", 960, 540) + Touch(f, 1, "began", 1800, 100);
    if (third) t += Touch(f, 2, "began", 1850, 150);
    return t + Touch(f + 2, 0, "moved", 960, 570) + Touch(f + 3, 0, "moved", 960, 600);
  };
  auto lift = [](int f) {
    return Touch(f, 0, "ended", 960, 600) + Touch(f, 1, "ended", 1800, 100) + Touch(f, 2, "ended", 1850, 150);
  };
  Frames(touches(2, true), 29);
  EXPECT_EQ(controller()->fingerPool.size(), 1u);  // the button took the other two
  EXPECT_EQ(controller()->checkFingerDown(), 1);
  ExpectPanned(false, "three touches");
  Frames(lift(31), 2);
  EXPECT_EQ(clicks, 2);
  Frames(touches(40, false) + lift(70), 40);
  ExpectPanned(true, "two touches");
  EXPECT_EQ(clicks, 3);
}

// Guards: checkFingerDown counts only the records that may pan; a finger that goes down on
// an image lying over the panel gets a record with flag false, sets no tap and never pans.
TEST_F(UIEventControllerTest, CheckFingerDownWithMixedFlags) {
  struct Case {
    std::vector<bool> flags;
    int expect;
  };
  const Case cases[] = {{{}, 0}, {{true}, 1}, {{false}, 0}, {{true, false}, 1}, {{false, true, true}, 2}};
  for (const auto& c : cases) {
    controller()->fingerPool.clear();
    int id = 0;
    for (bool f : c.flags) controller()->fingerPool[id++] = FingerData{f, nullptr, {}, id};
    EXPECT_EQ(controller()->checkFingerDown(), c.expect) << c.flags.size();
  }
  controller()->fingerPool.clear();
  Frames(Touch(2, 0, "began", 100, 100) + Touch(3, 1, "began", 960, 540), 2);
  ASSERT_EQ(controller()->fingerPool.size(), 2u);
  EXPECT_FALSE(controller()->fingerPool[0].flag);
  EXPECT_TRUE(controller()->fingerPool[1].flag);
  EXPECT_EQ(controller()->checkFingerDown(), 1);
  EXPECT_FALSE(controller()->tapStart);  // the second finger came with another touch down
  Frames(Touch(4, 1, "ended", 960, 540) + Touch(5, 0, "moved", 100, 150) + Touch(6, 0, "moved", 100, 200), 20);
  EXPECT_EQ(controller()->checkFingerDown(), 0);
  ExpectPanned(false, "from the badge");
}

// Guards: with a mouse no touch is active, so checkIsOverUI is false even over the badge:
// a mouse press there may pan. With touches it answers by the topmost element.
TEST_F(UIEventControllerTest, CheckIsOverUIWithAMouse) {
  engine::GameObject* panel = controller()->dragPanel->gameObject();
  Frames(Mouse(2, 100, 100, "true"), 1);
  EXPECT_FALSE(Util::checkIsOverUI(panel, engine::PointerEventData::kMouseLeftId));
  ASSERT_EQ(controller()->fingerPool.count(engine::PointerEventData::kMouseLeftId), 1u);
  EXPECT_TRUE(controller()->fingerPool[engine::PointerEventData::kMouseLeftId].flag);
  Frames(Mouse(3, 100, 130) + Mouse(4, 100, 160) + Mouse(5, 100, 160, "false"), 30);
  ExpectPanned(true, "mouse drag from the badge");
  Frames(Touch(33, 0, "began", 100, 100) + Touch(33, 1, "began", 960, 540), 1);
  struct Case {
    int id;
    bool over;
  };
  for (auto c : {Case{0, true}, Case{1, false}, Case{7, false}})
    EXPECT_EQ(Util::checkIsOverUI(panel, c.id), c.over) << c.id;
}

// Guards: a drag whose ray through the finger or through its previous position misses the
// drag surface does nothing (said once), and the next drag on the surface pans.
TEST_F(UIEventControllerTest, RayMissesStopTheDrag) {
  LogCapture log;
  // Screen y 1000 looks past the far edge of the 40-unit ground; y 700 lands on it.
  Frames(Touch(2, 0, "began", 960, 700) + Touch(3, 0, "moved", 960, 1000) + Touch(4, 0, "moved", 960, 700), 3);
  ExpectPanned(false, "misses");
  EXPECT_EQ(log.count("no \"CameraDragLayer\" surface under the finger"), 1u);
  Frames(Touch(5, 0, "moved", 960, 640) + Touch(6, 0, "ended", 960, 640), 30);
  EXPECT_LT(rig()->forwardbackRange, -1);  // a drag down the screen
}

// Guards: a drag with zero movement or from a pointer without a record does nothing (the
// event system never sends the first; a host feeding events might); a pinch from a pointer
// without a record still dollies.
TEST_F(UIEventControllerTest, DragsThatDoNothing) {
  engine::PointerEventData e(&engine::EventSystem::current());
  e.pointerId = 4;
  e.position = {960, 600};
  e.delta = {0, 60};
  controller()->onDrag(e);  // no record
  EXPECT_TRUE(controller()->fingerPool.empty());
  e.position = {960, 540};
  e.delta = {};
  controller()->onDown(e);
  e.position = {960, 600};
  controller()->onDrag(e);  // no movement
  EXPECT_EQ(controller()->fingerPool[4].prePosition, (engine::Vector3{960, 600, 0}));
  EXPECT_FALSE(controller()->tapStart);
  Frames("", 2);
  ExpectPanned(false, "zero movement");
  e.pointerId = 9;
  controller()->onPinch(e, -0.5f);
  EXPECT_FLOAT_EQ(rig()->farnearRange, -1.5f);
  controller()->onTap(e);
  EXPECT_TRUE(controller()->checkCanFinger());
}

// Guards: with the ground off the "CameraDragLayer" layer drags find nothing and change
// nothing.
TEST_F(UIEventControllerScenes, NoDragLayerSurface) {
  Build(Ground(0));
  Frames("", 1);
  LogCapture log;
  Frames(Touch(2, 0, "began", 960, 540) + Touch(3, 0, "moved", 960, 600) + Touch(4, 0, "moved", 960, 660), 10);
  EXPECT_EQ(CameraController::inst->forwardbackRange, 0);
  EXPECT_EQ(log.count("CameraDragLayer"), 1u);
}

// Guards against a canvas without "dragPanel" crashing: one line naming the canvas, no
// records, the rig still runs and springs back.
TEST_F(UIEventControllerScenes, CanvasWithoutDragPanel) {
  LogCapture log;
  std::string canvas = kCanvas;
  canvas.replace(canvas.find("\"dragPanel\""), 11, "\"panel\"");
  Build(Ground(15), canvas);
  Frames(Touch(2, 0, "began", 960, 540) + Touch(3, 0, "moved", 960, 600), 5);
  EXPECT_EQ(log.count("\"UICanvas\" has no child named \"dragPanel\""), 1u);
  ASSERT_NE(UIEventController::inst.get(), nullptr);
  EXPECT_TRUE(UIEventController::inst->fingerPool.empty());
  CameraController::inst->pinchMove(5.3f);
  Frames("", 100);
  EXPECT_NEAR(CameraController::inst->farnearRange, 5, 1e-5);  // nothing down: springs back
}

// Guards against a destroyed controller's handlers staying on the panel and reaching freed
// memory at the next touch.
TEST_F(UIEventControllerTest, DestroyedControllerLeavesThePanel) {
  engine::GameObject* panel = controller()->dragPanel->gameObject();
  auto* listener = panel->GetComponent<EventListener>();
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(listener->onDrag && listener->onDown && listener->onUp && listener->onPinch);
  engine::Object::DestroyImmediate(controller());
  EXPECT_EQ(UIEventController::inst.get(), nullptr);
  EXPECT_FALSE(listener->onDrag || listener->onDown || listener->onUp || listener->onPinch);
  Frames(Touch(2, 0, "began", 960, 540) + Touch(3, 0, "moved", 960, 600), 3);  // nothing to reach
  ExpectPanned(false, "no controller");
}

}  // namespace
}  // namespace vastmoor::testing
