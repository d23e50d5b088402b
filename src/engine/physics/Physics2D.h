#pragma once
// 2D physics over Box2D in the X-Y plane: box and circle colliders, rigid bodies, ray casts
// and 2D trigger and collision events, one world per engine stepped at the fixed step like the
// 3D one. Shapes follow their object's position, rotation about Z and scale in X and Y.
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Physics.h"
#include "engine/physics/WorldRegistry.h"

namespace engine {
class Engine;
}  // namespace engine

namespace engine::physics {

class PhysicsWorld2D;
class Rigidbody2D;

class Collider2D : public Behaviour {
 public:
  ~Collider2D() override;

  Vector2 offset() const { return offset_; }
  void setOffset(Vector2 o);
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool on);
  PhysicMaterial material() const { return material_; }
  void setMaterial(PhysicMaterial m);
  // The Rigidbody2D of this object, or null.
  Rigidbody2D* attachedRigidbody() const;
  virtual Bounds bounds() const = 0;

 protected:
  Collider2D() = default;
  Collider2D(const Collider2D& other);
  void changed();
  void OnEnable() override;
  void OnDisable() override;
  // The object's scale in X and Y, as magnitudes.
  Vector2 scale2D() const;

 private:
  friend class PhysicsWorld2D;
  Vector2 offset_;
  bool isTrigger_ = false;
  PhysicMaterial material_;
  PhysicsWorld2D* world_ = nullptr;
};

class BoxCollider2D : public Cloneable<BoxCollider2D, Collider2D> {
 public:
  Vector2 size() const { return size_; }
  void setSize(Vector2 s);
  Bounds bounds() const override;

 private:
  Vector2 size_ = Vector2::one();
};

class CircleCollider2D : public Cloneable<CircleCollider2D, Collider2D> {
 public:
  float radius() const { return radius_; }
  void setRadius(float r);
  // Grows with the larger of the X and Y scales.
  float worldRadius() const;
  Bounds bounds() const override;

 private:
  float radius_ = 0.5f;
};

enum class RigidbodyType2D : int { Dynamic = 0, Kinematic = 1, Static = 2 };

class Rigidbody2D : public Cloneable<Rigidbody2D, Component> {
 public:
  Rigidbody2D() = default;
  Rigidbody2D(const Rigidbody2D& other);
  ~Rigidbody2D() override;

  RigidbodyType2D bodyType() const { return bodyType_; }
  void setBodyType(RigidbodyType2D t);
  bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
  void setIsKinematic(bool on) { setBodyType(on ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }
  float mass() const { return mass_; }
  void setMass(float m);
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float g);
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool freezeRotation() const { return freezeRotation_; }
  void setFreezeRotation(bool on);

  Vector2 velocity() const { return velocity_; }
  // Values that are not finite are ignored.
  void setVelocity(Vector2 v);
  // Degrees per second, counter-clockwise.
  float angularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(float w);
  Vector2 position() const;
  // Applied at the next fixed step.
  void AddForce(Vector2 force);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld2D;
  void changed();

  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float mass_ = 1.0f;
  float gravityScale_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool freezeRotation_ = false;
  Vector2 velocity_;
  float angularVelocity_ = 0.0f;
  Vector2 pendingForce_;
  PhysicsWorld2D* world_ = nullptr;
};

struct RaycastHit2D {
  Vector2 point;
  Vector2 normal;
  float distance = 0.0f;
  float fraction = 0.0f;  // of the cast's length
  Ref<Collider2D> hitCollider;

  // Null when the cast hit nothing (or the collider is gone).
  Collider2D* collider() const { return hitCollider.get(); }
  Transform* transform() const;
  Rigidbody2D* rigidbody() const;
  explicit operator bool() const { return collider() != nullptr; }
};

// Seen from one of the two objects: `collider` is the other one (null once destroyed).
struct Collision2D {
  Ref<Collider2D> otherCollider;
  Ref<Rigidbody2D> otherRigidbody;
  Vector2 relativeVelocity;  // the other's velocity minus this one's
  std::vector<Vector2> points;
  Vector2 normal;  // from the other collider toward this one

  Collider2D* collider() const { return otherCollider.get(); }
  Rigidbody2D* rigidbody() const { return otherRigidbody.get(); }
  int contactCount() const { return static_cast<int>(points.size()); }
};

class Physics2D {
 public:
  // The nearest hit; an empty hit (no collider) when nothing is hit.
  static RaycastHit2D Raycast(Vector2 origin, Vector2 direction,
                              float distance = std::numeric_limits<float>::infinity(),
                              int layerMask = Physics::DefaultRaycastLayers);
  // Every hit, nearest first.
  static std::vector<RaycastHit2D> RaycastAll(Vector2 origin, Vector2 direction,
                                              float distance = std::numeric_limits<float>::infinity(),
                                              int layerMask = Physics::DefaultRaycastLayers);
  static Vector2 gravity();
  static void setGravity(Vector2 g);
  static bool queriesHitTriggers();
  static void setQueriesHitTriggers(bool on);
};

// One engine's Box2D world. The Box2D side is rebuilt whenever the set of colliders or bodies
// or one of their shapes changes, and moved to the transforms before each step and query.
class PhysicsWorld2D : public PerEngine<PhysicsWorld2D> {
 public:
  PhysicsWorld2D();
  ~PhysicsWorld2D();
  PhysicsWorld2D(const PhysicsWorld2D&) = delete;
  PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;


  void add(Collider2D& c);
  void remove(Collider2D& c);
  void add(Rigidbody2D& b);
  void remove(Rigidbody2D& b);
  void markDirty() { dirty_ = true; }

  void step(float dt);
  std::vector<RaycastHit2D> raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, bool firstOnly);

  static constexpr Vector2 kDefaultGravity{0.0f, -9.81f};
  Vector2 gravity = kDefaultGravity;
  bool queriesHitTriggers = false;

  struct Box2D;  // in Physics2D.cpp

 private:
  struct Pair {
    Ref<Collider2D> a, b;  // a has the lower instance id
    bool trigger = false;
    Vector2 relativeVelocity;  // b's minus a's
    std::vector<Vector2> points;
    Vector2 normal;  // from b toward a
  };
  using PairKey = std::pair<int, int>;

  void prepare();
  void rebuild();
  std::map<PairKey, Pair> findPairs() const;
  void deliver(const std::map<PairKey, Pair>& now);

  std::map<PairKey, Pair> pairs_;
  std::vector<Ref<Collider2D>> colliders_;
  std::vector<Ref<Rigidbody2D>> bodies_;
  std::unique_ptr<Box2D> b2_;
  bool dirty_ = true;
};

}  // namespace engine::physics
