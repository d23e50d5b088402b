#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/physics/test/PhysicsTestSupport.h"
#include "engine/test/core_test_support.h"

namespace physicstest {
namespace {

using namespace engine::physics;
using Lines = std::vector<std::string>;

// Moves its object to a target in Update, as a script does.
class Mover : public engine::Behaviour {
 public:
  bool pending = false;
  Vector3 target;
  void Update() override {
    if (!pending) return;
    transform()->setPosition(target);
    pending = false;
  }
};

struct Scene {
  Lines lines;
  SphereCollider* mover = nullptr;
  Mover* script = nullptr;
  BoxCollider* zone = nullptr;
};

class Triggers : public PhysicsTest {
 protected:
  // A trigger zone at the origin and a kinematic ball waiting outside it.
  void build(Scene& s) {
    s.zone = make<BoxCollider>("zone", {0, 0, 0});
    s.zone->setSize({2, 2, 2});
    s.zone->setIsTrigger(true);
    s.zone->gameObject()->AddComponent<ContactLog>(&s.lines);
    s.mover = make<SphereCollider>("ball", {-5, 0, 0});
    s.mover->gameObject()->AddComponent<Rigidbody>()->setIsKinematic(true);
    s.mover->gameObject()->AddComponent<ContactLog>(&s.lines);
    s.script = s.mover->gameObject()->AddComponent<Mover>();
  }
};

// Guards against trigger enter/stay/exit being missed or repeated across a scripted move, a
// deactivation and a destroy; a destroyed object must hear nothing once it is gone, and the
// other side must still get its exit.
TEST_F(Triggers, EnterStayExitAcrossMovesDeactivationAndDestroy) {
  Scene s;
  build(s);
  auto moveTo = [&](Vector3 p) {
    s.script->target = p;
    s.script->pending = true;
  };
  auto frame = [&] {
    s.lines.clear();
    engine.step();
    return s.lines;
  };
  EXPECT_EQ(frame(), Lines{});  // outside: nothing; the move below happens in this frame's Update
  moveTo({0, 0, 0});
  EXPECT_EQ(frame(), Lines{});  // the Update after this frame's fixed step moves it
  EXPECT_EQ(frame(), (Lines{"zone.TriggerEnter:ball", "ball.TriggerEnter:zone"}));
  EXPECT_EQ(frame(), (Lines{"zone.TriggerStay:ball", "ball.TriggerStay:zone"}));
  moveTo({5, 0, 0});
  EXPECT_EQ(frame(), (Lines{"zone.TriggerStay:ball", "ball.TriggerStay:zone"}));
  EXPECT_EQ(frame(), (Lines{"zone.TriggerExit:ball", "ball.TriggerExit:zone"}));
  EXPECT_EQ(frame(), Lines{});
  // Back in, then switched off inside: only the zone hears the exit.
  s.mover->transform()->setPosition({0.5f, 0, 0});
  EXPECT_EQ(frame(), (Lines{"zone.TriggerEnter:ball", "ball.TriggerEnter:zone"}));
  s.mover->gameObject()->SetActive(false);
  EXPECT_EQ(frame(), (Lines{"zone.TriggerExit:ball"}));
  EXPECT_EQ(frame(), Lines{});
  s.mover->gameObject()->SetActive(true);
  EXPECT_EQ(frame(), (Lines{"zone.TriggerEnter:ball", "ball.TriggerEnter:zone"}));
  // Destroyed inside: it hears nothing more; the zone gets its exit with the collider gone.
  engine::Object::Destroy(s.mover->gameObject());
  EXPECT_EQ(frame(), (Lines{"zone.TriggerStay:ball"}));  // gone at the end of this frame
  EXPECT_EQ(frame(), (Lines{"zone.TriggerExit:null"}));
  EXPECT_EQ(frame(), Lines{});
}

// Guards against a disabled collider still reporting, a destroyed trigger crashing its
// visitor, and events between colliders of which neither has a body.
TEST_F(Triggers, DisabledDestroyedAndBodilessColliders) {
  Scene s;
  build(s);
  auto frame = [&] {
    s.lines.clear();
    engine.step();
    return s.lines;
  };
  s.mover->transform()->setPosition({0, 0, 0});
  EXPECT_EQ(frame(), (Lines{"zone.TriggerEnter:ball", "ball.TriggerEnter:zone"}));
  s.zone->setEnabled(false);
  EXPECT_EQ(frame(), (Lines{"zone.TriggerExit:ball", "ball.TriggerExit:zone"}));
  s.zone->setEnabled(true);
  EXPECT_EQ(frame(), (Lines{"zone.TriggerEnter:ball", "ball.TriggerEnter:zone"}));
  engine::Object::DestroyImmediate(s.zone->gameObject());
  EXPECT_EQ(frame(), (Lines{"ball.TriggerExit:null"}));
  // Two colliders without a body report nothing.
  auto* still = make<BoxCollider>("still", {10, 0, 0});
  still->setIsTrigger(true);
  still->gameObject()->AddComponent<ContactLog>(&s.lines);
  auto* stone = make<SphereCollider>("stone", {10, 0, 0});
  stone->gameObject()->AddComponent<ContactLog>(&s.lines);
  EXPECT_EQ(frame(), Lines{});
  EXPECT_EQ(frame(), Lines{});
}

// Guards against a collider on a child of a moving body being taken for a still one (and so
// reporting nothing), its body's object not hearing of it, or a body's own trigger reporting
// its own colliders.
TEST_F(Triggers, ChildCollidersMoveWithTheirParentsBody) {
  Lines lines;
  auto* zone = make<BoxCollider>("zone", {0, 0, 0});
  zone->setIsTrigger(true);
  zone->gameObject()->AddComponent<ContactLog>(&lines);
  auto* cart = make<BoxCollider>("cart", {-5, 0, 0});
  cart->gameObject()->AddComponent<Rigidbody>()->setIsKinematic(true);
  cart->gameObject()->AddComponent<ContactLog>(&lines);
  auto* sensor = cart->gameObject()->AddComponent<SphereCollider>();
  sensor->setIsTrigger(true);  // overlaps the cart's own box: never reported
  GameObject* wheel = GameObject::Create("wheel");
  wheel->transform()->SetParent(cart->transform(), false);
  wheel->transform()->setLocalPosition({0, 0, 3});
  wheel->AddComponent<SphereCollider>();
  wheel->AddComponent<ContactLog>(&lines);
  engine.step();
  EXPECT_EQ(lines, Lines{});
  cart->transform()->setPosition({0, 0, -3});  // the wheel comes to the origin, the cart's box does not
  engine.step();
  // The body's object hears of its child's contacts too.
  EXPECT_EQ(lines, (Lines{"zone.TriggerEnter:wheel", "wheel.TriggerEnter:zone", "cart.TriggerEnter:zone"}));
}

// Guards against the contacts of a body with several colliders naming the wrong one of them.
TEST_F(Triggers, ABodyWithTwoCollidersNamesTheOneThatTouches) {
  class Seen : public engine::Behaviour {
   public:
    std::vector<Collider*> entered;
    void OnTriggerEnter(Collider* other) override { entered.push_back(other); }
  };
  auto* zone = make<BoxCollider>("zone", {0, 0, 5});
  zone->setIsTrigger(true);
  auto* seen = zone->gameObject()->AddComponent<Seen>();
  auto* hull = make<BoxCollider>("ship", {0, 0, 0});
  auto* nose = hull->gameObject()->AddComponent<SphereCollider>();
  nose->setCenter({0, 0, 2});
  auto* body = hull->gameObject()->AddComponent<Rigidbody>();
  body->setUseGravity(false);
  hull->transform()->setPosition({0, 0, 2.2f});  // the nose reaches z 4.7, the hull 2.7
  engine.step();
  ASSERT_EQ(seen->entered.size(), 1u);
  EXPECT_EQ(seen->entered[0], nose);
  hull->transform()->setPosition({0, 0, 4.5f});  // both inside now: the hull enters too
  engine.step();
  ASSERT_EQ(seen->entered.size(), 2u);
  EXPECT_EQ(seen->entered[1], hull);
}

// Guards against a trigger callback that destroys the other object leaving freed memory in
// the contact list, or one that raises stopping the frame.
TEST_F(Triggers, CallbacksThatDestroyOrThrowAreContained) {
  class Destroyer : public engine::Behaviour {
   public:
    void OnTriggerEnter(Collider* other) override {
      if (other) engine::Object::DestroyImmediate(other->gameObject());
    }
  };
  class Thrower : public engine::Behaviour {
   public:
    void OnTriggerEnter(Collider*) override { throw std::runtime_error("boom"); }
  };
  Scene s;
  build(s);
  s.zone->gameObject()->AddComponent<Thrower>();
  s.zone->gameObject()->AddComponent<Destroyer>();
  s.mover->transform()->setPosition({0, 0, 0});
  s.lines.clear();
  {
    coretest::QuietLog log;
    engine.step();
    EXPECT_TRUE(log.has("OnTriggerEnter failed: boom"));
  }
  EXPECT_EQ(s.lines, (Lines{"zone.TriggerEnter:ball"}));  // the ball was gone before its turn
  s.lines.clear();
  engine.step();
  EXPECT_EQ(s.lines, (Lines{"zone.TriggerExit:null"}));
}

}  // namespace
}  // namespace physicstest
