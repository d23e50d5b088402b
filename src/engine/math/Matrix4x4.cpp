/*
 * Builds placement and projection matrices, takes them apart again and applies them to points and
 * directions. Data is laid out column by column, so translation sits in m[12] to m[14], and
 * vectors multiply on the right. Determinant, inverse and transpose go through glm, while the
 * products are written out here. Impossible projections and singular inverses yield the zero
 * matrix instead of infinities, so callers can detect failure by comparing with zero().
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "engine/math/Mathf.h"

namespace engine {
namespace {

// glm is column-major as well, so the 16 floats carry over in order without a transpose.
glm::mat4 toGlm(const Matrix4x4& a) { return glm::make_mat4(a.m); }

Matrix4x4 fromGlm(const glm::mat4& g) {
  Matrix4x4 r;
  const float* p = glm::value_ptr(g);
  for (int i = 0; i < 16; ++i) r.m[i] = p[i];
  return r;
}

}  // namespace

Matrix4x4 Matrix4x4::zero() {
  Matrix4x4 r;
  // A new matrix starts as the identity, so it has to be cleared.
  for (float& v : r.m) v = 0.0f;
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v) {
  Matrix4x4 r;
  r.m[12] = v.x, r.m[13] = v.y, r.m[14] = v.z;
  return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 v) {
  Matrix4x4 r;
  r.m[0] = v.x, r.m[5] = v.y, r.m[10] = v.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
  // The formulas below hold for unit quaternions only. Normalize turns a zero one into the
  // identity, which gives no rotation.
  q = Quaternion::Normalize(q);
  float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4x4 r;
  r(0, 0) = 1 - 2 * (y * y + z * z), r(0, 1) = 2 * (x * y - w * z), r(0, 2) = 2 * (x * z + w * y);
  r(1, 0) = 2 * (x * y + w * z), r(1, 1) = 1 - 2 * (x * x + z * z), r(1, 2) = 2 * (y * z - w * x);
  r(2, 0) = 2 * (x * z - w * y), r(2, 1) = 2 * (y * z + w * x), r(2, 2) = 1 - 2 * (x * x + y * y);
  return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
  Matrix4x4 r = Rotate(rotation);
  // Scaling the columns equals Rotate * Scale without a full product: a point is scaled first,
  // then rotated, then moved.
  for (int row = 0; row < 3; ++row) {
    r(row, 0) *= scale.x;
    r(row, 1) *= scale.y;
    r(row, 2) *= scale.z;
  }
  r.m[12] = position.x, r.m[13] = position.y, r.m[14] = position.z;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
  Matrix4x4 r = zero();
  float t = std::tan(fovDegrees * Mathf::Deg2Rad * 0.5f);
  if (t == 0.0f || aspect == 0.0f || zFar == zNear) return r;
  r(0, 0) = 1.0f / (aspect * t);
  r(1, 1) = 1.0f / t;
  // With near 1 and far 3 the two terms are 2 and -3. Depth 1 gives -1 / 1 = -1 and depth 3 gives
  // 3 / 3 = 1.
  r(2, 2) = (zFar + zNear) / (zFar - zNear);
  r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
  // Copies view depth into w, which the later divide uses for foreshortening.
  r(3, 2) = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrix4x4 r;
  if (right == left || top == bottom || zFar == zNear) return zero();
  r(0, 0) = 2.0f / (right - left);
  r(1, 1) = 2.0f / (top - bottom);
  r(2, 2) = 2.0f / (zFar - zNear);
  // Moves the middle of the range to 0: left 0 and right 10 give 0.2 * x - 1, so x = 10 lands on
  // 1.
  r(0, 3) = -(right + left) / (right - left);
  r(1, 3) = -(top + bottom) / (top - bottom);
  r(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

Matrix4x4 Matrix4x4::inverse() const {
  if (determinant() == 0.0f) return zero();
  return fromGlm(glm::inverse(toGlm(*this)));
}

Matrix4x4 Matrix4x4::transpose() const { return fromGlm(glm::transpose(toGlm(*this))); }
float Matrix4x4::determinant() const { return glm::determinant(toGlm(*this)); }
bool Matrix4x4::isIdentity() const { return *this == identity(); }

Vector4 Matrix4x4::GetColumn(int i) const {
  // A bad index reads as a zero vector, and the setters below ignore it.
  if (i < 0 || i > 3) return {};
  return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]};
}

Vector4 Matrix4x4::GetRow(int i) const {
  if (i < 0 || i > 3) return {};
  return {m[i], m[4 + i], m[8 + i], m[12 + i]};
}

void Matrix4x4::SetColumn(int i, Vector4 v) {
  if (i < 0 || i > 3) return;
  m[i * 4] = v.x, m[i * 4 + 1] = v.y, m[i * 4 + 2] = v.z, m[i * 4 + 3] = v.w;
}

void Matrix4x4::SetRow(int i, Vector4 v) {
  if (i < 0 || i > 3) return;
  m[i] = v.x, m[4 + i] = v.y, m[8 + i] = v.z, m[12 + i] = v.w;
}

Quaternion Matrix4x4::rotation() const {
  // Columns 2 and 1 are the images of forward and up. LookRotation normalises them, so scale drops
  // out.
  Vector3 f{m[8], m[9], m[10]}, u{m[4], m[5], m[6]};
  return Quaternion::LookRotation(f, u);
}

Vector3 Matrix4x4::lossyScale() const {
  // Undo the rotation, then read the diagonal.
  Matrix4x4 r = Rotate(Quaternion::Inverse(rotation())) * *this;
  // y and z come out non-negative, because the rotation is derived from those columns; mirroring
  // shows up as a negative x.
  return {r(0, 0), r(1, 1), r(2, 2)};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 v = *this * Vector4{p.x, p.y, p.z, 1.0f};
  // A point with w = 0 has no finite position, so it is returned undivided.
  if (v.w == 0.0f) return {v.x, v.y, v.z};
  return {v.x / v.w, v.y / v.w, v.z / v.w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  // The bottom row is ignored, which suits TRS results but not Perspective ones.
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  // Leaves out the translation column, so directions do not shift, though scale still changes
  // their length.
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  // The result is separate from both operands, so m = m * n works. In a product b acts first, then
  // a.
  Matrix4x4 r = Matrix4x4::zero();
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, col);
      r(row, col) = s;
    }
  return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
          a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  // Exact comparison without tolerance: rounding makes matrices differ, and one holding NaN does
  // not even equal itself.
  for (int i = 0; i < 16; ++i)
    if (a.m[i] != b.m[i]) return false;
  return true;
}

}  // namespace engine
