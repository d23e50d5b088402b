/*
 * Fills the converters by copying a transform's world or local values into their plain number
 * fields, and leaves those fields alone when there is no transform.
 */
#include "framework/luaapi/Struct2Lua.h"

#include "engine/Transform.h"

namespace vastmoor {

namespace {

// A template because the converters share field names but have no common base that holds them.
template <class T>
void copy3(T& to, engine::Vector3 v) {
  to.x = v.x, to.y = v.y, to.z = v.z;
}
template <class T>
void copy4(T& to, engine::Quaternion q) {
  to.x = q.x, to.y = q.y, to.z = q.z, to.w = q.w;
}

}  // namespace

// With a null transform the last values stay: after a fill with (1, 2, 3), a null call still
// leaves 1, 2, 3.
void Position2Lua::SetValue(const engine::Transform* t) {
  if (t) copy3(*this, t->position());
}
void LocalPosition2Lua::SetValue(const engine::Transform* t) {
  if (t) copy3(*this, t->localPosition());
}
void Rotation2Lua::SetValue(const engine::Transform* t) {
  if (t) copy4(*this, t->rotation());
}
void LocalRotation2Lua::SetValue(const engine::Transform* t) {
  if (t) copy4(*this, t->localRotation());
}
void LocalScale2Lua::SetValue(const engine::Transform* t) {
  if (t) copy3(*this, t->localScale());
}

}  // namespace vastmoor
