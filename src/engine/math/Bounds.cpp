/*
 * Builds, grows and tests axis-aligned boxes, working on the two corners and storing the result as
 * centre and half-size through SetMinMax. Faces count as inside, so boxes that merely touch
 * intersect. Corners are not sorted: if lo exceeds hi on one axis, Contains fails for every point.
 */
#include "engine/math/Bounds.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/math/Mathf.h"

namespace engine {

Bounds Bounds::FromMinMax(Vector3 lo, Vector3 hi) {
  Bounds b;
  b.SetMinMax(lo, hi);
  return b;
}

void Bounds::SetMinMax(Vector3 lo, Vector3 hi) {
  extents = (hi - lo) * 0.5f;
  center = lo + extents;
}

bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void Bounds::Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }

void Bounds::Encapsulate(const Bounds& b) {
  Encapsulate(b.min());
  Encapsulate(b.max());
}

bool Bounds::Intersects(const Bounds& b) const {
  Vector3 alo = min(), ahi = max(), blo = b.min(), bhi = b.max();
  return alo.x <= bhi.x && ahi.x >= blo.x && alo.y <= bhi.y && ahi.y >= blo.y && alo.z <= bhi.z && ahi.z >= blo.z;
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
  // Slab test.
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  Vector3 lo = min(), hi = max();
  // Each axis narrows tmin..tmax to the part of the ray between its two faces: origin 0, direction
  // 1 and faces 1 and 3 leave 1..3.
  for (int axis = 0; axis < 3; ++axis) {
    float o = ray.origin[axis], d = ray.direction[axis];
    float l = lo[axis], h = hi[axis];
    // A ray parallel to these faces stays between them or never enters, and dividing by d could
    // give NaN.
    if (std::fabs(d) < 1e-12f) {
      if (o < l || o > h) {
        distance = 0.0f;
        return false;
      }
      continue;
    }
    float t1 = (l - o) / d, t2 = (h - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tmin = Mathf::Max(tmin, t1);
    tmax = Mathf::Min(tmax, t2);
  }
  // A negative tmax puts the box behind the origin; tmin above tmax means the slabs are never all
  // crossed together.
  if (tmax < 0.0f || tmin > tmax) {
    distance = 0.0f;
    return false;
  }
  distance = Mathf::Max(tmin, 0.0f);
  return true;
}

bool Bounds::IntersectRay(const Ray& ray) const {
  float d;
  return IntersectRay(ray, d);
}

Vector3 Bounds::ClosestPoint(Vector3 p) const { return Vector3::Min(Vector3::Max(p, min()), max()); }

float Bounds::SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

}  // namespace engine
