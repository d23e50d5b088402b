/*
 * Stores one corner and a signed size, and works out the true edges on demand. The containment and
 * overlap tests go through those edge accessors, so they hold for a negative width or height too.
 */
#pragma once
// An axis-aligned 2D rectangle: position of its minimum corner and its size.
#include "engine/math/Vector2.h"

namespace engine {

struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

  static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }
  static Rect zero() { return {}; }

  // A negative width puts x on the right-hand edge: x = 10 with width = -4 gives xMin 6 and xMax
  // 10.
  float xMin() const { return width < 0 ? x + width : x; }
  float xMax() const { return width < 0 ? x : x + width; }
  float yMin() const { return height < 0 ? y + height : y; }
  float yMax() const { return height < 0 ? y : y + height; }
  Vector2 position() const { return {x, y}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
  Vector2 min() const { return {xMin(), yMin()}; }
  Vector2 max() const { return {xMax(), yMax()}; }

  // Minimum edges inclusive, maximum edges exclusive.
  bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  bool Contains(Vector3 p) const { return Contains(Vector2{p.x, p.y}); }
  // Strict comparisons, so rectangles that merely share an edge do not overlap.
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
};

// Compares the stored fields exactly: {10, 0, -4, 1} and {6, 0, 4, 1} cover the same area but
// differ.
inline bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

}  // namespace engine
