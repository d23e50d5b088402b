#pragma once
// The engine's own UI event system. Once per frame, after the input is fed, Process reads the
// engine input (every touch when fingers are down, else the mouse's left button and wheel),
// finds the topmost ScreenRect under each pointer (later siblings and children over their
// parents) and sends pointer down, up, click, enter, exit, begin drag, drag, end drag, scroll,
// select, deselect and update-selected to the components that handle them. Down, click,
// drag and scroll go to the nearest object up the hierarchy with a handler. Main thread.
#include <map>
#include <vector>

#include "engine/events/EventData.h"

namespace engine {

class Input;

class EventSystem {
 public:
  // The process's one event system.
  static EventSystem& current();
  // Forgets every pointer and the selection (tests, engine teardown).
  void Reset();

  // Distance in pixels a pressed pointer moves before it drags.
  int pixelDragThreshold = 10;

  void Process(const Input& input);

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  // Sends deselect to the old selection and select to the new one when they differ.
  void SetSelectedGameObject(GameObject* object);

  // The topmost active, enabled raycast-target ScreenRect object of a shown canvas under a
  // screen point, or null.
  static GameObject* Raycast(Vector2 screenPoint);
  // Every such object under the point, topmost first.
  static std::vector<GameObject*> RaycastAll(Vector2 screenPoint);
  // The same at the record's position, into `results` (cleared first).
  void RaycastAll(const PointerEventData& eventData, std::vector<GameObject*>& results) const;
  // The nearest object from `object` up through its parents with a live handler of kind H.
  template <class H>
  static GameObject* GetEventHandler(GameObject* object);
  // Calls the handler of kind H on every such component of `object`; false when none.
  template <class H, class Data>
  static bool Execute(GameObject* object, Data& data, void (H::*method)(Data&));
  // Execute on the nearest object up the hierarchy that handles H; returns that object.
  template <class H, class Data>
  static GameObject* ExecuteHierarchy(GameObject* object, Data& data, void (H::*method)(Data&));

  // The pointers down (or the mouse) as they stand, for tests.
  const PointerEventData* pointer(int id) const;

 private:
  void ProcessPointer(PointerEventData& p, bool pressed, bool released, bool touch);
  void Press(PointerEventData& p, GameObject* over, bool touch);
  void Release(PointerEventData& p, GameObject* over, bool touch);
  void Move(PointerEventData& p, GameObject* over);
  void Drag(PointerEventData& p);
  void ExitAndEnter(PointerEventData& p, GameObject* newEnter);
  void SendUpdateSelected();
  BaseEventData Base();

  std::map<int, PointerEventData> pointers_;
  Ref<GameObject> selected_;
  bool selecting_ = false;
  bool mousePresent_ = false;
};

template <class H>
GameObject* EventSystem::GetEventHandler(GameObject* object) {
  for (GameObject* g = object; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr) {
    if (!g->activeInHierarchy()) continue;
    for (Component* c : g->components())
      if (dynamic_cast<H*>(c) && c->isActiveAndEnabled()) return g;
  }
  return nullptr;
}

template <class H, class Data>
bool EventSystem::Execute(GameObject* object, Data& data, void (H::*method)(Data&)) {
  if (!object || !object->isAlive()) return false;
  Ref<GameObject> keep(object);
  std::vector<Ref<Component>> list;
  for (Component* c : object->components()) list.emplace_back(c);
  bool any = false;
  for (auto& ref : list) {
    Component* c = ref.get();  // an earlier handler may have destroyed it
    auto* h = dynamic_cast<H*>(c);
    if (!h || !c->isActiveAndEnabled()) continue;
    any = true;
    (h->*method)(data);
    if (!keep) break;  // a handler destroyed the object
  }
  return any;
}

template <class H, class Data>
GameObject* EventSystem::ExecuteHierarchy(GameObject* object, Data& data, void (H::*method)(Data&)) {
  GameObject* target = GetEventHandler<H>(object);
  if (target) Execute<H>(target, data, method);
  return target;
}

}  // namespace engine
