#pragma once
// What the engine UI event system hands its handlers.
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/math/Vector2.h"

namespace engine {

class EventSystem;

struct BaseEventData {
  EventSystem* eventSystem = nullptr;
  // The selected object when the event was sent.
  Ref<GameObject> selectedObject;
  virtual ~BaseEventData() = default;
};

struct PointerEventData : BaseEventData {
  static constexpr int kMouseLeftId = -1;

  PointerEventData() = default;
  // A record of that event system, for its raycasts.
  explicit PointerEventData(EventSystem* system) { eventSystem = system; }

  int pointerId = 0;      // the finger id, or kMouseLeftId for the mouse's left button
  Vector2 position;       // engine screen pixels, origin bottom left
  Vector2 delta;          // since the previous event of this pointer
  Vector2 pressPosition;  // where the pointer went down
  Vector2 scrollDelta;    // wheel notches this frame (y up)
  bool eligibleForClick = false;
  bool dragging = false;
  Ref<GameObject> pointerEnter;           // the object the pointer is over
  Ref<GameObject> pointerPress;           // the object that took the press
  Ref<GameObject> rawPointerPress;        // the object under the press, handler or not
  Ref<GameObject> pointerDrag;            // the object that drags with this pointer
  Ref<GameObject> pointerCurrentRaycast;  // the object under the pointer this frame
  std::vector<Ref<GameObject>> hovered;   // every object the pointer has entered

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
};

}  // namespace engine
