/*
 * Gives each collider shape a world-space bounding box and a ray test, and tells the physics world
 * when a shape changes. Raycast prepares the ray, raycastUnit applies the distance limit and fills
 * the hit, intersect supplies the object's matrix, and the shape's own intersectIn finds the
 * nearest entry point. Setters store their value first and then mark the world dirty. Rays
 * starting inside a box, ball or capsule give no hit, and mesh triangles and planes answer only
 * from their front side.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

Vector3 absVec(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float maxOf(Vector3 v) { return std::max({v.x, v.y, v.z}); }

// A normal given in the object's space, in world space (inverse transpose, so that
// non-uniform scale keeps it perpendicular).
Vector3 normalToWorld(const Matrix4x4& toLocal, Vector3 n) {
  // toLocal is already the inverse, so only the transpose is left to do. Under scale (2, 1, 1) the
  // normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalized.
  return toLocal.transpose().MultiplyVector(n).normalized();
}

// The squared lengths of the matrix's axes, and the lengths: the object's world scale.
Vector3 axisScaleSq(const Matrix4x4& m) {
  // Column c is the world image of local axis c, so its length is that axis's scale whatever the
  // rotation.
  auto len = [&](int c) { return Vector3{m(0, c), m(1, c), m(2, c)}.sqrMagnitude(); };
  return {len(0), len(1), len(2)};
}
Vector3 axisScale(const Matrix4x4& m) {
  Vector3 q = axisScaleSq(m);
  return {std::sqrt(q.x), std::sqrt(q.y), std::sqrt(q.z)};
}
// The length of a local vector's world image, for axis-aligned scale.
float scaledLength(Vector3 v, const Matrix4x4& m) {
  Vector3 q = axisScaleSq(m);
  return std::sqrt(v.x * v.x * q.x + v.y * v.y * q.y + v.z * v.z * q.z);
}

// Cheap early out: the ray stays clear of a ball around the shape (the origin inside counts
// as not clear). A little slack keeps exact grazes for the exact test.
bool clearOfBall(const Ray& ray, Vector3 c, float r) {
  // The direction must have length 1, as the quadratic's leading factor is left out. With a unit
  // ball at zero and a ray from (3, 0, -5) along +Z, b = -5 and cc is about 33, so b * b - cc is
  // negative and the line misses. A positive b means the ball lies behind an origin that is
  // already outside it.
  const Vector3 oc = ray.origin - c;
  const double rr = static_cast<double>(r) * 1.0001 + 1e-6;
  const double b = Vector3::Dot(oc, ray.direction);
  const double cc = static_cast<double>(oc.sqrMagnitude()) - rr * rr;
  if (cc <= 0) return false;
  return b > 0 || b * b - cc < 0;
}

Bounds fromPoints(const Vector3* p, int n) {
  // Reads p[0] unconditionally, so n must be at least 1; MeshCollider::bounds() handles its empty
  // case before calling.
  Vector3 lo = p[0], hi = p[0];
  for (int i = 1; i < n; ++i) {
    lo = Vector3::Min(lo, p[i]);
    hi = Vector3::Max(hi, p[i]);
  }
  return Bounds::FromMinMax(lo, hi);
}

// Where a unit ray first enters a ball, ahead of its origin; the origin inside is no hit.
bool rayBall(Vector3 o, Vector3 d, Vector3 c, double r, double& t) {
  const double ox = o.x - c.x, oy = o.y - c.y, oz = o.z - c.z;
  const double b = ox * d.x + oy * d.y + oz * d.z;
  const double cc = ox * ox + oy * oy + oz * oz - r * r;
  // An origin exactly on the surface has cc == 0 and passes: heading inward gives t = 0, a hit,
  // while heading outward gives t = -2b, which is negative and no hit.
  if (cc < 0) return false;
  const double disc = b * b - cc;
  if (disc < 0) return false;
  t = -b - std::sqrt(disc);
  return t >= 0;
}

double segmentDistanceSq(Vector3 p, Vector3 a, Vector3 b) {
  Vector3 ab = b - a;
  double len = Vector3::Dot(ab, ab);
  // s is the nearest point's place along the segment, clamped to its ends. A segment of no length,
  // as in a ball-shaped capsule, uses a itself and avoids dividing by zero.
  double s = len > 0 ? std::clamp(static_cast<double>(Vector3::Dot(p - a, ab)) / len, 0.0, 1.0) : 0.0;
  Vector3 q = a + ab * static_cast<float>(s);
  return (p - q).sqrMagnitude();
}

}  // namespace

// Collider -------------------------------------------------------------------

Collider::Collider(const Collider& other)
    : Behaviour(other), isTrigger_(other.isTrigger_), material_(other.material_) {}

Collider::~Collider() {
  // A collider destroyed while registered must leave the world, which would otherwise still refer
  // to it.
  if (world_) world_->remove(*this);
}

void Collider::setIsTrigger(bool on) {
  if (on == isTrigger_) return;
  isTrigger_ = on;
  shapeChanged();
}

void Collider::setMaterial(PhysicMaterial m) {
  material_ = m;
  shapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
  if (!gameObject()) return nullptr;
  Rigidbody* rb = gameObject()->GetComponentInParent<Rigidbody>();
  // Only the body the search returns is considered: if it is inactive or disabled the result is
  // null, without looking further up the hierarchy.
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

bool Collider::intersect(const Ray& ray, float& distance, Vector3& normal) const {
  const Transform* t = transform();
  return t && intersectIn(ray, t->localToWorldMatrix(), distance, normal);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  Ray r(ray.origin, ray.direction);
  // A usable direction has length 1 at this point, so a squared length below 0.5 means there was
  // no direction to normalize.
  if (r.direction.sqrMagnitude() < 0.5f) return false;
  return raycastUnit(r, hit, maxDistance);
}

bool Collider::raycastUnit(const Ray& r, RaycastHit& hit, float maxDistance) const {
  // The negated comparison also refuses a NaN limit. The hit is written only on success, and a
  // distance equal to maxDistance still counts.
  if (!transform() || !(maxDistance >= 0)) return false;
  float t = 0;
  Vector3 n;
  if (!intersect(r, t, n) || t > maxDistance) return false;
  hit.point = r.GetPoint(t);
  hit.normal = n;
  hit.distance = t;
  hit.hitCollider = const_cast<Collider*>(this);
  return true;
}

void Collider::shapeChanged() {
  // Outside a world there is nothing to mark, so the setters also work before the collider is
  // enabled.
  if (world_) world_->markDirty();
}

void Collider::OnEnable() {
  if (gameObject() && gameObject()->engine()) PhysicsWorld::of(*gameObject()->engine()).add(*this);
}

void Collider::OnDisable() {
  if (world_) world_->remove(*this);
}

// Box ------------------------------------------------------------------------

void BoxCollider::setCenter(Vector3 c) {
  center_ = c;
  shapeChanged();
}

void BoxCollider::setSize(Vector3 s) {
  // Absolute sizes keep lo <= hi in intersectIn; with the faces swapped, its check for parallel
  // rays would reject each such ray.
  size_ = absVec(s);
  shapeChanged();
}

Bounds BoxCollider::bounds() const {
  const Transform* t = transform();
  Vector3 h = size_ * 0.5f;
  Vector3 corners[8];
  // The low three bits of i pick the side on X, Y and Z: i = 5 is binary 101, so +X, -Y, +Z. All
  // eight corners are needed because rotation can make any of them the extreme.
  for (int i = 0; i < 8; ++i) {
    Vector3 local{center_.x + ((i & 1) ? h.x : -h.x), center_.y + ((i & 2) ? h.y : -h.y),
                  center_.z + ((i & 4) ? h.z : -h.z)};
    corners[i] = t ? t->TransformPoint(local) : local;
  }
  return fromPoints(corners, 8);
}

bool BoxCollider::intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const {
  // Done first because it needs no matrix inverse. The ball reaches the corners: size (2, 4, 4) at
  // scale 1 has half extents (1, 2, 2) and so radius 3.
  if (clearOfBall(ray, toWorld.MultiplyPoint3x4(center_), scaledLength(size_ * 0.5f, toWorld))) return false;
  // In the box's own space the box is axis-aligned, and the ray's parameter is the world
  // distance because the direction goes through the same linear map.
  const Matrix4x4 toLocal = toWorld.inverse();
  Vector3 o = toLocal.MultiplyPoint3x4(ray.origin);
  Vector3 d = toLocal.MultiplyVector(ray.direction);
  Vector3 lo = center_ - size_ * 0.5f, hi = center_ + size_ * 0.5f;
  // The ray is in the box while it is between both faces on all three axes, so it enters at the
  // largest near crossing and leaves at the smallest far one. For a unit box at zero and a ray
  // from x = -5 along +X, t1 = 4.5 and t2 = 5.5, giving distance 4.5 and normal -X.
  double tEnter = -std::numeric_limits<double>::infinity(), tExit = std::numeric_limits<double>::infinity();
  int axis = -1;
  float sign = 0;
  for (int a = 0; a < 3; ++a) {
    const double oa = o[a], da = d[a];
    if (std::fabs(da) < 1e-12) {
      if (oa < lo[a] || oa > hi[a]) return false;  // parallel and outside; on a face still counts
      continue;
    }
    double t1 = (lo[a] - oa) / da, t2 = (hi[a] - oa) / da;
    if (t1 > t2) std::swap(t1, t2);
    // Strictly greater, so a ray entering exactly through an edge keeps the normal of the earlier
    // axis.
    if (t1 > tEnter) {
      tEnter = t1;
      axis = a;
      sign = da > 0 ? -1.0f : 1.0f;
    }
    tExit = std::min(tExit, t2);
  }
  // axis is still -1 if no axis gave a crossing. A negative tEnter means the origin is inside the
  // box or already past it.
  if (axis < 0 || tEnter > tExit || tEnter < 0) return false;
  Vector3 n{axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f};
  distance = static_cast<float>(tEnter);
  normal = normalToWorld(toLocal, n);
  return true;
}

// Sphere ---------------------------------------------------------------------

void SphereCollider::setCenter(Vector3 c) {
  center_ = c;
  shapeChanged();
}

void SphereCollider::setRadius(float r) {
  radius_ = std::fabs(r);
  shapeChanged();
}

Vector3 SphereCollider::worldCenter() const { return transform() ? transform()->TransformPoint(center_) : center_; }

float SphereCollider::worldRadius() const {
  // A ball stays a ball under uneven scale by taking the largest axis: radius 1 under (1, -3, 2)
  // becomes 3. The absolute value lets a mirrored axis count.
  return radius_ * (transform() ? maxOf(absVec(transform()->lossyScale())) : 1.0f);
}

Bounds SphereCollider::bounds() const {
  float r = worldRadius();
  return {worldCenter(), {r, r, r}};
}

bool SphereCollider::intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const {
  const Vector3 c = toWorld.MultiplyPoint3x4(center_);
  const Vector3 s = axisScaleSq(toWorld);
  // The same largest-axis rule as worldRadius(), but read from the given matrix instead of the
  // transform.
  const float r = radius_ * std::sqrt(std::max({s.x, s.y, s.z}));
  double t = 0;
  if (!rayBall(ray.origin, ray.direction, c, r, t)) return false;
  distance = static_cast<float>(t);
  // A zero radius can still be hit dead centre, where dividing by it would give no usable normal,
  // so the normal points back along the ray.
  normal = r > 0 ? ((ray.GetPoint(distance) - c) / r).normalized() : -ray.direction;
  return true;
}

// Capsule --------------------------------------------------------------------

void CapsuleCollider::setCenter(Vector3 c) {
  center_ = c;
  shapeChanged();
}

void CapsuleCollider::setRadius(float r) {
  radius_ = std::fabs(r);
  shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
  height_ = std::fabs(h);
  shapeChanged();
}

void CapsuleCollider::setDirection(int axis) {
  // A bad axis is logged and the old one kept, because segmentUnder uses direction_ as an index
  // into the scale and the matrix columns.
  if (axis < 0 || axis > 2) {
    Log::error("CapsuleCollider direction must be 0 (X), 1 (Y) or 2 (Z), not " + std::to_string(axis));
    return;
  }
  direction_ = axis;
  shapeChanged();
}

void CapsuleCollider::worldSegment(Vector3& a, Vector3& b, float& radius) const {
  segmentUnder(transform() ? transform()->localToWorldMatrix() : Matrix4x4::identity(), a, b, radius);
}

void CapsuleCollider::segmentUnder(const Matrix4x4& toWorld, Vector3& a, Vector3& b, float& radius) const {
  const Vector3 s = axisScale(toWorld);
  const float axisScale = s[direction_];
  const float acrossScale = std::max(s[(direction_ + 1) % 3], s[(direction_ + 2) % 3]);
  radius = radius_ * acrossScale;
  // height_ includes both end balls, so the radius comes off each half. Height 4 and radius 0.5
  // along Y under scale (1, 2, 3) give radius 1.5 and half = 4 - 1.5 = 2.5. When the balls are
  // taller than the height, half is 0 and the capsule becomes a ball.
  const float half = std::max(0.0f, height_ * axisScale * 0.5f - radius);
  const Vector3 dir = Vector3{toWorld(0, direction_), toWorld(1, direction_), toWorld(2, direction_)}.normalized();
  const Vector3 c = toWorld.MultiplyPoint3x4(center_);
  a = c - dir * half;
  b = c + dir * half;
}

Bounds CapsuleCollider::bounds() const {
  Vector3 a, b;
  float r = 0;
  worldSegment(a, b, r);
  Vector3 e{r, r, r};
  // A capsule is a ball moved along its segment, so widening the box of the end points by the
  // radius fits it at any rotation.
  return Bounds::FromMinMax(Vector3::Min(a, b) - e, Vector3::Max(a, b) + e);
}

bool CapsuleCollider::intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const {
  Vector3 a, b;
  float r = 0;
  segmentUnder(toWorld, a, b, r);
  const Vector3 o = ray.origin, d = ray.direction;
  // Without this, a ray starting in the middle of the capsule could report the far end ball as an
  // entry.
  if (segmentDistanceSq(o, a, b) < static_cast<double>(r) * r) return false;  // starts inside
  double best = std::numeric_limits<double>::infinity();
  Vector3 bestNormal;
  // The side: points at distance r from the axis, between the two end discs.
  const Vector3 ba = b - a, oa = o - a;
  const double baba = Vector3::Dot(ba, ba), bard = Vector3::Dot(ba, d), baoa = Vector3::Dot(ba, oa);
  const double rdoa = Vector3::Dot(d, oa), oaoa = Vector3::Dot(oa, oa);
  // A t² + 2 B t + C = 0 says that the ray is r away from the axis line, multiplied through by
  // baba. For an axis from (0, -1, 0) to (0, 1, 0), r = 0.5 and a ray from (-3, 0, 0) along +X, A
  // = 4, B = -12, C = 35 and h = 4, so t = 2.5. A near zero means a ray parallel to the axis,
  // which can only enter through an end ball.
  const double A = baba - bard * bard;
  if (baba > 0 && A > 1e-12 * baba) {
    const double B = baba * rdoa - baoa * bard;
    const double C = baba * oaoa - baoa * baoa - static_cast<double>(r) * r * baba;
    const double h = B * B - A * C;
    if (h >= 0) {
      const double t = (-B - std::sqrt(h)) / A;
      // The hit's place along the axis, scaled by baba: 0 is at a and baba at b. Outside that
      // range the infinite cylinder was hit beyond the capsule's side.
      const double y = baoa + t * bard;
      if (t >= 0 && y >= 0 && y <= baba) {
        best = t;
        Vector3 p = ray.GetPoint(static_cast<float>(t));
        Vector3 foot = a + ba * static_cast<float>(y / baba);
        bestNormal = (p - foot).normalized();
      }
    }
  }
  // The two end balls.
  for (Vector3 c : {a, b}) {
    // The ball halves buried in the side need no special case: from outside, the smallest t lies
    // on the outer surface.
    double t = 0;
    if (rayBall(o, d, c, r, t) && t < best) {
      best = t;
      bestNormal = (ray.GetPoint(static_cast<float>(t)) - c).normalized();
    }
  }
  if (!std::isfinite(best)) return false;
  distance = static_cast<float>(best);
  normal = bestNormal;
  return true;
}

// Mesh -----------------------------------------------------------------------

bool MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
  // Everything is checked before anything is stored, so a refused call keeps the previous mesh.
  // intersectIn indexes vertices_ without checks and relies on this.
  if (triangles.size() % 3 != 0) {
    Log::error("MeshCollider: the triangle list has " + std::to_string(triangles.size()) +
               " indices, not a multiple of 3");
    return false;
  }
  for (int i : triangles) {
    if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
      Log::error("MeshCollider: triangle index " + std::to_string(i) + " is outside the " +
                 std::to_string(vertices.size()) + " vertices");
      return false;
    }
  }
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  // Starting from the first vertex keeps the local origin out of the box when the mesh lies away
  // from it.
  localMin_ = localMax_ = vertices_.empty() ? Vector3{} : vertices_[0];
  for (Vector3 v : vertices_) {
    localMin_ = Vector3::Min(localMin_, v);
    localMax_ = Vector3::Max(localMax_, v);
  }
  shapeChanged();
  return true;
}

Bounds MeshCollider::bounds() const {
  const Transform* t = transform();
  // No vertices give a box of no size at the object's position, as fromPoints needs at least one
  // point.
  if (vertices_.empty()) return {t ? t->position() : Vector3{}, {}};
  std::vector<Vector3> world;
  world.reserve(vertices_.size());
  for (Vector3 v : vertices_) world.push_back(t ? t->TransformPoint(v) : v);
  return fromPoints(world.data(), static_cast<int>(world.size()));
}

bool MeshCollider::intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const {
  if (triangles_.empty()) return false;
  const Vector3 mid = (localMin_ + localMax_) * 0.5f;
  const Vector3 half = (localMax_ - localMin_) * 0.5f;
  if (clearOfBall(ray, toWorld.MultiplyPoint3x4(mid), scaledLength(half, toWorld))) return false;
  const Matrix4x4 toLocal = toWorld.inverse();
  const Vector3 o = toLocal.MultiplyPoint3x4(ray.origin);
  const Vector3 d = toLocal.MultiplyVector(ray.direction);
  double best = std::numeric_limits<double>::infinity();
  Vector3 bestNormal;
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    const Vector3 v0 = vertices_[triangles_[i]], v1 = vertices_[triangles_[i + 1]], v2 = vertices_[triangles_[i + 2]];
    const Vector3 e1 = v1 - v0, e2 = v2 - v0;
    const Vector3 n = Vector3::Cross(e1, e2);
    // The winding v0, v1, v2 decides the front. normalToWorld keeps the sign of this dot product,
    // so the reported normal faces the ray even under mirroring scale.
    if (Vector3::Dot(d, n) >= 0) continue;  // seen from behind, or edge-on
    // Möller-Trumbore, edges included.
    const Vector3 p = Vector3::Cross(d, e2);
    const double det = Vector3::Dot(e1, p);
    if (std::fabs(det) < 1e-20) continue;
    const Vector3 s = o - v0;
    // u and v place the hit at v0 + u * e1 + v * e2. It is inside while both are at least 0 and
    // their sum at most 1; u = v = 0.5 lies on the edge opposite v0 and counts.
    const double u = Vector3::Dot(s, p) / det;
    if (u < 0 || u > 1) continue;
    const Vector3 q = Vector3::Cross(s, e1);
    const double v = Vector3::Dot(d, q) / det;
    if (v < 0 || u + v > 1) continue;
    const double tt = Vector3::Dot(e2, q) / det;
    // On a tie, such as an edge shared by two triangles, the one earlier in the list gives the
    // normal.
    if (tt >= 0 && tt < best) {
      best = tt;
      bestNormal = n;
    }
  }
  if (!std::isfinite(best)) return false;
  distance = static_cast<float>(best);
  normal = normalToWorld(toLocal, bestNormal);
  return true;
}

// Plane ----------------------------------------------------------------------

void PlaneCollider::setCenter(Vector3 c) {
  center_ = c;
  shapeChanged();
}

Vector3 PlaneCollider::worldPoint() const { return transform() ? transform()->TransformPoint(center_) : center_; }

Vector3 PlaneCollider::worldNormal() const {
  return transform() ? normalToWorld(transform()->worldToLocalMatrix(), Vector3::up()) : Vector3::up();
}

Bounds PlaneCollider::bounds() const {
  Vector3 n = worldNormal();
  Vector3 e;
  for (int a = 0; a < 3; ++a) {
    // Only a plane square to a world axis is thin: normal (0, 1, 0) gives extents (infinite, 0,
    // infinite), while a tilted plane is infinite on all three. The tolerance absorbs rounding in
    // the normal.
    float flat = std::fabs(n[a]) > 1.0f - 1e-6f ? 0.0f : kInf;
    (a == 0 ? e.x : a == 1 ? e.y : e.z) = flat;
  }
  return {worldPoint(), e};
}

bool PlaneCollider::intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const {
  const Vector3 p0 = toWorld.MultiplyPoint3x4(center_);
  const Vector3 n = normalToWorld(toWorld.inverse(), Vector3::up());
  const double denom = Vector3::Dot(ray.direction, n);
  if (denom >= -1e-12) return false;  // from below, or along it
  // From (0, 2, 0) straight down to a plane at y = 0 this is -2 / -1 = 2. An origin below the
  // plane, heading further down, gives a negative t and no hit.
  const double t = Vector3::Dot(p0 - ray.origin, n) / denom;
  if (t < 0) return false;
  distance = static_cast<float>(t);
  normal = n;
  return true;
}

}  // namespace engine::physics
