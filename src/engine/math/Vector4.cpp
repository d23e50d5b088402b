/*
 * Normalises and blends 4D vectors, giving zero for very short ones and clamping t.
 */
#include "engine/math/Vector4.h"

#include "engine/math/Mathf.h"

namespace engine {

Vector4 Vector4::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }

}  // namespace engine
