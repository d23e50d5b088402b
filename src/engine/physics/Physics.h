#pragma once
// 3D physics queries and settings of the current engine's physics world: ray casts against
// colliders, overlap tests, gravity. The world steps at each fixed step of its engine (frame
// step 4), before the fixed updates, and then delivers trigger and collision enter, stay and
// exit to the components of both objects (and of the object of the body each one moves with).
//
// Queries see enabled colliders on active objects whose layer is in the mask; triggers only
// while queriesHitTriggers is on (off by default). A ray starting inside a shape does not
// hit that shape, and nothing behind the ray's origin is hit.
#include <limits>
#include <optional>
#include <vector>

#include "engine/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace engine {
class Engine;
class GameObject;
class Transform;
}  // namespace engine

namespace engine::physics {

class Collider;
class Rigidbody;

// Surface response; two touching surfaces use the average of their values.
struct PhysicMaterial {
  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0.0f;  // 0 no bounce .. 1 full bounce
};

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
  Ref<Collider> hitCollider;

  // Null once the collider is destroyed.
  Collider* collider() const { return hitCollider.get(); }
  Transform* transform() const;
  GameObject* gameObject() const;
  Rigidbody* rigidbody() const;
};

class Physics {
 public:
  static constexpr int IgnoreRaycastLayer = 1 << 2;
  static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
  static constexpr int AllLayers = ~0;

  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                      int layerMask = DefaultRaycastLayers);
  static bool Raycast(const Ray& ray, float maxDistance = kInfinity, int layerMask = DefaultRaycastLayers);
  // Every hit, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            int layerMask = DefaultRaycastLayers);

  // Colliders overlapping a ball or an oriented box (half sizes), in scene order.
  static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = AllLayers);
  static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                           Quaternion orientation = Quaternion::identity(), int layerMask = AllLayers);
  static bool CheckSphere(Vector3 center, float radius, int layerMask = AllLayers);
  static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = Quaternion::identity(),
                       int layerMask = AllLayers);

  // The current engine's world settings (a default before a world exists).
  static Vector3 gravity();
  static void setGravity(Vector3 g);
  static bool queriesHitTriggers();
  static void setQueriesHitTriggers(bool on);

 private:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
};

// The nearest hit in the current engine's world, for callers that map a pointer to a scene
// object (the UI stage's scene hit test, taps on scene objects).
std::optional<RaycastHit> RaycastFirst(const Ray& ray, float maxDistance, int layerMask);

// Steps the engine's 3D and 2D worlds by one fixed step and delivers their contact events.
void FixedStep(Engine& engine, float dt);
// Drops the engine's worlds; the engine calls this once its objects are gone.
void Release(Engine& engine);
// Lets scene and template descriptions name the collider and body types with their fields.
void RegisterComponentTypes();

}  // namespace engine::physics
