#pragma once
// An axis-aligned box: centre and half-size.
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  static Bounds FromCenterSize(Vector3 c, Vector3 size) { return {c, size * 0.5f}; }
  static Bounds FromMinMax(Vector3 lo, Vector3 hi);

  Vector3 size() const { return extents * 2.0f; }
  void setSize(Vector3 s) { extents = s * 0.5f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(Vector3 lo, Vector3 hi);

  bool Contains(Vector3 p) const;
  void Encapsulate(Vector3 p);
  void Encapsulate(const Bounds& b);
  void Expand(float amount) { extents += Vector3::one() * (amount * 0.5f); }
  void Expand(Vector3 amount) { extents += amount * 0.5f; }
  bool Intersects(const Bounds& b) const;
  // Distance along the ray to the first point inside the box (0 when the origin is inside).
  bool IntersectRay(const Ray& ray, float& distance) const;
  bool IntersectRay(const Ray& ray) const;
  Vector3 ClosestPoint(Vector3 p) const;
  float SqrDistance(Vector3 p) const;
};

inline bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
inline bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace engine
