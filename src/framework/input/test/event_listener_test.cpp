#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "engine/events/EventSystem.h"
#include "engine/events/ScreenRect.h"
#include "framework/input/EventListener.h"

using engine::Input;
using engine::PointerEventData;
using engine::TouchPhase;
using vastmoor::EventListener;

namespace {

struct EventListenerTest : ::testing::Test {
  engine::Engine engine;
  std::vector<std::string> heard;
  EventListenerTest() {
    Input::resetCurrent();
    engine::EventSystem::current().Reset();
  }
  // The engine's current input; a reset replaces it.
  struct CurrentInput {
    Input* operator->() const { return &Input::current(); }
    operator Input&() const { return Input::current(); }
  } input;
  ~EventListenerTest() override {
    Input::resetCurrent();
    engine::EventSystem::current().Reset();
  }
  EventListener* Listen(engine::GameObject* go, bool withPinch) {
    EventListener::AddDrag(go, [this](PointerEventData& e) { heard.push_back("drag " + std::to_string(e.pointerId)); });
    if (withPinch)
      EventListener::AddPinch(go,
                              [this](PointerEventData&, float amount) { heard.push_back("pinch " + Fixed(amount)); });
    return go->GetComponent<EventListener>();
  }
  static std::string Fixed(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
  }
  static PointerEventData Event(int id, float x, float y) {
    PointerEventData e;
    e.pointerId = id;
    e.position = {x, y};
    return e;
  }
};

// Guards: the drag's pinch detection. Two fingers spreading by 10 pixels in one step give
// -0.12 and no drag; without a pinch handler a change of 0.05 pixels drags and one of 3
// pixels calls nothing; one finger drags even with a pinch handler.
TEST_F(EventListenerTest, DragPinchDetection) {
  struct Case {
    const char* what;
    bool withPinch;
    int fingers;
    float newX0;  // finger 0 moves from x 100 to here; finger 1 stays at x 300
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"spread by 10", true, 2, 90, {"pinch -0.120"}},
      {"pinch apart, no handler, 0.05", false, 2, 99.95f, {"drag 0"}},
      {"pinch apart, no handler, 3", false, 2, 97, {}},
      {"one finger", true, 1, 90, {"drag 0"}},
  };
  for (const auto& c : cases) {
    heard.clear();
    Input::resetCurrent();
    engine::GameObject* go = engine::GameObject::Create("panel");
    EventListener* l = Listen(go, c.withPinch);
    input->beginFrame();
    input->feedTouch(0, TouchPhase::Began, 100, 500);
    if (c.fingers == 2) input->feedTouch(1, TouchPhase::Began, 300, 500);
    auto down0 = Event(0, 100, 500), down1 = Event(1, 300, 500);
    l->OnPointerDown(down0);
    if (c.fingers == 2) l->OnPointerDown(down1);
    input->beginFrame();
    input->feedTouch(0, TouchPhase::Moved, c.newX0, 500);
    auto drag = Event(0, c.newX0, 500);
    l->OnDrag(drag);
    EXPECT_EQ(heard, c.expect) << c.what;
    // With one finger the stored position stays where it went down.
    EXPECT_FLOAT_EQ(l->posDic[0].x, c.fingers == 2 ? c.newX0 : 100) << c.what;
    engine::Object::DestroyImmediate(go);
  }
}

// Guards: the slots: adding replaces, the transform forms act on the object, the five
// removals clear, a removal on an object without a listener adds an empty one, and the
// pointer positions live from down to up.
TEST_F(EventListenerTest, SlotsAndRemoval) {
  engine::GameObject* go = engine::GameObject::Create("button");
  EXPECT_EQ(EventListener::Get(go), EventListener::Get(go->transform()));
  EventListener::AddClick(go->transform(), [this](PointerEventData&) { heard.push_back("first"); });
  EventListener::AddClick(go, [this](PointerEventData&) { heard.push_back("second"); });
  EventListener* l = EventListener::Get(go);
  auto e = Event(3, 10, 20);
  l->OnPointerClick(e);
  EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
  l->OnPointerDown(e);
  EXPECT_EQ(l->posDic.count(3), 1u);
  l->OnPointerUp(e);
  EXPECT_EQ(l->posDic.count(3), 0u);
  EventListener::RemoveClick(go);
  l->OnPointerClick(e);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(go->GetComponents<EventListener>().size(), 1u);

  engine::GameObject* bare = engine::GameObject::Create("bare");
  EventListener::RemovePinch(bare);
  ASSERT_NE(bare->GetComponent<EventListener>(), nullptr);
  EXPECT_FALSE(bare->GetComponent<EventListener>()->onPinch);
  auto scroll = Event(-1, 0, 0);
  scroll.scrollDelta = {0, 1};
  bare->GetComponent<EventListener>()->OnScroll(scroll);  // no pinch handler: nothing
  EXPECT_EQ(EventListener::Get(static_cast<engine::GameObject*>(nullptr)), nullptr);
  EventListener::AddDown(static_cast<engine::Transform*>(nullptr), [](PointerEventData&) {});
}

// Guards: through the event system, a wheel notch up gives a pinch of -0.2 and two fingers
// spreading on the panel pinch once per moving finger, each step from the positions stored.
TEST_F(EventListenerTest, ScrollAndTwoFingerPinchFromInput) {
  engine::GameObject* panel = engine::GameObject::Create("dragPanel");
  panel->AddComponent<engine::ScreenRect>(engine::Rect{0, 0, 1920, 1080});
  Listen(panel, true);
  auto& es = engine::EventSystem::current();
  auto frame = [&](const std::function<void()>& feed) {
    input->beginFrame();
    feed();
    es.Process(Input::current());
  };
  frame([&] { input->setMousePosition(500, 500); });
  frame([&] { input->addMouseScroll(0, 1); });
  frame([&] { input->addMouseScroll(0, -2); });
  EXPECT_EQ(heard, (std::vector<std::string>{"pinch -0.200", "pinch 0.400"}));
  heard.clear();

  frame([&] {
    input->feedTouch(0, TouchPhase::Began, 100, 500);
    input->feedTouch(1, TouchPhase::Began, 300, 500);
  });
  frame([&] { input->feedTouch(0, TouchPhase::Moved, 80, 500); });   // 200 -> 220
  frame([&] { input->feedTouch(1, TouchPhase::Moved, 320, 500); });  // 220 -> 240
  frame([&] {
    input->feedTouch(0, TouchPhase::Ended, 80, 500);
    input->feedTouch(1, TouchPhase::Ended, 320, 500);
  });
  EXPECT_EQ(heard, (std::vector<std::string>{"pinch -0.240", "pinch -0.240"}));
  EXPECT_TRUE(panel->GetComponent<EventListener>()->posDic.empty());
}

}  // namespace
