/*
 * Checks 2D casts, falling bodies and contact callbacks against values worked out by hand. Scenes
 * are built with the shared fixture and moved on by engine.step(), 0.02 s at a time, while casts
 * are also made between steps to see that they follow the transforms at once.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/test/PhysicsTestSupport.h"

namespace physicstest {
namespace {

using engine::Vector2;
using namespace engine::physics;
using Physics2DTest = PhysicsTest;

// Guards against 2D casts meeting shapes at the wrong point or normal, ignoring placement,
// scale, layer masks, distance and triggers, or hitting what lies behind the origin.
TEST_F(Physics2DTest, RaycastMeetsBoxesAndCirclesWhereHandComputed) {
  auto* box = make<BoxCollider2D>("box", {0, 5, 0});
  box->setSize({2, 2});
  // Layer 8 lets the table below tell a mask that leaves the circle out from one that holds only
  // its layer.
  auto* circle = make<CircleCollider2D>("circle", {5, 0, 0}, 8);
  circle->setRadius(1);
  auto* scaled = make<BoxCollider2D>("scaled", {-5, 0, 0});
  scaled->transform()->setLocalScale({4, 1, 1});  // spans x -7..-3
  auto* trigger = make<CircleCollider2D>("trigger", {0, -5, 0});
  trigger->setIsTrigger(true);
  // The box's lower face is at y 5 - 1 = 4 and the circle's near point at x 5 - 1 = 4, so a reach
  // of 3.5 misses the box. The direction (0, 10) must still give 4: distance is in world units,
  // not multiples of the vector.
  struct Case {
    const char* what;
    Vector2 origin, direction;
    float distance;
    int mask;
    const char* name;  // nullptr: no hit
    Vector2 point, normal;
    float hitDistance;
  } cases[] = {
      {"box from below", {0, 0}, {0, 1}, 100, -1, "box", {0, 4}, {0, -1}, 4},
      {"circle from the left", {0, 0}, {1, 0}, 100, -1, "circle", {4, 0}, {-1, 0}, 4},
      {"scaled box", {0, 0}, {-1, 0}, 100, -1, "scaled", {-3, 0}, {1, 0}, 3},
      {"box out of reach", {0, 0}, {0, 1}, 3.5f, -1, nullptr, {}, {}, 0},
      {"circle masked out", {0, 0}, {1, 0}, 100, 1 << 0, nullptr, {}, {}, 0},
      {"circle on its layer", {0, 0}, {1, 0}, 100, 1 << 8, "circle", {4, 0}, {-1, 0}, 4},
      {"behind the origin", {0, 10}, {0, 1}, 100, -1, nullptr, {}, {}, 0},
      {"triggers are not hit", {0, 0}, {0, -1}, 100, -1, nullptr, {}, {}, 0},
      {"an unnormalised direction", {0, 0}, {0, 10}, 100, -1, "box", {0, 4}, {0, -1}, 4},
      {"no direction", {0, 0}, {0, 0}, 100, -1, nullptr, {}, {}, 0},
  };
  for (const auto& c : cases) {
    RaycastHit2D hit = Physics2D::Raycast(c.origin, c.direction, c.distance, c.mask);
    // A wrong hit or miss ends the test here, before the collider of an empty hit is used.
    ASSERT_EQ(static_cast<bool>(hit), c.name != nullptr) << c.what;
    if (!c.name) continue;
    EXPECT_EQ(hit.collider()->name(), c.name) << c.what;
    EXPECT_NEAR(hit.point.x, c.point.x, 1e-4f) << c.what;
    EXPECT_NEAR(hit.point.y, c.point.y, 1e-4f) << c.what;
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f) << c.what;
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f) << c.what;
    EXPECT_NEAR(hit.distance, c.hitDistance, 1e-4f) << c.what;
    EXPECT_EQ(hit.transform(), hit.collider()->transform()) << c.what;
  }
  // A script moves the box: the next cast finds it there.
  box->transform()->setPosition({0, 8, 0});
  // The lower face is now at 8 - 1 = 7.
  EXPECT_NEAR(Physics2D::Raycast({0, 0}, {0, 1}).distance, 7.0f, 1e-4f);
  // From x -10 the scaled box is met at x -7, after 3 units, and the circle at x 4, after 14,
  // which settles the order.
  auto all = Physics2D::RaycastAll({-10, 0}, {1, 0});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider()->name(), "scaled");
  EXPECT_EQ(all[1].collider()->name(), "circle");
  box->gameObject()->SetActive(false);
  EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 1}));
}

// Guards against a 2D body not falling by the integrator's rule (v += g dt, then y += v dt),
// or a kinematic one falling.
TEST_F(Physics2DTest, BodiesFallUnderGravityUnlessKinematic) {
  auto* falling = make<BoxCollider2D>("falling", {0, 100, 0});
  falling->gameObject()->AddComponent<Rigidbody2D>();
  auto* kinematic = make<CircleCollider2D>("kinematic", {10, 100, 0});
  kinematic->gameObject()->AddComponent<Rigidbody2D>()->setIsKinematic(true);
  auto* floating = make<CircleCollider2D>("floating", {20, 100, 0});
  floating->gameObject()->AddComponent<Rigidbody2D>()->setGravityScale(0);
  for (int i = 0; i < 25; ++i) engine.step();
  const int n = 25;
  const double g = 9.81, dt = 0.02;
  // Step k moves the body by k * g * dt * dt, and the steps sum to n(n + 1) / 2: 9.81 * 0.0004 *
  // 325 = 1.275 down. The continuous g * t * t / 2 gives 1.226, far enough off to fail the
  // tolerance.
  EXPECT_NEAR(falling->transform()->position().y, 100.0 - g * dt * dt * n * (n + 1) / 2.0, 1e-3);
  EXPECT_NEAR(falling->GetComponent<Rigidbody2D>()->velocity().y, -g * dt * n, 1e-3);
  EXPECT_NEAR(kinematic->transform()->position().y, 100.0f, 1e-5f);
  EXPECT_NEAR(floating->transform()->position().y, 100.0f, 1e-5f);
  // It lands on a static box and stays on it.
  auto* ground = make<BoxCollider2D>("ground", {0, 0, 0});
  ground->setSize({50, 1});
  // The rest of the fall takes about 4 s and 300 steps are 6 s, which leaves time to settle. The
  // ground's top is at 0.5 and the box's half height is 0.5, so its centre rests at 1.
  for (int i = 0; i < 300; ++i) engine.step();
  EXPECT_NEAR(falling->transform()->position().y, 1.0f, 0.05f);
}

class ContactLog2D : public engine::Behaviour {
 public:
  explicit ContactLog2D(std::vector<std::string>* out) : lines(out) {}
  std::vector<std::string>* lines;
  std::vector<Collision2D> collisions;
  void OnTriggerEnter2D(Collider2D* o) override { add("TriggerEnter2D", o); }
  // Stay is left out, as it would repeat while contact lasts and swamp the lines compared below.
  void OnTriggerStay2D(Collider2D*) override {}
  void OnTriggerExit2D(Collider2D* o) override { add("TriggerExit2D", o); }
  void OnCollisionEnter2D(const Collision2D& c) override {
    collisions.push_back(c);
    add("CollisionEnter2D", c.collider());
  }
  void OnCollisionExit2D(const Collision2D& c) override { add("CollisionExit2D", c.collider()); }

 private:
  void add(const char* what, Collider2D* o) { lines->push_back(name() + "." + what + ":" + (o ? o->name() : "null")); }
};

// Guards against 2D triggers and collisions not reaching the components of both objects,
// reporting more than once, or giving the normal the wrong way round.
TEST_F(Physics2DTest, TriggersAndCollisionsReachBothObjects) {
  std::vector<std::string> lines;
  auto* gate = make<BoxCollider2D>("gate", {0, 0, 0});
  gate->setIsTrigger(true);
  gate->gameObject()->AddComponent<ContactLog2D>(&lines);
  auto* ball = make<CircleCollider2D>("ball", {-3, 0, 0});
  ball->setRadius(0.25f);
  auto* body = ball->gameObject()->AddComponent<Rigidbody2D>();
  body->setGravityScale(0);
  body->setVelocity({5, 0});  // through the gate from x = -0.75 to 0.75: 0.3 s
  ball->gameObject()->AddComponent<ContactLog2D>(&lines);
  // At 0.1 per step the ball enters after about 23 steps and leaves after about 38, so 60 steps
  // cover both.
  for (int i = 0; i < 60; ++i) engine.step();
  EXPECT_EQ(lines, (std::vector<std::string>{"gate.TriggerEnter2D:ball", "ball.TriggerEnter2D:gate",
                                             "gate.TriggerExit2D:ball", "ball.TriggerExit2D:gate"}));
  lines.clear();
  // The ground's top is at -4.5 and the crate's underside at -3.5: a gap of 1, closed in about
  // 0.45 s of the 1.2 s stepped.
  auto* ground = make<BoxCollider2D>("ground", {0, -5, 0});
  ground->setSize({20, 1});
  ground->gameObject()->AddComponent<ContactLog2D>(&lines);
  auto* crate = make<BoxCollider2D>("crate", {5, -3, 0});
  crate->gameObject()->AddComponent<Rigidbody2D>();
  auto* crateLog = crate->gameObject()->AddComponent<ContactLog2D>(&lines);
  for (int i = 0; i < 60; ++i) engine.step();
  EXPECT_EQ(lines, (std::vector<std::string>{"ground.CollisionEnter2D:crate", "crate.CollisionEnter2D:ground"}));
  ASSERT_EQ(crateLog->collisions.size(), 1u);
  // Seen from the crate, the normal points up from the ground, and the relative velocity is the
  // ground's minus the crate's: 0 - (-4.4), close to sqrt(2 * 9.81 * 1) = 4.43.
  EXPECT_NEAR(crateLog->collisions[0].normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(crateLog->collisions[0].relativeVelocity.y, 4.4f, 0.3f);  // fell 1 m
  engine::Object::DestroyImmediate(crate->gameObject());
  // Clearing after the destruction makes sure the exit comes from the next step. By then the crate
  // is gone, so the ground is handed null and the crate's own log adds nothing.
  lines.clear();
  engine.step();
  EXPECT_EQ(lines, (std::vector<std::string>{"ground.CollisionExit2D:null"}));
}

}  // namespace
}  // namespace physicstest
