/*
 * Gives tests a fixture that owns an engine and builds objects, and a component that writes down
 * the contact callbacks it gets. A test places objects with make, adds a ContactLog where it wants
 * to listen, steps the engine and compares the collected lines.
 */
#pragma once
// Shared helpers for the physics tests: an engine with one fixed step per frame, and objects
// carrying one component each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace physicstest {

using engine::GameObject;
using engine::Vector3;

inline void expectNear(Vector3 actual, Vector3 expected, float tol, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tol) << what;
  EXPECT_NEAR(actual.y, expected.y, tol) << what;
  EXPECT_NEAR(actual.z, expected.z, tol) << what;
}

class PhysicsTest : public ::testing::Test {
 protected:
  // Frames of 0.02 s: exactly one fixed step each.
  PhysicsTest() { engine.setHeadlessStep(0.02); }

  // Position and layer are set before the component is added, so they are in place when it starts.
  template <class C>
  C* make(const std::string& name, Vector3 position, int layer = 0) {
    GameObject* g = GameObject::Create(name);
    g->transform()->setPosition(position);
    g->setLayer(layer);
    return g->AddComponent<C>();
  }

  engine::Engine engine;
};

// Counts the contact callbacks its object receives, as "Enter:other" lines.
class ContactLog : public engine::Behaviour {
 public:
  // The log keeps only the pointer, so the vector must outlive it. Several logs can share one
  // vector, which then shows the order of callbacks across objects.
  explicit ContactLog(std::vector<std::string>* out) : lines(out) {}
  std::vector<std::string>* lines;
  std::vector<engine::physics::Collision> collisions;

  void OnTriggerEnter(engine::physics::Collider* other) override { add("TriggerEnter", other); }
  void OnTriggerStay(engine::physics::Collider* other) override { add("TriggerStay", other); }
  void OnTriggerExit(engine::physics::Collider* other) override { add("TriggerExit", other); }
  void OnCollisionEnter(const engine::physics::Collision& c) override { record("CollisionEnter", c); }
  void OnCollisionStay(const engine::physics::Collision& c) override { record("CollisionStay", c); }
  void OnCollisionExit(const engine::physics::Collision& c) override { record("CollisionExit", c); }

 private:
  void add(const char* what, engine::physics::Collider* other) {
    // A null collider is written as such, so a callback without one can still be logged.
    lines->push_back(name() + "." + what + ":" + (other ? other->name() : std::string("null")));
  }
  // Also keeps a copy of the collision, for tests that look at its details later.
  void record(const char* what, const engine::physics::Collision& c) {
    collisions.push_back(c);
    add(what, c.collider());
  }
};

}  // namespace physicstest
