// FunctionUtil's fields, transform accessors, rotation math and scene-object helpers.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Settings.h"
#include "engine/Transform.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/Struct2Lua.h"

namespace vastmoor {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// Wraps transform access, rotation math and scene-object calls in plain functions that suit
// scripts. Vectors are passed as separate floats and come back through reference parameters, which
// out3 fills. Most functions work on the object they are given and keep nothing; the exceptions
// are the settings that ResetForTests restores and this cached gyroscope answer. The cache is
// empty until the first query or until a caller sets it.
std::optional<bool> gyroscopeAnswer;

void out3(Vector3 v, float& x, float& y, float& z) { x = v.x, y = v.y, z = v.z; }

}  // namespace

bool FunctionUtil::supportsGyroscope() {
  // The device is asked once. A value stored by setSupportsGyroscope beforehand means it isn't
  // asked at all, until ResetForTests empties the cache.
  if (!gyroscopeAnswer) gyroscopeAnswer = engine::Input::current().supportsGyroscope();
  return *gyroscopeAnswer;
}
void FunctionUtil::setSupportsGyroscope(bool supported) { gyroscopeAnswer = supported; }

void FunctionUtil::ResetForTests() {
  IsUseAB = true;
  FRAMEWORK_VER = 8;
  CommandLineArgs.clear();
  ServerAddr.clear();
  gyroscopeAnswer.reset();
}

void FunctionUtil::SetScale(Transform& t, float x, float y, float z) { t.setLocalScale({x, y, z}); }
void FunctionUtil::GetScale(const Transform& t, float& x, float& y, float& z) { out3(t.localScale(), x, y, z); }
// The plain name means the local position, relative to the parent; SetGlobalPosition and
// GetGlobalPosition use world space. Scale and rotation here are local as well.
void FunctionUtil::SetPosition(Transform& t, float x, float y, float z) { t.setLocalPosition({x, y, z}); }
void FunctionUtil::GetPosition(const Transform& t, float& x, float& y, float& z) { out3(t.localPosition(), x, y, z); }
void FunctionUtil::SetGlobalPosition(Transform& t, float x, float y, float z) { t.setPosition({x, y, z}); }
void FunctionUtil::GetGlobalPosition(const Transform& t, float& x, float& y, float& z) { out3(t.position(), x, y, z); }
void FunctionUtil::SetRotation(Transform& t, float x, float y, float z) { t.setLocalEulerAngles({x, y, z}); }
void FunctionUtil::GetRotation(const Transform& t, float& x, float& y, float& z) {
  out3(t.localEulerAngles(), x, y, z);
}

// The order matters, as quaternion products don't commute: applied to a vector, q1 * q2 turns it
// by q2 first and then by q1.
Quaternion FunctionUtil::QuaternionMul(Quaternion q1, Quaternion q2) { return q1 * q2; }
Vector3 FunctionUtil::QuaternionMulVector(Quaternion q, Vector3 v) { return q * v; }

// Builds right, up and forward axes, puts them in the rows of a matrix and converts that to a
// quaternion returned as x, y, z, w. The branches divide by the largest usable component, which
// keeps the square root well away from zero.
engine::Vector4 FunctionUtil::QuaternionLookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  const Vector3 r = Vector3::Cross(up, f).normalized();
  const Vector3 u = Vector3::Cross(f, r);
  const float m00 = r.x, m01 = r.y, m02 = r.z;
  const float m10 = u.x, m11 = u.y, m12 = u.z;
  const float m20 = f.x, m21 = f.y, m22 = f.z;
  const float t = m00 + m11 + m22;
  // With forward (0, 0, 1) and up (0, 1, 0) the matrix is the identity: t = 3, s = 2, k = 0.25,
  // and the result is (0, 0, 0, 1).
  if (t > 0.0f) {
    float s = std::sqrt(t + 1.0f), k = 0.5f / s;
    return {(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, s * 0.5f};
  }
  if (m00 >= m11 && m00 >= m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22), k = 0.5f / s;
    return {s * 0.5f, (m01 + m10) * k, (m02 + m20) * k, (m12 - m21) * k};
  }
  // Forward (0, 0, -1) with up (0, 1, 0) lands here: the diagonal is -1, 1, -1, so t = -1, s = 2
  // and the result is (0, 1, 0, 0), a half turn about y.
  if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22), k = 0.5f / s;
    return {(m10 + m01) * k, s * 0.5f, (m21 + m12) * k, (m20 - m02) * k};
  }
  float s = std::sqrt(1.0f + m22 - m00 - m11), k = 0.5f / s;
  return {(m20 + m02) * k, (m21 + m12) * k, s * 0.5f, (m01 - m10) * k};
}

void FunctionUtil::QuaternionLerp(Transform& t, float x, float y, float z, float dt) {
  // x, y, z is a direction to face, unlike in LookAt, where it is a point. dt is used directly as
  // the blend weight: 0 stays at the current world rotation, 1 reaches the target.
  Quaternion to = Quaternion::LookRotation({x, y, z}, Vector3::up());
  t.setRotation(Quaternion::Lerp(t.rotation(), to, dt));
}

void FunctionUtil::TransformRotate(Transform& t, float x, float y, float z, int spaceType) {
  if (spaceType != 0 && spaceType != 1)
    throw std::invalid_argument("FunctionUtil.TransformRotate: spaceType must be 0 (world) or 1 (self), not " +
                                std::to_string(spaceType));
  t.Rotate(x, y, z, spaceType == 0 ? engine::Space::World : engine::Space::Self);
}

void FunctionUtil::LookAt(Transform& t, float x, float y, float z) { t.LookAt(Vector3{x, y, z}); }

void FunctionUtil::GetObjDirection(const Transform& t, int dirType, float& x, float& y, float& z) {
  // 3 is right and 2 is up; any other number, not just 1, gives forward.
  out3(dirType == 3 ? t.right() : dirType == 2 ? t.up() : t.forward(), x, y, z);
}

void FunctionUtil::SetParent(Transform& child, Transform& parent) { child.SetParent(&parent, true); }
void FunctionUtil::SetObjectActive(engine::GameObject& obj, bool active) { obj.SetActive(active); }
void FunctionUtil::SetDontDestroyOnLoad(engine::GameObject& obj) { engine::GameObject::DontDestroyOnLoad(&obj); }

int FunctionUtil::GetLayerNameToNum(const std::string& name) { return engine::Settings::current().NameToLayer(name); }

void FunctionUtil::SetStruct2LuaParma(const Transform* source, ICSStruct2Lua& converter) { converter.SetValue(source); }

}  // namespace vastmoor
