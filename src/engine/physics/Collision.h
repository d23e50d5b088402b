#pragma once
// What a component learns of a contact with another collider.
#include <vector>

#include "engine/Ref.h"
#include "engine/math/Vector3.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace engine::physics {

class Collider;
class Rigidbody;

struct ContactPoint {
  Vector3 point;
  // Points from the other collider toward this one.
  Vector3 normal;
  float separation = 0.0f;  // negative while the shapes overlap
};

// Seen from one of the two objects: `collider` is the other one (null once destroyed).
struct Collision {
  Ref<Collider> otherCollider;
  Ref<Rigidbody> otherRigidbody;
  Vector3 relativeVelocity;  // the other's velocity minus this one's
  std::vector<ContactPoint> contacts;

  Collider* collider() const { return otherCollider.get(); }
  Rigidbody* rigidbody() const { return otherRigidbody.get(); }
  Transform* transform() const;
  GameObject* gameObject() const;
  int contactCount() const { return static_cast<int>(contacts.size()); }
};

}  // namespace engine::physics
