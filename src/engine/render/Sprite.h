#pragma once
// A rectangle of a texture drawn as a quad: its size in world units is the rectangle's pixels
// over pixelsPerUnit, and the pivot (0..1 of the rectangle) sits at the object's origin.
#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/Texture.h"

namespace engine {

class Sprite : public Object {
 public:
  Sprite(Texture* texture, Rect rect, Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);

  Texture* texture() const { return texture_.get(); }
  const Rect& rect() const { return rect_; }
  const Vector2& pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }

 private:
  Ref<Texture> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_;
};

}  // namespace engine
