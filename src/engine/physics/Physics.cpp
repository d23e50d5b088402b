/*
 * Forwards static physics calls to the 3D world of the current engine. Queries and getters look
 * the world up on every call and answer with nothing, false or the default gravity when there is
 * none, so asking never creates a world. The setters do create one, because a setting needs a
 * place to live. Stepping and release take an explicit engine instead and cover its 3D and 2D
 * worlds, 3D first.
 */
#include "engine/physics/Physics.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {
namespace {

PhysicsWorld* currentOrCreate() {
  Engine* e = Engine::current();
  return e ? &PhysicsWorld::of(*e) : nullptr;
}

}  // namespace

// The hit keeps only a Ref to the collider, so these answers describe the scene at the time of the
// call, not of the cast. A body enabled since then is reported.
Transform* RaycastHit::transform() const { return collider() ? collider()->transform() : nullptr; }
GameObject* RaycastHit::gameObject() const { return collider() ? collider()->gameObject() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider() ? collider()->attachedRigidbody() : nullptr; }

Transform* Collision::transform() const { return collider() ? collider()->transform() : nullptr; }
GameObject* Collision::gameObject() const { return collider() ? collider()->gameObject() : nullptr; }

// On a miss `hit` keeps its former contents, so read it only after true.
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
  auto first = RaycastFirst(ray, maxDistance, layerMask);
  if (!first) return false;
  hit = *first;
  return true;
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
  return RaycastFirst(ray, maxDistance, layerMask).has_value();
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->raycast(ray, maxDistance, layerMask, false) : std::vector<RaycastHit>{};
}

std::optional<RaycastHit> RaycastFirst(const Ray& ray, float maxDistance, int layerMask) {
  PhysicsWorld* w = PhysicsWorld::current();
  if (!w) return std::nullopt;
  auto hits = w->raycast(ray, maxDistance, layerMask, true);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int layerMask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->overlapSphere(center, radius, layerMask) : std::vector<Collider*>{};
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->overlapBox(center, halfExtents, orientation, layerMask) : std::vector<Collider*>{};
}

// Gathers the full overlap list and tests whether it is empty, so it costs as much as
// OverlapSphere.
bool Physics::CheckSphere(Vector3 center, float radius, int layerMask) {
  return !OverlapSphere(center, radius, layerMask).empty();
}

bool Physics::CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask) {
  return !OverlapBox(center, halfExtents, orientation, layerMask).empty();
}

Vector3 Physics::gravity() {
  const PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->gravity : PhysicsWorld::kDefaultGravity;
}

// Without a current engine the value is dropped, and gravity() goes on returning the default.
void Physics::setGravity(Vector3 g) {
  if (PhysicsWorld* w = currentOrCreate()) w->gravity = g;
}

bool Physics::queriesHitTriggers() {
  const PhysicsWorld* w = PhysicsWorld::current();
  return w && w->queriesHitTriggers;
}

void Physics::setQueriesHitTriggers(bool on) {
  if (PhysicsWorld* w = currentOrCreate()) w->queriesHitTriggers = on;
}

// An engine that never used physics has no worlds and steps nothing. The 3D step returns before
// the 2D one starts, so the 2D world sees transforms as the 3D step left them.
void FixedStep(Engine& engine, float dt) {
  if (PhysicsWorld* w = PhysicsWorld::find(engine)) w->step(dt);
  if (PhysicsWorld2D* w = PhysicsWorld2D::find(engine)) w->step(dt);
}

void Release(Engine& engine) {
  PhysicsWorld::release(engine);
  PhysicsWorld2D::release(engine);
}

}  // namespace engine::physics
