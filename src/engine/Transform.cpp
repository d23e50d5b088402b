/*
 * Keeps objects in a parent-child tree and works out where each one is. Only local position,
 * rotation and scale are stored; world values are rebuilt on each call by walking up the parent
 * chain. World setters convert their input into the parent's space and go through the local
 * setters, which flag the whole subtree as changed. An object is owned by its parent's child list
 * or its scene's root list, and reparenting moves that ownership while the parent pointer stays a
 * plain, non-owning link.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {
namespace {

// A parent scale of zero cannot be divided out, so that axis gets 0 instead of infinity or NaN.
float safeDivide(float a, float b) { return std::fabs(b) > 1e-12f ? a / b : 0.0f; }

}  // namespace

Transform::~Transform() = default;

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)]->transform();
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty segments are skipped, so "a//b" finds what "a/b" does, and an empty path yields this
    // transform.
    if (segment.empty()) continue;
    const Transform* next = nullptr;
    for (auto& child : t->children_) {
      // The first living match in sibling order is taken for good; later segments do not go back
      // to try another child of the same name.
      if (child->isAlive() && child->name() == segment) {
        next = child->transform();
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* parent) const {
  if (!parent) return false;
  for (const Transform* t = this; t; t = t->parent_)
    if (t == parent) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  GameObject* self = gameObject();
  if (!self || !isAlive() || self->destroying_) return;
  if (parent == parent_) return;
  if (parent && (!parent->isAlive() || parent->gameObject()->destroying_)) {
    Log::error("Transform.SetParent: the new parent of '" + self->name() + "' is destroyed");
    return;
  }
  // A cycle would make every walk along parent_ endless.
  if (parent && parent->IsChildOf(this)) {
    Log::error("Transform.SetParent: '" + self->name() + "' cannot become a child of itself or of its descendant");
    return;
  }
  // World values depend on parent_, so they must be read before it is switched below.
  Vector3 worldPosition = position();
  Quaternion worldRotation = rotation();
  Vector3 worldScale = lossyScale();

  std::unique_ptr<GameObject> owned = self->detachFromOwner();
  if (!owned) return;
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(owned));
    self->setSceneRecursive(parent->gameObject()->scene_);
  } else {
    self->scene_->roots_.push_back(std::move(owned));
  }
  if (worldPositionStays) {
    localPosition_ = parent ? parent->InverseTransformPoint(worldPosition) : worldPosition;
    localRotation_ =
        parent ? Quaternion::Normalize(Quaternion::Inverse(parent->rotation()) * worldRotation) : worldRotation;
    // Divides out the new parent's scale per axis: world scale 2 under a parent scale of 4 becomes
    // local 0.5.
    Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
    localScale_ = {safeDivide(worldScale.x, ps.x), safeDivide(worldScale.y, ps.y), safeDivide(worldScale.z, ps.z)};
  }
  markChanged();
  self->requestSync();
}

void Transform::DetachChildren() {
  while (!children_.empty()) children_.back()->transform()->SetParent(nullptr, true);
}

int Transform::GetSiblingIndex() const {
  GameObject* self = gameObject();
  if (!self) return 0;
  auto& list = self->ownerList();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == self) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  GameObject* self = gameObject();
  if (!self) return;
  auto& list = self->ownerList();
  int from = GetSiblingIndex();
  int last = static_cast<int>(list.size()) - 1;
  int to = std::clamp(index, 0, last < 0 ? 0 : last);
  if (from == to) return;
  auto item = std::move(list[static_cast<std::size_t>(from)]);
  // Erasing first makes the index the final position: moving A to 2 in A, B, C, D gives B, C, A,
  // D.
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(item));
  markChanged();
}

void Transform::SetAsLastSibling() {
  GameObject* self = gameObject();
  if (self) SetSiblingIndex(static_cast<int>(self->ownerList().size()) - 1);
}

void Transform::setLocalPosition(Vector3 p) {
  localPosition_ = p;
  markChanged();
}

void Transform::setLocalRotation(Quaternion q) {
  localRotation_ = Quaternion::Normalize(q);
  markChanged();
}

void Transform::setLocalScale(Vector3 s) {
  localScale_ = s;
  markChanged();
}

Vector3 Transform::position() const {
  return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::setPosition(Vector3 p) { setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

Quaternion Transform::rotation() const {
  return parent_ ? Quaternion::Normalize(parent_->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(Quaternion q) {
  setLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

Vector3 Transform::lossyScale() const {
  // Undoing the world rotation leaves the scale on the diagonal. Rotated children of unevenly
  // scaled parents also get off-diagonal skew, which is dropped here.
  Matrix4x4 rs = Matrix4x4::Rotate(Quaternion::Inverse(rotation())) * localToWorldMatrix();
  return {rs(0, 0), rs(1, 1), rs(2, 2)};
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  setPosition(p);
  setRotation(q);
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  // The direction is rotated but not scaled, so a Self move of 1 covers one world unit whatever
  // the object's scale.
  setPosition(position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
  Quaternion q = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the world case below multiplies
    // on the left.
    setLocalRotation(localRotation_ * q);
  } else {
    setRotation(q * rotation());
  }
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo) {
  Vector3 worldAxis = relativeTo == Space::Self ? TransformDirection(axis) : axis;
  setRotation(Quaternion::AngleAxis(angle, worldAxis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
  Quaternion q = Quaternion::AngleAxis(angle, axis);
  // Swings the offset from the pivot: with the pivot at the origin, (1,0,0) turned 180 degrees
  // about y lands at (-1,0,0).
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void Transform::LookAt(const Transform& target, Vector3 worldUp) { LookAt(target.position(), worldUp); }

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
  Vector3 dir = worldPosition - position();
  // The limit is on the squared length, so it means a distance of 1e-6.
  if (dir.sqrMagnitude() < 1e-12f) return;
  setRotation(Quaternion::LookRotation(dir, worldUp));
}

Vector3 Transform::TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::TransformDirection(Vector3 d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
Vector3 Transform::TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
Vector3 Transform::InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  // The local matrix applies first, then each ancestor's. Nothing is cached, so the cost grows
  // with depth.
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Matrix4x4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

void Transform::markChanged() {
  hasChanged_ = true;
  for (auto& child : children_) child->transform()->markChanged();
}

void Transform::copyLocalFrom(const Transform& other) {
  // Parent, children and the changed flag stay as they are; markChanged is not called.
  localPosition_ = other.localPosition_;
  localRotation_ = other.localRotation_;
  localScale_ = other.localScale_;
}

}  // namespace engine
