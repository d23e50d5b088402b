#pragma once
// Colliders: the shapes of scene objects that rays, overlap tests, triggers and rigid bodies
// meet. Each shape lives in its object's space (centre, sizes) and follows the object's world
// placement and scale; the physics world (Bullet) reads them at every fixed step and query.
// A collider counts only while it is enabled on an active object.
#include <vector>

#include "engine/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Physics.h"

namespace engine::physics {

class PhysicsWorld;
class Rigidbody;

class Collider : public Behaviour {
 public:
  ~Collider() override;

  // A trigger reports objects passing through it and stops nothing.
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool on);
  PhysicMaterial material() const { return material_; }
  void setMaterial(PhysicMaterial m);

  // The world-space box around the shape under the object's current placement and scale.
  virtual Bounds bounds() const = 0;
  // The Rigidbody of this object, or null for a static collider.
  Rigidbody* attachedRigidbody() const;
  // This shape alone, enabled or not: the first point ahead of the ray's origin within
  // maxDistance. A ray starting inside the shape does not hit it.
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

  // The shape's hit along a unit-direction world ray: distance and world normal.
  bool intersect(const Ray& ray, float& distance, Vector3& normal) const;

 protected:
  // The same under the object's local-to-world matrix, taken once per query.
  virtual bool intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const = 0;
  Collider() = default;
  Collider(const Collider& other);
  // Shape fields changed: the physics world rebuilds the shape before its next use.
  void shapeChanged();
  // Raycast for a ray whose direction is already unit length.
  bool raycastUnit(const Ray& ray, RaycastHit& hit, float maxDistance) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  bool isTrigger_ = false;
  PhysicMaterial material_;
  PhysicsWorld* world_ = nullptr;  // set while registered
};

// A box of `size` around `center`.
class BoxCollider : public Cloneable<BoxCollider, Collider> {
 public:
  Vector3 center() const { return center_; }
  void setCenter(Vector3 c);
  Vector3 size() const { return size_; }
  // Negative sizes are taken as their magnitude.
  void setSize(Vector3 s);

  Bounds bounds() const override;
  bool intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const override;

 private:
  Vector3 center_;
  Vector3 size_ = Vector3::one();
};

// A ball; its radius grows with the largest of the object's scale axes.
class SphereCollider : public Cloneable<SphereCollider, Collider> {
 public:
  Vector3 center() const { return center_; }
  void setCenter(Vector3 c);
  float radius() const { return radius_; }
  void setRadius(float r);

  // World centre and radius.
  Vector3 worldCenter() const;
  float worldRadius() const;
  Bounds bounds() const override;
  bool intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const override;

 private:
  Vector3 center_;
  float radius_ = 0.5f;
};

// A cylinder with hemispherical ends along the local X (0), Y (1) or Z (2) axis; `height`
// counts the ends and is never below twice the radius.
class CapsuleCollider : public Cloneable<CapsuleCollider, Collider> {
 public:
  Vector3 center() const { return center_; }
  void setCenter(Vector3 c);
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);
  int direction() const { return direction_; }
  // 0, 1 or 2; anything else is refused with an error line.
  void setDirection(int axis);

  // The world end points of the inner segment and the world radius.
  void worldSegment(Vector3& a, Vector3& b, float& radius) const;
  void segmentUnder(const Matrix4x4& toWorld, Vector3& a, Vector3& b, float& radius) const;
  Bounds bounds() const override;
  bool intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const override;

 private:
  Vector3 center_;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// Triangles in the object's space; a face is hit from the side its winding faces
// (clockwise seen from the front), as with rendered meshes.
class MeshCollider : public Cloneable<MeshCollider, Collider> {
 public:
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  // False (with an error line, the old mesh kept) when the index count is not a multiple of
  // three or an index is out of range.
  bool SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);

  Bounds bounds() const override;
  bool intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const override;

 private:
  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
  Vector3 localMin_, localMax_;  // around the vertices
};

// An endless flat ground through `center` facing the object's up; rays meet it from above
// only. It never moves with a rigid body.
class PlaneCollider : public Cloneable<PlaneCollider, Collider> {
 public:
  Vector3 center() const { return center_; }
  void setCenter(Vector3 c);

  Vector3 worldPoint() const;
  Vector3 worldNormal() const;
  // Endless along the plane; flat across it when the plane is axis-aligned.
  Bounds bounds() const override;
  bool intersectIn(const Ray& ray, const Matrix4x4& toWorld, float& distance, Vector3& normal) const override;

 private:
  Vector3 center_;
};

}  // namespace engine::physics
