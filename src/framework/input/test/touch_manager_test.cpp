#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/input/TouchManager.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"
#include "ui/SwipeGesture.h"
#include "ui/UIConfig.h"

using ui::TouchPhase;
using vastmoor::TouchManager;

namespace {

// Records what a subscriber hears, as words.
struct Recorder {
  std::vector<std::string> heard;
  void TouchBegin() { heard.push_back("touchBegin"); }
  void TouchEnd() { heard.push_back("touchEnd"); }
  void SwipeBegin() { heard.push_back("swipeBegin"); }
  void SwipeMove(float x, float y) { heard.push_back("move " + Num(x) + "," + Num(y)); }
  void SwipeEnd(float x, float y) { heard.push_back(std::string("end ") + (x != 0 || y != 0 ? "fast" : "still")); }
  void PinchBegin() { heard.push_back("pinchBegin"); }
  void PinchAction(float s) { heard.push_back("pinch " + std::to_string(s).substr(0, 4)); }
  void PinchEnd() { heard.push_back("pinchEnd"); }
  static std::string Num(float v) { return std::to_string(static_cast<int>(v)); }

  void SubscribeAll(TouchManager& tm) {
    tm.AddTouchBegin({this, &Recorder::TouchBegin});
    tm.AddTouchEnd({this, &Recorder::TouchEnd});
    tm.AddSwipeBegin({this, &Recorder::SwipeBegin});
    tm.AddSwipeMove({this, &Recorder::SwipeMove});
    tm.AddSwipeEnd({this, &Recorder::SwipeEnd});
    tm.AddPinchBegin({this, &Recorder::PinchBegin});
    tm.AddPinchAction({this, &Recorder::PinchAction});
    tm.AddPinchEnd({this, &Recorder::PinchEnd});
  }
};

struct TouchManagerTest : ::testing::Test {
  TouchManager& tm = TouchManager::Instance();
  TouchManagerTest() { Clean(); }
  ~TouchManagerTest() override { Clean(); }
  void Clean() {
    ui::Stage::reset();
    ui::UIConfig::reset();
    tm.ResetForTests();
  }
  // A button of 200 x 100 at the top left of the stage.
  std::shared_ptr<ui::GGraph> AddButton() {
    auto button = std::make_shared<ui::GGraph>();
    button->DrawRect(200, 100, 0, {}, {});
    ui::GRoot::inst()->AddChild(button);
    return button;
  }
  static void Swipe(float fromX, float fromY, std::vector<float> xs) {
    ui::Stage& s = ui::Stage::inst();
    s.feedTouch(0, TouchPhase::Began, fromX, fromY);
    for (float x : xs) {
      s.update(0.05f);
      s.feedTouch(0, TouchPhase::Moved, x, fromY);
    }
    s.feedTouch(0, TouchPhase::Ended, xs.back(), fromY);
  }
};

// Guards: a handler subscribed twice is held once and moves to the end; removing it once
// leaves nothing; removing an absent handler is no effect.
TEST_F(TouchManagerTest, SubscribeTwiceRemoveOnce) {
  Recorder a, b;
  tm.AddTouchBegin({&a, &Recorder::TouchBegin});
  tm.AddTouchBegin({&b, &Recorder::TouchBegin});
  tm.AddTouchBegin({&a, &Recorder::TouchBegin});
  EXPECT_EQ(tm.touchBeginCallback().size(), 2u);
  std::vector<std::string> order;
  tm.AddTouchEnd({&a, "first", [&] { order.push_back("a"); }});
  tm.AddTouchEnd({&b, "first", [&] { order.push_back("b"); }});
  tm.AddTouchEnd({&a, "first", [&] { order.push_back("a2"); }});
  tm.OnTouchEnd();
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a2"}));

  tm.RemoveTouchBegin({&a, &Recorder::TouchBegin});
  tm.RemoveTouchBegin({&a, &Recorder::TouchBegin});
  tm.RemoveTouchBegin({&b, &Recorder::TouchEnd});  // same receiver, other method: not subscribed
  ASSERT_EQ(tm.touchBeginCallback().size(), 1u);
  tm.RemoveTouchBegin({&b, &Recorder::TouchBegin});
  EXPECT_TRUE(tm.touchBeginCallback().empty());
  tm.OnTouchBegin();  // an empty list is skipped
  EXPECT_TRUE(a.heard.empty());
  EXPECT_TRUE(b.heard.empty());
}

// Guards: the swipe gate. With checkTouchUI on, a swipe starting on UI tells swipe-begin and
// swipe-end subscribers but forwards no move; with it off, or off UI, every move is forwarded.
TEST_F(TouchManagerTest, SwipeGateOnUIAndOff) {
  struct Case {
    bool checkTouchUI;
    float startX;  // the button spans x 0..200, y 0..100
    std::vector<std::string> expect;
  };
  const std::vector<std::string> everything = {"touchBegin", "swipeBegin", "move 20,0",
                                               "move 20,0",  "end fast",   "touchEnd"};
  const Case cases[] = {
      {true, 50, {"touchBegin", "swipeBegin", "end fast", "touchEnd"}},
      {false, 50, everything},
      {true, 500, everything},
  };
  for (const auto& c : cases) {
    Clean();
    auto button = AddButton();
    Recorder r;
    r.SubscribeAll(tm);
    tm.checkTouchUI = c.checkTouchUI;
    // Stays over the button: 50 -> 70 -> 90 (y 50); off the button: 500 -> 520 -> 540.
    Swipe(c.startX, 50, {c.startX + 20, c.startX + 40});
    EXPECT_EQ(r.heard, c.expect) << "checkTouchUI " << c.checkTouchUI << " from x " << c.startX;
    EXPECT_FALSE(tm.isTouch);
  }
}

// Guards: a swipe move that arrives after the swipe's end, with no new begin, is not forwarded.
TEST_F(TouchManagerTest, MoveAfterEndNotForwarded) {
  Recorder r;
  tm.AddSwipeMove({&r, &Recorder::SwipeMove});
  Swipe(500, 500, {520});
  ASSERT_EQ(r.heard, (std::vector<std::string>{"move 20,0"}));
  tm.OnSwipeMove();                                             // a stray move from the recognizer
  ui::Stage::inst().feedTouch(0, TouchPhase::Moved, 600, 500);  // a finger that is no longer down
  EXPECT_EQ(r.heard, (std::vector<std::string>{"move 20,0"}));
}

// Guards: pinch steps carry the recognizer's scale; a pinch with one finger and touches with
// ids that never began are no effect.
TEST_F(TouchManagerTest, PinchScaleAndBadTouches) {
  Recorder r;
  r.SubscribeAll(tm);
  ui::Stage& s = ui::Stage::inst();
  s.feedTouch(7, TouchPhase::Moved, 10, 10);  // never began
  s.feedTouch(8, TouchPhase::Ended, 10, 10);
  s.feedTouch(0, TouchPhase::Began, 800, 500);
  s.feedTouch(0, TouchPhase::Moved, 700, 500);   // one finger: a swipe, no pinch
  s.feedTouch(1, TouchPhase::Began, 1000, 500);  // distance 300
  s.feedTouch(1, TouchPhase::Moved, 1060, 500);  // 360: 1.2
  s.feedTouch(9, TouchPhase::Moved, 0, 0);       // never began
  s.feedTouch(1, TouchPhase::Ended, 1060, 500);
  s.feedTouch(0, TouchPhase::Ended, 700, 500);
  // The recognizers hear the stage before the manager's own touch listeners do.
  EXPECT_EQ(r.heard, (std::vector<std::string>{"touchBegin", "swipeBegin", "move -100,0", "end still", "touchBegin",
                                               "pinchBegin", "pinch 1.20", "pinchEnd", "touchEnd", "touchEnd"}));
}

}  // namespace

namespace {

// Guards: a stage reset after the manager was made (a fresh UI root) does not leave the
// recognizers on the old root: the next subscriber still hears swipes.
TEST_F(TouchManagerTest, FollowsAResetStage) {
  Swipe(500, 500, {530});  // the manager is in use on the first root
  ui::Stage::reset();
  Recorder r;
  tm.AddSwipeMove({&r, &Recorder::SwipeMove});
  Swipe(500, 500, {530});
  EXPECT_EQ(r.heard, (std::vector<std::string>{"move 30,0"}));
}

}  // namespace
