#pragma once
// One engine's 3D physics world over Bullet. Colliders and bodies register while they are
// on; any change to the set or to a shape rebuilds the Bullet side before its next use, and
// every step and overlap query first brings the Bullet poses in line with the transforms.
// Ray casts are answered exactly from the shapes themselves.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/WorldRegistry.h"

namespace engine {
class Component;
class Engine;
class GameObject;
}  // namespace engine

namespace engine::physics {

class Collider;
class Rigidbody;

class PhysicsWorld : public PerEngine<PhysicsWorld> {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;


  void add(Collider& c);
  void remove(Collider& c);
  void add(Rigidbody& b);
  void remove(Rigidbody& b);
  void markDirty() { dirty_ = true; }

  void step(float dt);

  // Hits nearest first; only the nearest when firstOnly.
  std::vector<RaycastHit> raycast(const Ray& ray, float maxDistance, int layerMask, bool firstOnly) const;
  std::vector<Collider*> overlapSphere(Vector3 center, float radius, int layerMask);
  std::vector<Collider*> overlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask);

  static constexpr Vector3 kDefaultGravity{0.0f, -9.81f, 0.0f};
  Vector3 gravity = kDefaultGravity;
  bool queriesHitTriggers = false;

  struct Bullet;  // the Bullet objects, in PhysicsWorld.cpp

 private:
  struct Pair {
    Ref<Collider> a, b;  // a has the lower instance id
    bool trigger = false;
    Vector3 relativeVelocity;            // b's velocity minus a's
    std::vector<ContactPoint> contacts;  // seen from a
  };
  using PairKey = std::pair<int, int>;

  bool queryable(const Collider& c, int layerMask) const;
  // Rebuilds if needed and moves the Bullet poses to the transforms.
  void prepare();
  void rebuild();
  void syncPoses();
  void writeBack();
  std::map<PairKey, Pair> findPairs() const;
  void deliver(const std::map<PairKey, Pair>& now);
  std::vector<Collider*> overlap(void* shape, Vector3 center, Quaternion orientation, int layerMask);

  std::vector<Ref<Collider>> colliders_;  // registered, in order
  std::vector<Ref<Rigidbody>> bodies_;
  std::map<PairKey, Pair> pairs_;  // touching at the last step
  std::unique_ptr<Bullet> bt_;
  bool dirty_ = true;
};

// Whether the object's layer is in the mask.
bool InLayerMask(const GameObject& go, int layerMask);
// Calls fn on every running component of the object, each guarded; stops when the object goes.
void CallComponents(GameObject* go, const char* what, const std::function<void(Component&)>& fn);

}  // namespace engine::physics
