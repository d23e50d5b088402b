// The 2D collider and body components; the world that steps them is in Physics2D.cpp.
#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Physics2D.h"

namespace engine::physics {

// Colliders ----------------------------------------------------------------------

Collider2D::Collider2D(const Collider2D& other)
    : Behaviour(other), offset_(other.offset_), isTrigger_(other.isTrigger_), material_(other.material_) {}

// A collider can die without OnDisable having run, so the destructor leaves the world as well. A
// world that dies first sets world_ to null, and then there is nothing to leave.
Collider2D::~Collider2D() {
  if (world_) world_->remove(*this);
}

// Only marks the world. The next step or ray cast rebuilds its bodies once, however many setters
// ran before it.
void Collider2D::changed() {
  if (world_) world_->markDirty();
}

void Collider2D::setOffset(Vector2 o) {
  offset_ = o;
  changed();
}

void Collider2D::setIsTrigger(bool on) {
  isTrigger_ = on;
  changed();
}

void Collider2D::setMaterial(PhysicMaterial m) {
  material_ = m;
  changed();
}

// Looked up on each call, so reparenting or disabling a body shows at once. If the body found is
// disabled the answer is null; no search goes on to a body higher up.
Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (!gameObject()) return nullptr;
  Rigidbody2D* rb = gameObject()->GetComponentInParent<Rigidbody2D>();
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

// Mirroring is dropped: a scale of (-2, 3, 5) gives (2, 3). Without a transform the scale is one.
Vector2 Collider2D::scale2D() const {
  if (!transform()) return Vector2::one();
  Vector3 s = transform()->lossyScale();
  return {std::fabs(s.x), std::fabs(s.y)};
}

void Collider2D::OnEnable() {
  if (gameObject() && gameObject()->engine()) PhysicsWorld2D::of(*gameObject()->engine()).add(*this);
}

void Collider2D::OnDisable() {
  if (world_) world_->remove(*this);
}

void BoxCollider2D::setSize(Vector2 s) {
  size_ = {std::fabs(s.x), std::fabs(s.y)};
  changed();
}

Bounds BoxCollider2D::bounds() const {
  const Transform* t = transform();
  Vector2 h = size_ * 0.5f;
  Bounds b;
  for (int i = 0; i < 4; ++i) {
    Vector3 local{offset().x + ((i & 1) ? h.x : -h.x), offset().y + ((i & 2) ? h.y : -h.y), 0.0f};
    Vector3 w = t ? t->TransformPoint(local) : local;
    if (i == 0)
      b = {w, {}};
    else
      b.Encapsulate(w);
  }
  return b;
}

void CircleCollider2D::setRadius(float r) {
  radius_ = std::fabs(r);
  changed();
}

// A circle cannot stretch, so the larger axis wins: radius 0.5 under scale (2, 3) gives 1.5.
float CircleCollider2D::worldRadius() const {
  Vector2 s = scale2D();
  return radius_ * std::max(s.x, s.y);
}

Bounds CircleCollider2D::bounds() const {
  Vector3 c = transform() ? transform()->TransformPoint(offset().toVector3()) : offset().toVector3();
  float r = worldRadius();
  return {c, {r, r, 0.0f}};
}

// Rigidbody2D ----------------------------------------------------------------------

Rigidbody2D::Rigidbody2D(const Rigidbody2D& other)
    : Cloneable(other),
      bodyType_(other.bodyType_),
      mass_(other.mass_),
      gravityScale_(other.gravityScale_),
      drag_(other.drag_),
      angularDrag_(other.angularDrag_),
      freezeRotation_(other.freezeRotation_),
      velocity_(other.velocity_),
      angularVelocity_(other.angularVelocity_) {}

Rigidbody2D::~Rigidbody2D() {
  if (world_) world_->remove(*this);
}

void Rigidbody2D::changed() {
  if (world_) world_->markDirty();
}

void Rigidbody2D::setBodyType(RigidbodyType2D t) {
  bodyType_ = t;
  changed();
}

// The mass stays positive because the rebuild scales inertia by it: 0 becomes 0.0001, while NaN or
// infinity becomes 1.
void Rigidbody2D::setMass(float m) {
  mass_ = std::isfinite(m) ? std::max(m, 1e-4f) : 1.0f;
  changed();
}

void Rigidbody2D::setGravityScale(float g) {
  gravityScale_ = std::isfinite(g) ? g : 1.0f;
  changed();
}

void Rigidbody2D::setDrag(float d) {
  drag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  changed();
}

void Rigidbody2D::setAngularDrag(float d) {
  angularDrag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  changed();
}

void Rigidbody2D::setFreezeRotation(bool on) {
  freezeRotation_ = on;
  changed();
}

// One non-finite component makes the sum non-finite, and the old velocity is then kept. No rebuild
// is needed, since each step copies velocity_ into the body first.
void Rigidbody2D::setVelocity(Vector2 v) {
  if (std::isfinite(v.x + v.y)) velocity_ = v;
}

void Rigidbody2D::setAngularVelocity(float w) {
  if (std::isfinite(w)) angularVelocity_ = w;
}

Vector2 Rigidbody2D::position() const { return transform() ? Vector2::From(transform()->position()) : Vector2{}; }

// Calls add up until the next step, which applies the sum once and clears it for a moving body.
void Rigidbody2D::AddForce(Vector2 force) {
  if (std::isfinite(force.x + force.y)) pendingForce_ += force;
}

void Rigidbody2D::OnEnable() {
  if (gameObject() && gameObject()->engine()) PhysicsWorld2D::of(*gameObject()->engine()).add(*this);
}

void Rigidbody2D::OnDisable() {
  if (world_) world_->remove(*this);
}

Transform* RaycastHit2D::transform() const { return collider() ? collider()->transform() : nullptr; }
Rigidbody2D* RaycastHit2D::rigidbody() const { return collider() ? collider()->attachedRigidbody() : nullptr; }

}  // namespace engine::physics
