#pragma once
// Placement in the hierarchy: parent, ordered children, local and world position,
// rotation and scale.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class Space { World = 0, Self = 1 };

class Transform : public Component {
 public:
  ~Transform() override;

  Transform* parent() const { return parent_; }
  // Null makes the object a root of its scene. With worldPositionStays the world placement
  // is kept, otherwise the local values are. Parenting to itself or a descendant is refused.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  // Null when out of range.
  Transform* GetChild(int index) const;
  // A child by name, or a path of names ("a/b/c") below this one; inactive children count.
  Transform* Find(std::string_view path) const;
  // True for itself too.
  bool IsChildOf(const Transform* parent) const;
  void DetachChildren();
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  Vector3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vector3 p);
  Quaternion localRotation() const { return localRotation_; }
  void setLocalRotation(Quaternion q);
  Vector3 localScale() const { return localScale_; }
  void setLocalScale(Vector3 s);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vector3 e) { setLocalRotation(Quaternion::Euler(e)); }

  Vector3 position() const;
  void setPosition(Vector3 p);
  Quaternion rotation() const;
  void setRotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
  // The world scale as far as a rotation and a scale can express it.
  Vector3 lossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void setForward(Vector3 v) { setRotation(Quaternion::LookRotation(v)); }
  void setRight(Vector3 v) { setRotation(Quaternion::FromToRotation(Vector3::right(), v)); }
  void setUp(Vector3 v) { setRotation(Quaternion::FromToRotation(Vector3::up(), v)); }

  void Translate(Vector3 translation, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
  void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo = Space::Self) {
    Rotate(Vector3{xAngle, yAngle, zAngle}, relativeTo);
  }
  void Rotate(Vector3 axis, float angle, Space relativeTo);
  // Around a world axis through a world point.
  void RotateAround(Vector3 point, Vector3 axis, float angle);
  // Nothing happens when the target is where this object is.
  void LookAt(const Transform& target, Vector3 worldUp = Vector3::up());
  void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());

  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  // Rotation only.
  Vector3 TransformDirection(Vector3 d) const;
  Vector3 InverseTransformDirection(Vector3 d) const;
  // Rotation and scale.
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;
  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;

  // Set by any change to this transform or an ancestor; cleared by the user.
  bool hasChanged() const { return hasChanged_; }
  void setHasChanged(bool changed) { hasChanged_ = changed; }

 private:
  friend class GameObject;
  Transform() = default;
  void markChanged();
  void copyLocalFrom(const Transform& other);

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  Transform* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;  // owned, in sibling order
  bool hasChanged_ = true;
};

}  // namespace engine
