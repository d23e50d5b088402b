/*
 * Holds a body's settings and motion state and queues forces and torques for the world's next
 * step. Enabling the body puts it into its engine's world; disabling or destroying it takes it
 * out. Changed settings mark that world for a rebuild, while new velocities and queued forces do
 * not.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine::physics {

// world_ and the queued forces are left out: a copied world_ would make join take the new body for
// a member already and skip it.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Cloneable(other),
      mass_(other.mass_),
      isKinematic_(other.isKinematic_),
      useGravity_(other.useGravity_),
      drag_(other.drag_),
      angularDrag_(other.angularDrag_),
      constraints_(other.constraints_),
      velocity_(other.velocity_),
      angularVelocity_(other.angularVelocity_) {}

Rigidbody::~Rigidbody() {
  if (world_) world_->remove(*this);
}

void Rigidbody::changed() {
  if (world_) world_->markDirty();
}

// Keeps mass_ above 0, because AddForce divides by it: -3 becomes 1e-7 and NaN becomes 1.
void Rigidbody::setMass(float m) {
  mass_ = std::isfinite(m) ? std::max(m, 1e-7f) : 1.0f;
  changed();
}

void Rigidbody::setIsKinematic(bool on) {
  if (on == isKinematic_) return;
  isKinematic_ = on;
  changed();
}

void Rigidbody::setUseGravity(bool on) {
  useGravity_ = on;
  changed();
}

void Rigidbody::setDrag(float d) {
  drag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  changed();
}

void Rigidbody::setAngularDrag(float d) {
  angularDrag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  changed();
}

void Rigidbody::setConstraints(int flags) {
  // Unknown bits are dropped: 113 & 126 gives 112.
  constraints_ = flags & static_cast<int>(RigidbodyConstraints::FreezeAll);
  changed();
}

namespace {

// One test covers all three parts, since an infinite or NaN part leaves the sum infinite or NaN.
bool finite(Vector3 v, const char* what) {
  if (std::isfinite(v.x + v.y + v.z)) return true;
  Log::error(std::string("Rigidbody: ") + what + " must be finite; kept the old value");
  return false;
}

}  // namespace

Vector3 Rigidbody::velocity() const { return velocity_; }
void Rigidbody::setVelocity(Vector3 v) {
  if (finite(v, "velocity")) velocity_ = v;
}
Vector3 Rigidbody::angularVelocity() const { return angularVelocity_; }
void Rigidbody::setAngularVelocity(Vector3 w) {
  if (finite(w, "angularVelocity")) angularVelocity_ = w;
}

Vector3 Rigidbody::position() const { return transform() ? transform()->position() : Vector3{}; }
Quaternion Rigidbody::rotation() const { return transform() ? transform()->rotation() : Quaternion::identity(); }

void Rigidbody::MovePosition(Vector3 p) {
  if (transform()) transform()->setPosition(p);
}

void Rigidbody::MoveRotation(Quaternion q) {
  if (transform()) transform()->setRotation(q);
}

// Uses the mass at the time of the call, so a later setMass does not alter what is queued. With
// mass 2, a Force of 10 adds 5 to the acceleration and an Impulse of 10 adds 5 to the velocity
// change.
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (!finite(force, "a force")) return;
  switch (mode) {
    case ForceMode::Force: pendingAccel_ += force / mass_; break;
    case ForceMode::Acceleration: pendingAccel_ += force; break;
    case ForceMode::Impulse: pendingDeltaV_ += force / mass_; break;
    case ForceMode::VelocityChange: pendingDeltaV_ += force; break;
  }
}

// The mode only chooses between the torque sum and the one-off change; mass plays no part here.
void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (!finite(torque, "a torque")) return;
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: pendingTorque_ += torque; break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: pendingDeltaW_ += torque; break;
  }
}

// Without an object or an engine the body stays out of any world.
void Rigidbody::OnEnable() {
  if (gameObject() && gameObject()->engine()) PhysicsWorld::of(*gameObject()->engine()).add(*this);
}

void Rigidbody::OnDisable() {
  if (world_) world_->remove(*this);
}

}  // namespace engine::physics
