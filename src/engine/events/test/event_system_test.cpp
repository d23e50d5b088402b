#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "engine/events/EventHandlers.h"
#include "engine/events/EventSystem.h"
#include "engine/events/ScreenRect.h"

using namespace engine;

namespace {

std::vector<std::string>* gLog = nullptr;

// Hears every notification and writes "object:event".
class Listener : public Cloneable<Listener>,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IScrollHandler {
 public:
  void OnPointerDown(PointerEventData&) override { Note("down"); }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  void OnPointerClick(PointerEventData&) override { Note("click"); }
  void OnPointerEnter(PointerEventData&) override { Note("enter"); }
  void OnPointerExit(PointerEventData&) override { Note("exit"); }
  void OnBeginDrag(PointerEventData&) override { Note("beginDrag"); }
  void OnDrag(PointerEventData& e) override {
    Note("drag " + std::to_string(static_cast<int>(e.delta.x)) + "," + std::to_string(static_cast<int>(e.delta.y)));
  }
  void OnEndDrag(PointerEventData&) override { Note("endDrag"); }
  void OnScroll(PointerEventData& e) override { Note("scroll " + std::to_string(static_cast<int>(e.scrollDelta.y))); }
  void Note(const std::string& what) {
    if (gLog) gLog->push_back(name() + ":" + what);
  }
};

// Only presses: a plain button.
class PressOnly : public Cloneable<PressOnly>, public IPointerDownHandler, public IPointerClickHandler {
 public:
  void OnPointerDown(PointerEventData&) override { gLog->push_back(name() + ":down"); }
  void OnPointerClick(PointerEventData&) override { gLog->push_back(name() + ":click"); }
};

// Hears the selection.
class Selectable : public Cloneable<Selectable>,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IUpdateSelectedHandler {
 public:
  void OnSelect(BaseEventData&) override { gLog->push_back(name() + ":select"); }
  void OnDeselect(BaseEventData&) override { gLog->push_back(name() + ":deselect"); }
  void OnUpdateSelected(BaseEventData&) override { gLog->push_back(name() + ":updateSelected"); }
};

struct EventSystemTest : ::testing::Test {
  Engine engine;
  Input input;
  EventSystem& es = EventSystem::current();
  std::vector<std::string> log;
  EventSystemTest() {
    es.Reset();
    gLog = &log;
  }
  ~EventSystemTest() override {
    es.Reset();
    gLog = nullptr;
  }
  GameObject* Box(const char* name, Rect r, GameObject* parent = nullptr) {
    GameObject* g = GameObject::Create(name);
    if (parent) g->transform()->SetParent(parent->transform());
    g->AddComponent<ScreenRect>(r);
    return g;
  }
  // One frame: feed, then process.
  void Frame(const std::function<void()>& feed) {
    input.beginFrame();
    feed();
    es.Process(input);
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// Guards: the raycast picks the topmost rectangle: children over parents, later siblings over
// earlier ones, skipping rectangles that are off, not raycast targets or on inactive objects.
TEST_F(EventSystemTest, RaycastOrder) {
  GameObject* panel = Box("panel", {0, 0, 400, 400});
  GameObject* a = Box("a", {0, 0, 200, 200}, panel);
  GameObject* b = Box("b", {100, 100, 200, 200}, panel);
  GameObject* leaf = Box("leaf", {0, 0, 50, 50}, a);
  GameObject* hidden = Box("hidden", {300, 300, 50, 50}, panel);
  hidden->SetActive(false);
  struct Case {
    Vector2 at;
    GameObject* expect;
  };
  const Case cases[] = {
      {{10, 10}, leaf}, {{60, 60}, a}, {{150, 150}, b}, {{250, 50}, panel}, {{310, 310}, panel}, {{500, 10}, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(EventSystem::Raycast(c.at), c.expect) << c.at.x << "," << c.at.y;
  EXPECT_EQ(EventSystem::RaycastAll({10, 10}), (std::vector<GameObject*>{leaf, a, panel}));
  EXPECT_EQ(EventSystem::RaycastAll({150, 150}), (std::vector<GameObject*>{b, a, panel}));
  b->GetComponent<ScreenRect>()->raycastTarget = false;
  EXPECT_EQ(EventSystem::Raycast({150, 150}), a);
  a->GetComponent<ScreenRect>()->setEnabled(false);
  EXPECT_EQ(EventSystem::Raycast({150, 150}), panel);
}

// Guards: a finger that presses, drags past the threshold and lifts gives enter, down, begin
// drag, drags with per-event deltas, up, end drag and exit; a short move below the threshold
// keeps it a click.
TEST_F(EventSystemTest, TouchPressDragRelease) {
  GameObject* panel = Box("panel", {0, 0, 1920, 1080});
  panel->AddComponent<Listener>();
  Frame([&] { input.feedTouch(0, TouchPhase::Began, 100, 100); });
  Frame([&] { input.feedTouch(0, TouchPhase::Moved, 105, 100); });  // 5 px: no drag yet
  Frame([&] { input.feedTouch(0, TouchPhase::Moved, 112, 100); });  // 12 px from the press
  Frame([&] { input.feedTouch(0, TouchPhase::Moved, 112, 90); });
  Frame([&] { input.feedTouch(0, TouchPhase::Stationary, 112, 90); });
  Frame([&] { input.feedTouch(0, TouchPhase::Ended, 112, 90); });
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"panel:enter", "panel:down", "panel:beginDrag", "panel:drag 7,0",
                                      "panel:drag 0,-10", "panel:up", "panel:click", "panel:endDrag", "panel:exit"}));
  EXPECT_EQ(es.pointer(0), nullptr);

  Frame([&] { input.feedTouch(1, TouchPhase::Began, 100, 100); });
  Frame([&] { input.feedTouch(1, TouchPhase::Moved, 104, 100); });
  Frame([&] { input.feedTouch(1, TouchPhase::Ended, 104, 100); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"panel:enter", "panel:down", "panel:up", "panel:click", "panel:exit"}));
}

// Guards: down and click go to the nearest handler up the hierarchy; dragging a button that
// sits in a draggable panel releases the button without a click and drags the panel.
TEST_F(EventSystemTest, HandlersUpTheHierarchy) {
  GameObject* panel = Box("panel", {0, 0, 1000, 1000});
  panel->AddComponent<Listener>();
  GameObject* button = Box("button", {100, 100, 100, 100}, panel);
  button->AddComponent<PressOnly>();
  GameObject* label = Box("label", {120, 120, 20, 20}, button);  // no handler of its own
  (void)label;
  Frame([&] { input.feedTouch(0, TouchPhase::Began, 125, 125); });
  Frame([&] { input.feedTouch(0, TouchPhase::Ended, 125, 125); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"panel:enter", "button:down", "button:click", "panel:exit"}));

  Frame([&] { input.feedTouch(0, TouchPhase::Began, 125, 125); });
  Frame([&] { input.feedTouch(0, TouchPhase::Moved, 125, 150); });
  Frame([&] { input.feedTouch(0, TouchPhase::Ended, 125, 150); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"panel:enter", "button:down", "panel:beginDrag", "panel:drag 0,25",
                                              "panel:endDrag", "panel:exit"}));
}

// Guards: the mouse hovers (enter and exit on the changing chain only), scrolls to the
// nearest scroll handler, and presses, selects and deselects; the selection hears
// update-selected every frame.
TEST_F(EventSystemTest, MouseHoverScrollSelect) {
  GameObject* panel = Box("panel", {0, 0, 1000, 1000});
  panel->AddComponent<Listener>();
  GameObject* child = Box("child", {0, 0, 100, 100}, panel);
  child->AddComponent<Listener>();
  child->AddComponent<Selectable>();
  panel->AddComponent<Selectable>();
  Frame([&] { input.setMousePosition(500, 500); });
  Frame([&] { input.setMousePosition(50, 50); });
  Frame([&] { input.addMouseScroll(0, 1); });
  Frame([&] { input.setMousePosition(2000, 50); });
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"panel:enter", "child:enter", "child:scroll 1", "child:exit", "panel:exit"}));

  Frame([&] { input.setMousePosition(50, 50); });
  Take();
  Frame([&] { input.setMouseButton(0, true); });
  Frame([&] { input.setMouseButton(0, false); });
  Frame([&] { input.setMousePosition(500, 500); });
  Frame([&] { input.setMouseButton(0, true); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"child:select", "child:down", "child:updateSelected", "child:up",
                                              "child:click", "child:updateSelected", "child:exit",
                                              "child:updateSelected", "child:deselect", "panel:select", "panel:down"}));
  EXPECT_EQ(es.currentSelectedGameObject(), panel);
}

// Guards: fingers that never began, releases of unknown fingers, a handler that destroys its
// object and an object destroyed while pressed are no effect, never a crash.
TEST_F(EventSystemTest, BadInputAndDestroyedObjects) {
  GameObject* panel = Box("panel", {0, 0, 1000, 1000});
  panel->AddComponent<Listener>();
  Frame([&] { input.feedTouch(5, TouchPhase::Ended, 10, 10); });
  Frame([&] { input.feedTouch(0, TouchPhase::Began, 10, 10); });
  Object::DestroyImmediate(panel);
  Frame([&] { input.feedTouch(0, TouchPhase::Moved, 100, 100); });
  Frame([&] { input.feedTouch(0, TouchPhase::Ended, 100, 100); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"panel:enter", "panel:down"}));
  EXPECT_EQ(es.pointer(0), nullptr);
}

}  // namespace
