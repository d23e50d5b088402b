/*
 * Turns the engine's pointer, selection and scroll events on an object into calls of stored
 * callbacks, with one slot per kind of event. The static Add and Remove functions find or create
 * the object's listener and overwrite a slot; the event methods later call what the slot holds.
 * Pointer down, up and drag share posDic, a stored position per pointer, from which OnDrag works
 * out a two-finger pinch. Scrolling feeds the same pinch slot, so one zoom handler serves wheel
 * and touch.
 */
#include "framework/input/EventListener.h"

#include <cmath>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"

namespace vastmoor {

namespace {

// A handler copied out of its slot before the call, so it may replace or clear the slot.
template <class F, class... Args>
void callSlot(const F& slot, Args&... args) {
  // Arguments are taken as lvalues, which is why callers keep a computed amount in a named local.
  if (!slot) return;
  F copy = slot;
  copy(args...);
}

engine::GameObject* objectOf(engine::Transform* t) { return t ? t->gameObject() : nullptr; }

// The member pointer picks the slot. Assignment replaces the earlier handler, so two AddClick
// calls on one object leave just the second; a null or dead object is ignored.
template <class Cb>
void store(engine::GameObject* go, Cb EventListener::*slot, Cb cb) {
  if (EventListener* l = EventListener::Get(go)) l->*slot = std::move(cb);
}

}  // namespace

// Reuses a listener already on the object, so callbacks added one by one gather in the same
// component.
EventListener* EventListener::Get(engine::GameObject* go) {
  if (!go || !go->isAlive()) return nullptr;
  if (auto* l = go->GetComponent<EventListener>()) return l;
  return go->AddComponent<EventListener>();
}

EventListener* EventListener::Get(engine::Transform* t) { return Get(objectOf(t)); }

void EventListener::AddClick(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onClick, std::move(cb));
}
void EventListener::AddClick(engine::Transform* t, PointerCallback cb) { AddClick(objectOf(t), std::move(cb)); }
void EventListener::AddDown(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onDown, std::move(cb));
}
void EventListener::AddDown(engine::Transform* t, PointerCallback cb) { AddDown(objectOf(t), std::move(cb)); }
void EventListener::AddUp(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onUp, std::move(cb));
}
void EventListener::AddUp(engine::Transform* t, PointerCallback cb) { AddUp(objectOf(t), std::move(cb)); }
void EventListener::AddEnter(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onEnter, std::move(cb));
}
void EventListener::AddEnter(engine::Transform* t, PointerCallback cb) { AddEnter(objectOf(t), std::move(cb)); }
void EventListener::AddExit(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onExit, std::move(cb));
}
void EventListener::AddExit(engine::Transform* t, PointerCallback cb) { AddExit(objectOf(t), std::move(cb)); }
void EventListener::AddDragBegin(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onDragBegin, std::move(cb));
}
void EventListener::AddDragBegin(engine::Transform* t, PointerCallback cb) { AddDragBegin(objectOf(t), std::move(cb)); }
void EventListener::AddDrag(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onDrag, std::move(cb));
}
void EventListener::AddDrag(engine::Transform* t, PointerCallback cb) { AddDrag(objectOf(t), std::move(cb)); }
void EventListener::AddDragEnd(engine::GameObject* go, PointerCallback cb) {
  store(go, &EventListener::onDragEnd, std::move(cb));
}
void EventListener::AddDragEnd(engine::Transform* t, PointerCallback cb) { AddDragEnd(objectOf(t), std::move(cb)); }
void EventListener::AddSelect(engine::GameObject* go, BaseCallback cb) {
  store(go, &EventListener::onSelect, std::move(cb));
}
void EventListener::AddSelect(engine::Transform* t, BaseCallback cb) { AddSelect(objectOf(t), std::move(cb)); }
void EventListener::AddUpdateSelect(engine::GameObject* go, BaseCallback cb) {
  store(go, &EventListener::onUpdateSelect, std::move(cb));
}
void EventListener::AddUpdateSelect(engine::Transform* t, BaseCallback cb) {
  AddUpdateSelect(objectOf(t), std::move(cb));
}
void EventListener::AddPinch(engine::GameObject* go, PinchCallback cb) {
  store(go, &EventListener::onPinch, std::move(cb));
}
void EventListener::AddPinch(engine::Transform* t, PinchCallback cb) { AddPinch(objectOf(t), std::move(cb)); }

// Removing stores an empty callback, which callSlot skips. It goes through Get, so an object
// without a listener gains one.
void EventListener::RemoveClick(engine::GameObject* go) { store(go, &EventListener::onClick, PointerCallback{}); }
void EventListener::RemoveDown(engine::GameObject* go) { store(go, &EventListener::onDown, PointerCallback{}); }
void EventListener::RemoveUp(engine::GameObject* go) { store(go, &EventListener::onUp, PointerCallback{}); }
void EventListener::RemoveDrag(engine::GameObject* go) { store(go, &EventListener::onDrag, PointerCallback{}); }
void EventListener::RemovePinch(engine::GameObject* go) { store(go, &EventListener::onPinch, PinchCallback{}); }

// Positive when the fingers move apart: a distance going from 100 to 150 gives 50.
float EventListener::zoomOff(engine::Vector2 old0, engine::Vector2 old1, engine::Vector2 new0, engine::Vector2 new1) {
  return engine::Vector2::Distance(new0, new1) - engine::Vector2::Distance(old0, old1);
}

void EventListener::OnPointerClick(engine::PointerEventData& e) { callSlot(onClick, e); }

void EventListener::OnPointerDown(engine::PointerEventData& e) {
  // Stored even when onDown is empty, because OnDrag needs the position.
  posDic[e.pointerId] = e.position;
  callSlot(onDown, e);
}

void EventListener::OnPointerUp(engine::PointerEventData& e) {
  // Without this, a later touch that reuses the id but began on another object would be taken for
  // one of this listener's fingers.
  posDic.erase(e.pointerId);
  callSlot(onUp, e);
}

void EventListener::OnPointerEnter(engine::PointerEventData& e) { callSlot(onEnter, e); }
void EventListener::OnPointerExit(engine::PointerEventData& e) { callSlot(onExit, e); }
void EventListener::OnSelect(engine::BaseEventData& e) { callSlot(onSelect, e); }
void EventListener::OnUpdateSelected(engine::BaseEventData& e) { callSlot(onUpdateSelect, e); }
void EventListener::OnBeginDrag(engine::PointerEventData& e) { callSlot(onDragBegin, e); }
void EventListener::OnEndDrag(engine::PointerEventData& e) { callSlot(onDragEnd, e); }

// Each finger drags on its own, so with two moving fingers the second drag of a frame sees
// the position the first one stored.
void EventListener::OnDrag(engine::PointerEventData& e) {
  const engine::Input& input = engine::Input::current();
  if (input.touchCount() < 2) {
    callSlot(onDrag, e);
    return;
  }
  engine::Vector2 olds[2], news[2];
  int found = 0;
  // Takes the first two touches that have an entry in posDic; a finger without one is skipped.
  for (int i = 0; i < input.touchCount() && found < 2; ++i) {
    auto touch = input.GetTouch(i);
    auto it = posDic.find(touch->fingerId);
    if (it == posDic.end()) continue;
    olds[found] = it->second;
    news[found] = {touch->position.x, touch->position.y};
    ++found;
  }
  // Written after olds is filled; done earlier, the old distance would start from where this
  // finger already is and its movement would be lost.
  posDic[e.pointerId] = e.position;
  if (found < 2) {
    callSlot(onDrag, e);
    return;
  }
  float amount = zoomOff(olds[0], olds[1], news[0], news[1]);
  // A pinch handler takes over the two-finger drag, even at amount 0. Spreading by 50 gives 50 *
  // -0.012 = -0.6, so moving apart is negative.
  if (onPinch) {
    float scaled = amount * -0.012f;
    callSlot(onPinch, e, scaled);
    return;
  }
  // Without a pinch handler, two fingers count as a drag only while their distance changes by at
  // most 0.1; larger changes call nothing.
  if (std::abs(amount) <= 0.1f) callSlot(onDrag, e);
}

void EventListener::OnScroll(engine::PointerEventData& e) {
  if (!onPinch) return;
  // A scrollDelta.y of 1 gives -0.2, the same sign as fingers spreading.
  float amount = e.scrollDelta.y * -0.2f;
  callSlot(onPinch, e, amount);
}

}  // namespace vastmoor
