#pragma once
// The minimal canvas of the engine UI: an object with a rectangle in screen pixels (origin
// bottom left) that the event system's raycast finds under a pointer.
#include "engine/Component.h"
#include "engine/math/Rect.h"

namespace engine {

class ScreenRect : public Cloneable<ScreenRect, Behaviour> {
 public:
  ScreenRect() = default;
  explicit ScreenRect(Rect r) : rect(r) {}

  Rect rect;
  // Off: the rectangle is drawn but lets the pointer through.
  bool raycastTarget = true;
};

}  // namespace engine
