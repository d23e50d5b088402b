#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/test/PhysicsTestSupport.h"
#include "engine/test/core_test_support.h"

namespace physicstest {
namespace {

using namespace engine::physics;
using Bodies = PhysicsTest;

// Guards against a body that does not fall at the fixed step, or falls by another rule than
// the integrator's: v += g dt, then y += v dt, which after N steps from rest gives
// y0 - g dt^2 N (N + 1) / 2, within g dt t / 2 of the exact y0 - g t^2 / 2.
TEST_F(Bodies, FallsUnderGravityByTheFormula) {
  auto* box = make<BoxCollider>("crate", {0, 100, 0});
  auto* body = box->gameObject()->AddComponent<Rigidbody>();
  for (int i = 0; i < 50; ++i) engine.step();
  const int n = static_cast<int>(std::lround(engine.time().fixedTime() / 0.02));
  ASSERT_EQ(n, 50);
  const double g = 9.81, dt = 0.02, t = n * dt;
  const double stepped = 100.0 - g * dt * dt * n * (n + 1) / 2.0;
  EXPECT_NEAR(box->transform()->position().y, stepped, 1e-3);
  EXPECT_NEAR(box->transform()->position().y, 100.0 - g * t * t / 2.0, g * dt * t / 2.0 + 1e-3);
  EXPECT_NEAR(body->velocity().y, -g * t, 1e-3);
  EXPECT_NEAR(box->transform()->position().x, 0.0, 1e-6);
}

// Guards against bodies that fall although kinematic, without gravity or frozen in Y, or that
// ignore a velocity or force given by a script.
TEST_F(Bodies, KinematicGravityFreeFrozenAndPushedBodies) {
  struct Case {
    const char* what;
    void (*setUp)(Rigidbody&);
    Vector3 after;  // position after 10 steps from the origin
  } cases[] = {
      {"kinematic", [](Rigidbody& b) { b.setIsKinematic(true); }, {0, 0, 0}},
      {"no gravity", [](Rigidbody& b) { b.setUseGravity(false); }, {0, 0, 0}},
      {"frozen in Y, even with a velocity set",
       [](Rigidbody& b) {
         b.setConstraints(static_cast<int>(RigidbodyConstraints::FreezePositionY));
         b.setVelocity({0, 5, 0});
       },
       {0, 0, 0}},
      {"velocity without gravity",
       [](Rigidbody& b) {
         b.setUseGravity(false);
         b.setVelocity({1, 0, 0});
       },
       {0.2f, 0, 0}},
      {"one impulse without gravity",
       [](Rigidbody& b) {
         b.setUseGravity(false);
         b.setMass(2);
         b.AddForce({4, 0, 0}, ForceMode::Impulse);  // 2 m/s
       },
       {0.4f, 0, 0}},
  };
  for (const auto& c : cases) {
    auto* box = make<BoxCollider>(c.what, {0, 0, 0});
    auto* body = box->gameObject()->AddComponent<Rigidbody>();
    c.setUp(*body);
    for (int i = 0; i < 10; ++i) engine.step();
    expectNear(box->transform()->position(), c.after, 1e-4f, c.what);
    engine::Object::DestroyImmediate(box->gameObject());
  }
}

// Guards against a body passing through the ground, a script's teleport being undone, or
// collision enter/stay/exit missing or pointing the wrong way.
TEST_F(Bodies, LandsOnTheGroundAndReportsTheCollision) {
  std::vector<std::string> lines;
  auto* ground = make<BoxCollider>("ground", {0, -0.5f, 0});
  ground->setSize({20, 1, 20});
  auto* groundLog = ground->gameObject()->AddComponent<ContactLog>(&lines);
  auto* crate = make<BoxCollider>("crate", {0, 2, 0});
  crate->gameObject()->AddComponent<Rigidbody>();
  auto* crateLog = crate->gameObject()->AddComponent<ContactLog>(&lines);
  for (int i = 0; i < 100; ++i) engine.step();
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ground.CollisionEnter:crate");
  EXPECT_EQ(lines[1], "crate.CollisionEnter:ground");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "crate.CollisionEnter:ground"), 1);
  EXPECT_EQ(lines.back(), "crate.CollisionStay:ground");
  ASSERT_FALSE(crateLog->collisions.empty());
  // At the landing the ground comes up at the crate at about sqrt(2 g 1.5) = 5.4 m/s.
  EXPECT_NEAR(crateLog->collisions.front().relativeVelocity.y, 5.4f, 0.3f);
  EXPECT_NEAR(groundLog->collisions.front().relativeVelocity.y, -5.4f, 0.3f);
  const Collision& hit = crateLog->collisions.back();
  ASSERT_GT(hit.contactCount(), 0);
  expectNear(hit.contacts[0].normal, {0, 1, 0}, 1e-3f, "the crate is pushed up");
  EXPECT_EQ(hit.gameObject(), ground->gameObject());
  expectNear(groundLog->collisions.back().contacts[0].normal, {0, -1, 0}, 1e-3f, "the ground is pushed down");
  // A script lifts the crate: it leaves the ground at the next step and falls again.
  lines.clear();
  crate->transform()->setPosition({0, 5, 0});
  engine.step();
  EXPECT_GT(crate->transform()->position().y, 4.9f);
  EXPECT_EQ(lines, (std::vector<std::string>{"ground.CollisionExit:crate", "crate.CollisionExit:ground"}));
}

// Guards against bounciness and friction being ignored by the contacts.
TEST_F(Bodies, MaterialsSetBounceAndFriction) {
  PhysicMaterial bouncy;
  bouncy.bounciness = 1;
  auto height = [&](PhysicMaterial m) {
    auto* ground = make<BoxCollider>("ground", {0, -0.5f, 0});
    ground->setSize({20, 1, 20});
    ground->setMaterial(m);
    auto* ball = make<SphereCollider>("ball", {0, 2, 0});
    ball->setMaterial(m);
    ball->gameObject()->AddComponent<Rigidbody>();
    float highest = 0;
    for (int i = 0; i < 60; ++i) engine.step();  // lands at about step 29
    for (int i = 0; i < 40; ++i) {
      engine.step();
      highest = std::max(highest, ball->transform()->position().y);
    }
    engine::Object::DestroyImmediate(ground->gameObject());
    engine::Object::DestroyImmediate(ball->gameObject());
    return highest;
  };
  EXPECT_GT(height(bouncy), 1.0f);
  EXPECT_LT(height(PhysicMaterial{}), 0.6f);
  auto slide = [&](float friction) {
    PhysicMaterial m;
    m.dynamicFriction = m.staticFriction = friction;
    auto* ground = make<BoxCollider>("ground", {0, -0.5f, 0});
    ground->setSize({200, 1, 200});
    ground->setMaterial(m);
    auto* crate = make<BoxCollider>("crate", {0, 0.5f, 0});
    crate->setMaterial(m);
    crate->gameObject()->AddComponent<Rigidbody>()->setVelocity({5, 0, 0});
    for (int i = 0; i < 50; ++i) engine.step();
    float x = crate->transform()->position().x;
    engine::Object::DestroyImmediate(ground->gameObject());
    engine::Object::DestroyImmediate(crate->gameObject());
    return x;
  };
  EXPECT_NEAR(slide(0.0f), 5.0f, 0.1f);  // 1 s at 5 m/s
  EXPECT_LT(slide(1.0f), 2.0f);          // 5 m/s stopped by 9.81 m/s2 within 1.3 m
}

// Guards against angular velocity and its freeze flags being ignored, or turning the other way
// than the engine's rotations (positive about Y turns +Z toward +X).
TEST_F(Bodies, SpinsByItsAngularVelocityUnlessFrozen) {
  auto spin = [&](int constraints) {
    auto* box = make<BoxCollider>("spinner", {0, 0, 0});
    auto* body = box->gameObject()->AddComponent<Rigidbody>();
    body->setUseGravity(false);
    body->setAngularDrag(0);
    body->setConstraints(constraints);
    body->setAngularVelocity({0, 3.14159265f / 2, 0});  // a quarter turn a second
    for (int i = 0; i < 10; ++i) engine.step();         // 0.2 s
    Vector3 forward = box->transform()->forward();
    engine::Object::DestroyImmediate(box->gameObject());
    return forward;
  };
  const float a = 3.14159265f * 0.1f;  // 18 degrees
  expectNear(spin(0), {std::sin(a), 0, std::cos(a)}, 1e-3f, "free");
  expectNear(spin(static_cast<int>(RigidbodyConstraints::FreezeRotationY)), {0, 0, 1}, 1e-5f, "frozen about Y");
}

// Guards against NaN placements or velocities from a script reaching Bullet, where they would
// poison every other body, or crashing a cast.
TEST_F(Bodies, NonFiniteInputIsKeptAwayFromTheWorld) {
  const float nan = std::nanf("");
  auto* lost = make<BoxCollider>("lost", {nan, 0, 0});
  lost->gameObject()->AddComponent<Rigidbody>();
  auto* fine = make<SphereCollider>("fine", {0, 10, 0});
  auto* body = fine->gameObject()->AddComponent<Rigidbody>();
  {
    coretest::QuietLog log;
    body->setVelocity({nan, 0, 0});
    body->AddForce({0, nan, 0});
    EXPECT_TRUE(log.has("Rigidbody: velocity must be finite"));
    EXPECT_TRUE(log.has("Rigidbody: a force must be finite"));
  }
  for (int i = 0; i < 10; ++i) engine.step();
  EXPECT_NEAR(fine->transform()->position().y, 10.0 - 9.81 * 0.02 * 0.02 * 55, 1e-3);
  EXPECT_EQ(fine->transform()->position().x, 0.0f);
  EXPECT_FALSE(Physics::Raycast(engine::Ray({nan, 0, 0}, {0, 0, 1})));
  auto hit = RaycastFirst(engine::Ray({0, 20, 0}, {0, -1, 0}), 100, Physics::AllLayers);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->gameObject(), fine->gameObject());
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1).empty());
}

}  // namespace
}  // namespace physicstest
