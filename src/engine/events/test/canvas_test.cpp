#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/events/Canvas.h"
#include "engine/events/EventSystem.h"
#include "engine/events/ScreenRect.h"

using namespace engine;

namespace {

struct CanvasTest : ::testing::Test {
  Engine engine;
  CanvasTest() {
    Application::reset();
    EventSystem::current().Reset();
  }
  ~CanvasTest() override {
    EventSystem::current().Reset();
    Application::reset();
  }
  static GameObject* Element(const char* name, GameObject* parent, Rect r = {}, bool fullScreen = false) {
    GameObject* g = GameObject::Create(name);
    if (parent) g->transform()->SetParent(parent->transform());
    auto* s = g->AddComponent<ScreenRect>(r);
    s->fullScreen = fullScreen;
    return g;
  }
  static std::vector<std::string> Names(const std::vector<GameObject*>& list) {
    std::vector<std::string> out;
    for (GameObject* g : list) out.push_back(g->name());
    return out;
  }
};

// Guards: a full-screen transparent panel catches the pointer anywhere on the screen under
// the elements over it; sibling order decides which of two overlapping buttons is on top,
// and moving a sibling changes it; the panel follows a change of the screen size.
TEST_F(CanvasTest, FullScreenPanelAndSiblingOrder) {
  GameObject* canvas = GameObject::Create("UICanvas");
  canvas->AddComponent<Canvas>();
  GameObject* panel = Element("dragPanel", canvas, {}, true);
  panel->GetComponent<ScreenRect>()->color = {0, 0, 0, 0};
  Element("a", canvas, {100, 100, 200, 200});
  GameObject* b = Element("b", canvas, {150, 150, 200, 200});
  struct Case {
    Vector2 at;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {{5, 5}, {"dragPanel"}},
      {{1919, 1079}, {"dragPanel"}},
      {{120, 120}, {"a", "dragPanel"}},
      {{200, 200}, {"b", "a", "dragPanel"}},
      {{1920, 10}, {}},  // just past the right edge
  };
  for (const auto& c : cases) EXPECT_EQ(Names(EventSystem::RaycastAll(c.at)), c.expect) << c.at.x << "," << c.at.y;
  b->transform()->SetAsFirstSibling();  // now under the panel and a
  EXPECT_EQ(Names(EventSystem::RaycastAll({200, 200})), (std::vector<std::string>{"a", "dragPanel", "b"}));
  Application::instance().setScreenSize(800, 600);
  EXPECT_EQ(EventSystem::Raycast({1000, 10}), nullptr);
  EXPECT_EQ(panel->GetComponent<ScreenRect>()->screenRect().width, 800);
}

// Guards: a canvas with a higher sortingOrder lies over a lower one whatever their scene
// order; a disabled canvas hides its elements from the raycast and the draw list; elements
// that are not raycast targets are drawn but let the pointer through.
TEST_F(CanvasTest, CanvasOrderAndHiding) {
  GameObject* top = GameObject::Create("top");
  top->AddComponent<Canvas>()->sortingOrder = 5;
  GameObject* bottom = GameObject::Create("bottom");
  bottom->AddComponent<Canvas>();
  GameObject* high = Element("high", top, {0, 0, 100, 100});
  Element("low", bottom, {0, 0, 100, 100});
  GameObject* glass = Element("glass", top, {0, 0, 50, 50});
  glass->GetComponent<ScreenRect>()->raycastTarget = false;
  EXPECT_EQ(Names(EventSystem::RaycastAll({10, 10})), (std::vector<std::string>{"high", "low"}));
  std::vector<std::string> drawn;
  for (const auto& e : Canvas::DrawList()) drawn.push_back(e.object->name());
  EXPECT_EQ(drawn, (std::vector<std::string>{"low", "high", "glass"}));  // bottom first
  top->GetComponent<Canvas>()->setEnabled(false);
  EXPECT_EQ(Names(EventSystem::RaycastAll({10, 10})), (std::vector<std::string>{"low"}));
  EXPECT_EQ(Canvas::DrawList().size(), 1u);
  EXPECT_EQ(Canvas::Of(high), top->GetComponent<Canvas>());
  EXPECT_EQ(Canvas::Of(top), top->GetComponent<Canvas>());
}

// Guards: a pointer-event record made for an event system raycasts through it at its own
// position, topmost first.
TEST_F(CanvasTest, PointerRecordRaycastsThroughItsSystem) {
  GameObject* canvas = GameObject::Create("UICanvas");
  canvas->AddComponent<Canvas>();
  Element("panel", canvas, {}, true);
  Element("button", canvas, {10, 10, 20, 20});
  PointerEventData record(&EventSystem::current());
  EXPECT_EQ(record.eventSystem, &EventSystem::current());
  record.position = {15, 15};
  std::vector<GameObject*> results{canvas};  // cleared first
  record.eventSystem->RaycastAll(record, results);
  EXPECT_EQ(Names(results), (std::vector<std::string>{"button", "panel"}));
}

// Guards against scene descriptions being unable to carry a canvas and its elements, or a
// malformed rectangle passing.
TEST_F(CanvasTest, DescriptionsCarryCanvasAndElements) {
  RegisterCanvasComponentTypes();
  auto desc = ObjectDescription::parse(R"({"format": 1, "objects": [
    {"name": "UICanvas", "components": [{"type": "Canvas", "fields": {"sortingOrder": 2}}],
     "children": [
       {"name": "dragPanel", "components": [{"type": "ScreenRect", "fields": {"fullScreen": true, "color": [0, 0, 0, 0]}}]},
       {"name": "button", "components": [{"type": "ScreenRect", "fields": {"rect": [10, 20, 30, 40], "raycastTarget": false}}]}]}]})",
                                       "canvas.scene.json", ObjectDescription::Kind::Scene);
  auto roots = DescriptionBuilder::build(desc, nullptr, nullptr, {});
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]->GetComponent<Canvas>()->sortingOrder, 2);
  auto* panel = roots[0]->transform()->Find("dragPanel")->gameObject()->GetComponent<ScreenRect>();
  EXPECT_TRUE(panel->fullScreen);
  EXPECT_EQ(panel->color.a, 0);
  auto* button = roots[0]->transform()->Find("button")->gameObject()->GetComponent<ScreenRect>();
  EXPECT_EQ(button->rect.y, 20);
  EXPECT_EQ(button->rect.height, 40);
  EXPECT_FALSE(button->raycastTarget);
  for (const char* bad : {"[1, 2, 3]", "[0, 0, -5, 5]", "\"wide\""}) {
    auto badDesc = ObjectDescription::parse(
        std::string(
            R"({"format": 1, "objects": [{"name": "x", "components": [{"type": "ScreenRect", "fields": {"rect": )") +
            bad + "}}]}]}",
        "bad.scene.json", ObjectDescription::Kind::Scene);
    EXPECT_THROW(DescriptionBuilder::build(badDesc, nullptr, nullptr, {}), BundleError) << bad;
  }
}

}  // namespace
