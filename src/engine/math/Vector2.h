/*
 * Defines a small 2D value type whose operations take and return copies; only Normalize, Set and
 * the compound assignments change a vector in place. Simple arithmetic is inline, while operations
 * that need Mathf are defined out of line. Conversions to and from Vector3 tie plane coordinates
 * to the 3D types.
 */
#pragma once
// A 2D point or direction: screen pixels, UI units, plane coordinates.
#include <cmath>

#include "engine/math/Vector3.h"

namespace engine {

struct Vector2 {
  float x = 0.0f, y = 0.0f;

  static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 one() { return {1.0f, 1.0f}; }
  static constexpr Vector2 up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
  static constexpr Vector2 right() { return {1.0f, 0.0f}; }

  // The x and y of a 3D vector (z dropped), and back with z = 0.
  static constexpr Vector2 From(Vector3 v) { return {v.x, v.y}; }
  constexpr Vector3 toVector3() const { return {x, y, 0.0f}; }

  // Avoids the square root, which is enough for comparing lengths or testing against a squared
  // limit.
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Zero when the length is 1e-5 or less, so Normalize() turns such a vector into zero.
  Vector2 normalized() const;
  void Normalize() { *this = normalized(); }
  void Set(float nx, float ny) { x = nx, y = ny; }

  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b);
  static float Angle(Vector2 from, Vector2 to);
  // Degrees from -180 to 180, positive counterclockwise with x right and y up; swapping the
  // arguments flips the sign.
  static float SignedAngle(Vector2 from, Vector2 to);
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);
  // Extrapolates outside [0, 1], where Lerp clamps: t = 2 between x = 0 and x = 3 gives 6.
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t);
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta);
  static Vector2 ClampMagnitude(Vector2 v, float maxLength);
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  // A quarter turn counterclockwise, keeping the length: right becomes up.
  static Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }
  // The normal must be unit length for a true mirror image; which side it points to does not
  // matter.
  static Vector2 Reflect(Vector2 direction, Vector2 normal);
  static Vector2 Min(Vector2 a, Vector2 b);
  static Vector2 Max(Vector2 a, Vector2 b);
};

inline Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
inline Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
inline Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
// Component by component, the same as Scale; use Dot for the scalar product.
inline Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
inline Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
inline Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
inline Vector2& operator+=(Vector2& a, Vector2 b) { return a = a + b; }
inline Vector2& operator-=(Vector2& a, Vector2 b) { return a = a - b; }
inline Vector2& operator*=(Vector2& a, float s) { return a = a * s; }
inline Vector2& operator/=(Vector2& a, float s) { return a = a / s; }
// Tolerant to about 1e-5 in distance, so equality does not chain: a == b and b == c do not imply a
// == c.
inline bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }
inline bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }

}  // namespace engine
