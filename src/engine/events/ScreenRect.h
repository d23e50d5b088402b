#pragma once
// A UI element of the engine's own canvas: a rectangle in screen pixels (origin bottom left)
// that the event system's raycast finds under a pointer and the renderer fills with its
// colour. A full-screen element follows the screen size; a colour with alpha 0 is a
// transparent panel that still catches the pointer.
#include "engine/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"

namespace engine {

class ScreenRect : public Cloneable<ScreenRect, Behaviour> {
 public:
  ScreenRect() = default;
  explicit ScreenRect(Rect r) : rect(r) {}

  Rect rect;
  // Fills the whole screen instead of `rect`.
  bool fullScreen = false;
  // Off: the rectangle is drawn but lets the pointer through.
  bool raycastTarget = true;
  Color color = Color::white();

  // The rectangle it covers now, in screen pixels.
  Rect screenRect() const;
};

}  // namespace engine
