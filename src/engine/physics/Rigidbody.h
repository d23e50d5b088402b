#pragma once
// A rigid body: the object moves under gravity, forces and contacts, carrying the colliders
// on its own object. A kinematic body follows its transform (scripts move it) and pushes
// dynamic bodies without being pushed. The body's pose is written back to the transform after
// each fixed step; a script that moves the transform of a dynamic body teleports it.
#include "engine/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine::physics {

class PhysicsWorld;

enum class RigidbodyConstraints : int {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};

enum class ForceMode : int { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 };

class Rigidbody : public Cloneable<Rigidbody, Component> {
 public:
  Rigidbody() = default;
  Rigidbody(const Rigidbody& other);
  ~Rigidbody() override;

  float mass() const { return mass_; }
  // Below 1e-7 is taken as 1e-7.
  void setMass(float m);
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool on);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  // Linear and angular slowing per second (0: none).
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  // A set of RigidbodyConstraints flags, in world axes.
  int constraints() const { return constraints_; }
  void setConstraints(int flags);

  // Vectors that are not finite are refused with an error line.
  Vector3 velocity() const;
  void setVelocity(Vector3 v);
  // Radians per second about each world axis.
  Vector3 angularVelocity() const;
  void setAngularVelocity(Vector3 w);

  Vector3 position() const;
  Quaternion rotation() const;
  // Places the body (and its transform) at once.
  void MovePosition(Vector3 p);
  void MoveRotation(Quaternion q);

  // Applied at the next fixed step.
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  void changed();

  float mass_ = 1.0f;
  bool isKinematic_ = false;
  bool useGravity_ = true;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  int constraints_ = 0;
  Vector3 velocity_;
  Vector3 angularVelocity_;
  // Accumulated for the next step: velocity changes, accelerations, torques, torque impulses.
  Vector3 pendingDeltaV_, pendingAccel_;
  Vector3 pendingDeltaW_, pendingTorque_;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace engine::physics
