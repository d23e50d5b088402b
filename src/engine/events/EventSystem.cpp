/*
 * Turns a frame of touches or mouse state into handler calls. Process keeps one record per pointer
 * in pointers_, updates its position and delta, and raycasts once before the press, release, hover
 * and drag steps. These steps share that record, so the press target, drag target and hovered list
 * carry over between frames. A press is handled before a release or motion of the same frame
 * because it fills in the targets they use.
 */
#include "engine/events/EventSystem.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Transform.h"
#include "engine/events/Canvas.h"
#include "engine/events/EventHandlers.h"
#include "engine/events/ScreenRect.h"

namespace engine {

namespace {

GameObject* parentOf(GameObject* g) {
  Transform* p = g ? g->transform()->parent() : nullptr;
  return p ? p->gameObject() : nullptr;
}

bool isAncestorOrSelf(GameObject* ancestor, GameObject* g) {
  for (; g; g = parentOf(g))
    if (g == ancestor) return true;
  return false;
}

// Walks up from a to the first object that is also b or above it: from a panel to its own child
// that is the panel, so only the child gets an enter. Null, for separate trees or a null argument,
// makes ExitAndEnter cover whole chains.
GameObject* commonRoot(GameObject* a, GameObject* b) {
  for (GameObject* t = a; t; t = parentOf(t))
    if (isAncestorOrSelf(t, b)) return t;
  return nullptr;
}

Vector2 toVector(ScreenPoint p) { return {p.x, p.y}; }

}  // namespace

EventSystem& EventSystem::current() {
  static EventSystem* system = new EventSystem();  // lives for the process like the input
  return *system;
}

// Sends no up, exit or deselect. The mouse must show activity again before it is processed.
void EventSystem::Reset() {
  pointers_.clear();
  selected_ = nullptr;
  selecting_ = false;
  mousePresent_ = false;
  pixelDragThreshold = 10;
}

const PointerEventData* EventSystem::pointer(int id) const {
  auto it = pointers_.find(id);
  return it == pointers_.end() ? nullptr : &it->second;
}

BaseEventData EventSystem::Base() {
  BaseEventData e;
  e.eventSystem = this;
  e.selectedObject = selected_;
  return e;
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 point) {
  // The draw list is bottom first; the last rectangle met is the one on top.
  std::vector<GameObject*> hits;
  for (const Canvas::Element& e : Canvas::DrawList()) {
    if (!e.screenRect->raycastTarget || !e.rect.Contains(point)) continue;
    if (!hits.empty() && hits.back() == e.object) continue;  // two rectangles of one object
    hits.push_back(e.object);
  }
  std::reverse(hits.begin(), hits.end());
  return hits;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<GameObject*>& results) const {
  results = RaycastAll(eventData.position);
}

GameObject* EventSystem::Raycast(Vector2 point) {
  auto hits = RaycastAll(point);
  return hits.empty() ? nullptr : hits.front();
}

// The old object is still selected_ while OnDeselect runs; the record is switched to the new one
// before OnSelect. A null object just clears the selection.
void EventSystem::SetSelectedGameObject(GameObject* object) {
  if (selecting_) return;  // a select handler changing the selection again is ignored
  if (selected_.get() == object) return;
  selecting_ = true;
  BaseEventData e = Base();
  Execute<IDeselectHandler>(selected_.get(), e, &IDeselectHandler::OnDeselect);
  selected_ = object;
  e.selectedObject = selected_;
  Execute<ISelectHandler>(selected_.get(), e, &ISelectHandler::OnSelect);
  selecting_ = false;
}

void EventSystem::SendUpdateSelected() {
  if (!selected_) return;
  BaseEventData e = Base();
  Execute<IUpdateSelectedHandler>(selected_.get(), e, &IUpdateSelectedHandler::OnUpdateSelected);
}

void EventSystem::Process(const Input& input) {
  // Sent before any press is handled, so an object selected by a press gets its first
  // update-selected on the next frame.
  SendUpdateSelected();
  // Fingers the input no longer reports are gone without a release.
  std::erase_if(pointers_, [&](const auto& entry) {
    if (entry.first == PointerEventData::kMouseLeftId) return false;
    for (int i = 0; i < input.touchCount(); ++i)
      if (input.GetTouch(i)->fingerId == entry.first) return false;
    return true;
  });
  if (input.touchCount() > 0) {
    for (int i = 0; i < input.touchCount(); ++i) {
      Touch t = *input.GetTouch(i);
      bool pressed = t.phase == TouchPhase::Began;
      bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
      // A known finger keeps its record with the press and hover state; only an unknown one starts
      // from defaults.
      auto [it, fresh] = pointers_.try_emplace(t.fingerId);
      PointerEventData& p = it->second;
      Vector2 pos = toVector(t.position);
      p.pointerId = t.fingerId;
      // A new press starts at zero delta, so a reused finger id does not report a jump from its
      // old position.
      p.delta = fresh || pressed ? Vector2{} : Vector2{pos.x - p.position.x, pos.y - p.position.y};
      p.position = pos;
      p.scrollDelta = {};
      ProcessPointer(p, pressed, released, true);
      if (released) pointers_.erase(t.fingerId);
    }
    return;
  }
  // A mouse that never did anything is not there (touch devices, headless runs).
  Vector2 pos = toVector(input.mousePosition());
  if (!mousePresent_) {
    mousePresent_ = pos.x != 0 || pos.y != 0 || input.GetMouseButton(0) || input.GetMouseButtonUp(0) ||
                    input.mouseScrollDelta().x != 0 || input.mouseScrollDelta().y != 0;
    if (!mousePresent_) return;
  }
  auto [it, fresh] = pointers_.try_emplace(PointerEventData::kMouseLeftId);
  PointerEventData& p = it->second;
  p.pointerId = PointerEventData::kMouseLeftId;
  p.delta = fresh ? Vector2{} : Vector2{pos.x - p.position.x, pos.y - p.position.y};
  p.position = pos;
  p.scrollDelta = toVector(input.mouseScrollDelta());
  ProcessPointer(p, input.GetMouseButtonDown(0), input.GetMouseButtonUp(0), false);
  if (p.scrollDelta.sqrMagnitude() > 0) {
    ExecuteHierarchy<IScrollHandler>(p.pointerCurrentRaycast.get(), p, &IScrollHandler::OnScroll);
  }
}

void EventSystem::ProcessPointer(PointerEventData& p, bool pressed, bool released, bool touch) {
  GameObject* over = Raycast(p.position);
  p.pointerCurrentRaycast = over;
  if (pressed) Press(p, over, touch);
  if (released) {
    Release(p, over, touch);
    // Motion in the release frame therefore sends no drag.
    return;
  }
  // A touch has no hover of its own: it is over what it pressed until it moves.
  if (!touch || p.IsPointerMoving()) Move(p, over);
  Drag(p);
}

void EventSystem::Press(PointerEventData& p, GameObject* over, bool touch) {
  p.eligibleForClick = true;
  // Keeps Drag from acting in the press frame, as it needs a non-zero delta.
  p.delta = {};
  p.dragging = false;
  p.pressPosition = p.position;
  // Pressing outside the selection deselects it; pressing a selectable selects it.
  GameObject* selectable = GetEventHandler<ISelectHandler>(over);
  if (selectable != selected_.get()) SetSelectedGameObject(selectable);
  // A finger gets its enter before the down; a mouse gets its own after the press, from Move or
  // Release.
  if (touch && p.pointerEnter.get() != over) ExitAndEnter(p, over);
  GameObject* pressedObject = ExecuteHierarchy<IPointerDownHandler>(over, p, &IPointerDownHandler::OnPointerDown);
  // An object that handles clicks but not down must still be remembered, or Release could not
  // match the click to it.
  if (!pressedObject) pressedObject = GetEventHandler<IPointerClickHandler>(over);
  p.pointerPress = pressedObject;
  p.rawPointerPress = over;
  p.pointerDrag = GetEventHandler<IDragHandler>(over);
}

void EventSystem::Release(PointerEventData& p, GameObject* over, bool touch) {
  if (GameObject* pressedObject = p.pointerPress.get()) {
    Execute<IPointerUpHandler>(pressedObject, p, &IPointerUpHandler::OnPointerUp);
    // pointerPress is read again because the up handler may have destroyed it. Comparing click
    // handlers rather than raw objects lets a press on a label and a release elsewhere on its
    // button still count as a click.
    if (p.eligibleForClick && p.pointerPress && GetEventHandler<IPointerClickHandler>(over) == p.pointerPress.get())
      Execute<IPointerClickHandler>(p.pointerPress.get(), p, &IPointerClickHandler::OnPointerClick);
  }
  p.eligibleForClick = false;
  p.pointerPress = nullptr;
  p.rawPointerPress = nullptr;
  if (p.pointerDrag && p.dragging) Execute<IEndDragHandler>(p.pointerDrag.get(), p, &IEndDragHandler::OnEndDrag);
  p.dragging = false;
  p.pointerDrag = nullptr;
  if (touch) {
    ExitAndEnter(p, nullptr);  // a lifted finger is over nothing
  } else if (p.pointerEnter.get() != over) {
    // Clearing first makes the second call enter the whole chain afresh, so shared ancestors get
    // both an exit and an enter, unlike in Move.
    ExitAndEnter(p, nullptr);
    ExitAndEnter(p, over);
  }
}

void EventSystem::Move(PointerEventData& p, GameObject* over) { ExitAndEnter(p, over); }

void EventSystem::Drag(PointerEventData& p) {
  if (!p.IsPointerMoving() || !p.pointerDrag) return;
  if (!p.dragging) {
    // Measured from the press and compared squared: with a threshold of 10, 5 px gives 25 < 100
    // and waits, while 12 px gives 144 and begins. The first OnDrag still carries just this
    // frame's delta, such as 7 for a move from 105 to 112.
    Vector2 moved{p.pressPosition.x - p.position.x, p.pressPosition.y - p.position.y};
    float threshold = static_cast<float>(pixelDragThreshold);
    if (moved.sqrMagnitude() < threshold * threshold) return;
    Execute<IBeginDragHandler>(p.pointerDrag.get(), p, &IBeginDragHandler::OnBeginDrag);
    p.dragging = true;
  }
  if (!p.pointerDrag) return;  // the begin-drag handler destroyed it
  // Dragging something other than what was pressed releases the press without a click.
  if (p.pointerPress && p.pointerPress != p.pointerDrag) {
    Execute<IPointerUpHandler>(p.pointerPress.get(), p, &IPointerUpHandler::OnPointerUp);
    p.eligibleForClick = false;
    // With this cleared, Release sends no second up.
    p.pointerPress = nullptr;
    p.rawPointerPress = nullptr;
  }
  Execute<IDragHandler>(p.pointerDrag.get(), p, &IDragHandler::OnDrag);
}

void EventSystem::ExitAndEnter(PointerEventData& p, GameObject* newEnter) {
  std::erase_if(p.hovered, [](const Ref<GameObject>& g) { return !g; });
  // Without an old object to walk up from, or a new one to share ancestors with, everything still
  // in hovered is exited. This also covers an entered object that was destroyed while its
  // ancestors live on.
  if (!newEnter || !p.pointerEnter) {
    auto hovered = p.hovered;  // deepest first, the reverse of entering
    std::reverse(hovered.begin(), hovered.end());
    for (auto& g : hovered) Execute<IPointerExitHandler>(g.get(), p, &IPointerExitHandler::OnPointerExit);
    p.hovered.clear();
    if (!newEnter) {
      p.pointerEnter = nullptr;
      return;
    }
  }
  if (p.pointerEnter.get() == newEnter) return;
  GameObject* root = commonRoot(p.pointerEnter.get(), newEnter);
  for (GameObject* t = p.pointerEnter.get(); t && t != root; t = parentOf(t)) {
    // The handler may destroy t; the Ref shows this before parentOf would read it.
    Ref<GameObject> keep(t);
    Execute<IPointerExitHandler>(t, p, &IPointerExitHandler::OnPointerExit);
    std::erase_if(p.hovered, [t](const Ref<GameObject>& g) { return g.get() == t; });
    if (!keep) break;
  }
  p.pointerEnter = newEnter;
  for (GameObject* t = newEnter; t && t != root; t = parentOf(t)) {
    Ref<GameObject> keep(t);
    Execute<IPointerEnterHandler>(t, p, &IPointerEnterHandler::OnPointerEnter);
    p.hovered.emplace_back(t);
    if (!keep) break;
  }
}

}  // namespace engine
