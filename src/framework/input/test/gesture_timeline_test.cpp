#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/InputTimeline.h"
#include "engine/events/EventSystem.h"
#include "engine/events/ScreenRect.h"
#include "framework/input/EventListener.h"
#include "framework/input/TouchManager.h"
#include "framework/input/UIInputFeed.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"

using vastmoor::TouchManager;

namespace {

// Runs engine frames that deliver a timeline the way the client does: engine input, then
// the stage and the event system.
struct GestureTimeline : ::testing::Test {
  TouchManager& tm = TouchManager::Instance();
  std::vector<std::string> heard;
  GestureTimeline() { Clean(); }
  ~GestureTimeline() override { Clean(); }
  void Clean() {
    ui::Stage::reset();
    ui::UIConfig::reset();
    engine::Input::resetCurrent();
    engine::EventSystem::current().Reset();
    tm.ResetForTests();
  }
  void Subscribe() {
    tm.AddTouchBegin({this, "begin", [this] { heard.push_back("touchBegin"); }});
    tm.AddTouchEnd({this, "end", [this] { heard.push_back("touchEnd"); }});
    tm.AddSwipeBegin({this, "swipeBegin", [this] { heard.push_back("swipeBegin"); }});
    tm.AddSwipeMove({this, "swipeMove", [this](float x, float y) {
                       heard.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
                     }});
    tm.AddSwipeEnd({this, "swipeEnd", [this](float x, float y) {
                      heard.push_back(std::string("swipeEnd ") +
                                      (x > 0   ? "+x"
                                       : x < 0 ? "-x"
                                               : "0") +
                                      (y > 0   ? " +y"
                                       : y < 0 ? " -y"
                                               : " 0"));
                    }});
    tm.AddPinchBegin({this, "pinchBegin", [this] { heard.push_back("pinchBegin"); }});
    tm.AddPinchAction({this, "pinch", [this](float s) { heard.push_back("pinch " + std::to_string(s).substr(0, 4)); }});
    tm.AddPinchEnd({this, "pinchEnd", [this] { heard.push_back("pinchEnd"); }});
  }
  void Run(const std::string& lines, int frames) {
    engine::Engine engine;
    auto timeline = engine::InputTimeline::parse(lines);
    vastmoor::UIInputFeed feed;
    engine.onInput.push_back([&] {
      auto& input = engine::Input::current();
      input.beginFrame();
      timeline.deliver(engine.time().frameCount(), input, {});
      feed.Deliver(input, 1080, static_cast<float>(engine.time().unscaledDeltaTime()));
    });
    engine.run(frames);
  }
  static std::string Touch(int frame, int id, const char* phase, int x, int y) {
    return "{\"frame\": " + std::to_string(frame) + ", \"touch\": {\"id\": " + std::to_string(id) + ", \"phase\": \"" +
           phase + "\", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}}\n";
  }
};

// Guards: a one-finger drag and a two-finger pinch in an input timeline reach the
// TouchManager subscribers through the stage and the recognizers: deltas in UI points with
// y downwards, a release velocity, the pinch scale; the gate holds a drag that starts on UI.
TEST_F(GestureTimeline, DragAndPinchFromTheTimeline) {
  Subscribe();
  auto button = std::make_shared<ui::GGraph>();
  button->DrawRect(200, 200, 0, {}, {});  // stage points 0..200 from the top left
  ui::GRoot::inst()->AddChild(button);
  std::string t;
  // Engine y 580 is stage y 500; up the screen is negative stage y.
  t += Touch(2, 0, "began", 500, 580);
  t += Touch(3, 0, "moved", 530, 580);
  t += Touch(4, 0, "moved", 560, 600);
  t += Touch(5, 0, "ended", 560, 600);
  t += Touch(8, 0, "began", 800, 540);
  t += Touch(8, 1, "began", 1100, 540);
  t += Touch(9, 1, "moved", 1160, 540);
  t += Touch(10, 0, "ended", 800, 540);
  t += Touch(10, 1, "ended", 1160, 540);
  // Starts on the button (engine y 1000 is stage y 80): the moves are held back.
  t += Touch(12, 0, "began", 50, 1000);
  t += Touch(13, 0, "moved", 80, 1000);
  t += Touch(14, 0, "moved", 110, 1000);
  t += Touch(15, 0, "ended", 110, 1000);
  Run(t, 16);
  EXPECT_EQ(heard, (std::vector<std::string>{"touchBegin", "swipeBegin", "move 30,0", "move 30,-20", "swipeEnd +x -y",
                                             "touchEnd", "touchBegin", "touchBegin", "pinchBegin", "pinch 1.20",
                                             "pinchEnd", "touchEnd", "touchEnd", "touchBegin", "swipeBegin",
                                             "swipeEnd +x 0", "touchEnd"}));
  EXPECT_FALSE(tm.isTouch);
}

// Guards: with the mouse (stage not in touch-screen mode) a drag of 5 points begins the
// swipe, and a press and release come through as a touch begin and end.
TEST_F(GestureTimeline, MouseDragUsesTheMouseThreshold) {
  Subscribe();
  ui::Stage::inst().touchScreen = false;
  Run("{\"frame\": 2, \"mouse\": {\"x\": 500, \"y\": 500, \"down\": true}}\n"
      "{\"frame\": 3, \"mouse\": {\"x\": 505, \"y\": 500}}\n"
      "{\"frame\": 4, \"mouse\": {\"x\": 510, \"y\": 500}}\n"
      "{\"frame\": 5, \"mouse\": {\"x\": 510, \"y\": 500, \"down\": false}}\n",
      6);
  EXPECT_EQ(heard, (std::vector<std::string>{"touchBegin", "swipeBegin", "move 5,0", "move 5,0", "swipeEnd +x 0",
                                             "touchEnd"}));
  EXPECT_EQ(ui::Stage::inst().touchCount(), 0);
}

// Guards: the same timeline feeds the engine UI event system: a two-finger spread on a
// panel's EventListener pinches, a wheel notch pinches by -0.2 and turns the stage's wheel.
TEST_F(GestureTimeline, EventListenerFromTheTimeline) {
  engine::Engine engine;
  std::vector<std::string> pinches;
  engine::GameObject* panel = engine::GameObject::Create("dragPanel");
  panel->AddComponent<engine::ScreenRect>(engine::Rect{0, 0, 1920, 1080});
  vastmoor::EventListener::AddPinch(
      panel, [&](engine::PointerEventData&, float amount) { pinches.push_back(std::to_string(amount).substr(0, 5)); });
  auto timeline = engine::InputTimeline::parse(Touch(2, 0, "began", 100, 500) + Touch(2, 1, "began", 300, 500) +
                                               Touch(3, 0, "moved", 80, 500) + Touch(4, 0, "ended", 80, 500) +
                                               Touch(4, 1, "ended", 300, 500) +
                                               "{\"frame\": 6, \"mouse\": {\"x\": 700, \"y\": 500, \"scroll\": 1}}\n");
  std::vector<float> wheel;
  ui::Stage::inst().onMouseWheel.Add([&](ui::EventContext& c) { wheel.push_back(c.inputEvent.mouseWheelDelta); });
  vastmoor::UIInputFeed feed;
  engine.onInput.push_back([&] {
    auto& input = engine::Input::current();
    input.beginFrame();
    timeline.deliver(engine.time().frameCount(), input, {});
    feed.Deliver(input, 1080, 1.f / 30);
  });
  engine.run(7);
  EXPECT_EQ(pinches, (std::vector<std::string>{"-0.24", "-0.20"}));
  EXPECT_EQ(wheel, (std::vector<float>{-1}));  // the stage's wheel turns toward the user
}

}  // namespace
