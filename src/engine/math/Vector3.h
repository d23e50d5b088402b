/*
 * Defines the 3D value type that the rotation, ray and navigation code work on. Short arithmetic
 * is inline, and longer operations are defined out of line. Arguments are copies, apart from the
 * velocity that SmoothDamp updates through a reference. Angles are in degrees except for the limit
 * of RotateTowards, and normalising a vector that is too short gives zero instead of NaN.
 */
#pragma once
// A point or direction in the engine's left-handed, Y-up space.
#include <cmath>

namespace engine {

struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
  static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
  static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Zero when too short to have a direction.
  Vector3 normalized() const;
  void Normalize() { *this = normalized(); }
  void Set(float nx, float ny, float nz) { x = nx, y = ny, z = nz; }
  // Read-only, with no range check: an index other than 0 or 1 gives z.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, since swapping the arguments negates the result. Right cross up is forward.
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b);
  // Compare this with a squared radius to avoid the square root in Distance.
  static float SqrDistance(Vector3 a, Vector3 b);
  static float Magnitude(Vector3 v) { return v.magnitude(); }
  static Vector3 Normalize(Vector3 v) { return v.normalized(); }
  // Unsigned angle in degrees.
  static float Angle(Vector3 from, Vector3 to);
  // Angle with a sign: negative when the cross product of from and to points against axis. Only
  // the direction of axis matters, not its length.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t);
  // Clamps t to [0, 1] and blends the length along with the direction; an end close to zero makes
  // it a straight Lerp.
  static Vector3 Slerp(Vector3 a, Vector3 b, float t);
  // Lands exactly on target once it is within the step, so repeated calls do not overshoot; a
  // negative step moves away.
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
  // Limits the turn in radians, unlike Angle, and the change in length separately.
  static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);
  // Keep one currentVelocity for each smoothed value and pass it back unchanged on the next call;
  // resetting it makes the motion restart from rest.
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);
  static Vector3 ClampMagnitude(Vector3 v, float maxLength);
  static Vector3 Project(Vector3 v, Vector3 onNormal);
  // A planeNormal too short to project on leaves v unchanged.
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
  // Needs a unit normal; another length scales the correction and the result is no mirror image.
  static Vector3 Reflect(Vector3 direction, Vector3 normal);
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 Min(Vector3 a, Vector3 b);
  static Vector3 Max(Vector3 a, Vector3 b);
};

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
inline Vector3& operator*=(Vector3& a, float s) { return a = a * s; }
inline Vector3& operator/=(Vector3& a, float s) { return a = a / s; }
// Approximate, as the scripts expect: within 1e-5 in distance.
inline bool operator==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }
// True for a vector with a NaN or infinite component even against itself, because the difference
// is NaN.
inline bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

}  // namespace engine
