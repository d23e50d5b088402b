#include <string>
#include <vector>

#include "ui/GRoot.h"
#include "ui/LongPressGesture.h"
#include "ui/PinchGesture.h"
#include "ui/SwipeGesture.h"
#include "ui/test/UiTestSupport.h"

namespace ui::test {
namespace {

using Gesture = UiTest;

// Guards: the swipe begins only once one move reaches the threshold (10 on a touch screen, 5
// with a mouse), reports per-move deltas in root coordinates, and releases with a velocity.
TEST_F(Gesture, SwipeThresholdsAndDeltas) {
  struct Case {
    bool touchScreen;
    float rootScale;            // stage points per root unit
    std::vector<float> movesX;  // successive finger x positions after going down at 100
    std::string expect;
  };
  const Case cases[] = {
      {true, 1, {105, 114, 118}, ""},  // steps 5, 9, 4: never 10 in one move
      {true, 1, {105, 115, 120}, "begin move(10) move(5) end"},
      {false, 1, {105, 110}, "begin move(5) move(5) end"},       // a mouse needs 5
      {true, 2, {110, 130, 140}, "begin move(10) move(5) end"},  // root units: 5, 10, 5
  };
  for (const auto& c : cases) {
    Stage::reset();
    Stage& s = Stage::inst();
    s.touchScreen = c.touchScreen;
    if (c.rootScale != 1) GRoot::inst()->SetContentScaleFactor(1920 / c.rootScale, 1080 / c.rootScale);
    SwipeGesture swipe(GRoot::inst());
    std::string got;
    swipe.onBegin.Add([&](EventContext&) { got += "begin"; });
    swipe.onMove.Add([&](EventContext&) { got += " move(" + std::to_string(static_cast<int>(swipe.delta.x)) + ")"; });
    swipe.onEnd.Add([&](EventContext&) { got += " end"; });
    s.feedTouch(0, TouchPhase::Began, 100, 200);
    for (float x : c.movesX) {
      s.update(0.1f);
      s.feedTouch(0, TouchPhase::Moved, x, 200);
    }
    s.feedTouch(0, TouchPhase::Ended, c.movesX.back(), 200);
    EXPECT_EQ(got, c.expect) << c.touchScreen << " scale " << c.rootScale;
    if (!got.empty()) {
      EXPECT_GT(swipe.velocity.x, 0);
    }
    EXPECT_EQ(swipe.velocity.y, 0);
  }
}

// Guards: a finger that rests before lifting releases slower, and a second finger ends the swipe
// at once with no velocity and no further moves.
TEST_F(Gesture, SwipeReleaseAndSecondFinger) {
  Stage& s = Stage::inst();
  SwipeGesture swipe(GRoot::inst());
  std::vector<std::string> got;
  swipe.onMove.Add([&](EventContext&) { got.push_back("move"); });
  swipe.onEnd.Add([&](EventContext&) { got.push_back("end " + std::to_string(static_cast<int>(swipe.velocity.y))); });

  s.feedTouch(0, TouchPhase::Began, 100, 100);
  s.update(0.1f);
  s.feedTouch(0, TouchPhase::Moved, 100, 150);  // 50 in 0.1 s: smoothed to 250 per second
  s.feedTouch(0, TouchPhase::Ended, 100, 150);
  s.feedTouch(0, TouchPhase::Began, 100, 100);
  s.update(0.1f);
  s.feedTouch(0, TouchPhase::Moved, 100, 150);
  s.update(0.125f);  // rests half the rest time
  s.feedTouch(0, TouchPhase::Ended, 100, 150);
  s.feedTouch(0, TouchPhase::Began, 100, 100);
  s.feedTouch(0, TouchPhase::Moved, 100, 150);
  s.feedTouch(1, TouchPhase::Began, 300, 300);
  s.feedTouch(0, TouchPhase::Moved, 100, 200);
  s.feedTouch(0, TouchPhase::Ended, 100, 200);
  EXPECT_EQ(got, (std::vector<std::string>{"move", "end 250", "move", "end 125", "move", "end 0"}));
}

// Guards: the pinch needs two fingers and a distance change above the threshold, and reports
// the distance ratio to the distance when the second finger went down.
TEST_F(Gesture, PinchScaleFromTwoFingers) {
  Stage& s = Stage::inst();
  PinchGesture pinch(GRoot::inst());
  std::vector<std::string> got;
  pinch.onBegin.Add([&](EventContext&) { got.push_back("begin"); });
  pinch.onAction.Add([&](EventContext&) { got.push_back(std::to_string(pinch.scale).substr(0, 4)); });
  pinch.onEnd.Add([&](EventContext&) { got.push_back("end"); });

  s.feedTouch(0, TouchPhase::Began, 100, 500);
  s.feedTouch(0, TouchPhase::Moved, 50, 500);   // one finger: nothing
  s.feedTouch(1, TouchPhase::Began, 250, 500);  // distance 200
  s.feedTouch(1, TouchPhase::Moved, 260, 500);  // 210: change of 10 is not above the threshold
  s.feedTouch(1, TouchPhase::Moved, 261, 500);  // 211: begins, 1.055
  s.feedTouch(0, TouchPhase::Moved, 11, 500);   // 250: 1.25
  s.feedTouch(1, TouchPhase::Moved, 111, 500);  // 100: 0.5
  s.feedTouch(0, TouchPhase::Ended, 11, 500);
  s.feedTouch(1, TouchPhase::Moved, 400, 500);  // one finger left: nothing
  s.feedTouch(1, TouchPhase::Ended, 400, 500);
  EXPECT_EQ(got, (std::vector<std::string>{"begin", "1.05", "1.25", "0.50", "end"}));
}

// Guards: a long press fires after its trigger time, repeats at its interval while held, and a
// finger that wanders out of range or lifts early fires nothing.
TEST_F(Gesture, LongPressTiming) {
  struct Case {
    float interval;
    float wanderTo;  // x the finger moves to right after going down (start at 100)
    std::vector<float> steps;
    int actions;
    bool ended;
  };
  const Case cases[] = {
      {0, 100, {1.0f, 0.4f}, 0, true},           // lifted at 1.4 s, before the 1.5 s trigger
      {0, 100, {1.0f, 0.5f, 1.0f}, 1, true},     // fires once at 1.5 s
      {0.5f, 120, {1.5f, 0.5f, 0.5f}, 3, true},  // 1.5, 2.0, 2.5 (20 points is within range)
      {0, 200, {2.0f}, 0, false},                // wandered 100 points: cancelled, no end
  };
  for (const auto& c : cases) {
    Stage::reset();
    Stage& s = Stage::inst();
    LongPressGesture press(GRoot::inst());
    press.interval = c.interval;
    int actions = 0;
    bool ended = false;
    press.onAction.Add([&](EventContext&) { ++actions; });
    press.onEnd.Add([&](EventContext&) { ended = true; });
    s.feedTouch(0, TouchPhase::Began, 100, 100);
    s.feedTouch(0, TouchPhase::Moved, c.wanderTo, 100);
    for (float dt : c.steps) s.update(dt);
    s.feedTouch(0, TouchPhase::Ended, c.wanderTo, 100);
    EXPECT_EQ(actions, c.actions) << c.interval << " " << c.wanderTo;
    EXPECT_EQ(ended, c.ended);
  }
}

}  // namespace
}  // namespace ui::test
