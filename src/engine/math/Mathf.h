/*
 * Gathers stateless float and int helpers as static methods, so no Mathf object is needed. The
 * short ones are inline, many of them forwarding to the standard library's float overloads, and
 * those with more steps live in the source file. Clamp01 is the shared guard that keeps the blends
 * between their end points; the unclamped variant skips it and extrapolates.
 */
#pragma once
// Scalar helpers with the names and edge behaviour the scripts know.
#include <cmath>
#include <limits>

namespace engine {

struct Mathf {
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // The smallest positive float, as the engine the scripts know defines it.
  static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();

  static float Abs(float v) { return std::fabs(v); }
  // A comparison with NaN is false, so b is returned whenever either argument is NaN. Argument
  // order therefore matters: Min(NaN, 1) is 1, but Min(1, NaN) is NaN.
  static float Min(float a, float b) { return a < b ? a : b; }
  static float Max(float a, float b) { return a > b ? a : b; }
  static int Min(int a, int b) { return a < b ? a : b; }
  static int Max(int a, int b) { return a > b ? a : b; }
  // NaN fails both comparisons and comes back unchanged, so callers that convert the result must
  // test for it.
  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
  // Zero counts as positive, so the result is never 0.
  static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
  static float Sqrt(float v) { return std::sqrt(v); }
  static float Pow(float v, float p) { return std::pow(v, p); }
  static float Exp(float v) { return std::exp(v); }
  static float Log(float v) { return std::log(v); }
  // Change of base: Log(8, 2) is about 3.
  static float Log(float v, float base) { return std::log(v) / std::log(base); }
  static float Log10(float v) { return std::log10(v); }
  static float Sin(float v) { return std::sin(v); }
  static float Cos(float v) { return std::cos(v); }
  static float Tan(float v) { return std::tan(v); }
  static float Asin(float v) { return std::asin(v); }
  static float Acos(float v) { return std::acos(v); }
  static float Atan(float v) { return std::atan(v); }
  static float Atan2(float y, float x) { return std::atan2(y, x); }
  static float Floor(float v) { return std::floor(v); }
  static float Ceil(float v) { return std::ceil(v); }
  // Halves round to the even neighbour.
  static float Round(float v) { return std::nearbyint(v); }
  static int FloorToInt(float v);
  static int CeilToInt(float v);
  static int RoundToInt(float v);

  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  static float InverseLerp(float a, float b, float v);
  static float LerpAngle(float a, float b, float t);
  static float MoveTowards(float current, float target, float maxDelta);
  // The result is not wrapped into 0..360 and may pass either end.
  static float MoveTowardsAngle(float current, float target, float maxDelta);
  static float DeltaAngle(float current, float target);
  static float SmoothStep(float from, float to, float t);
  // Critically damped spring toward target; velocity is carried between calls.
  static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                          float deltaTime);
  // The tolerance grows with the larger magnitude; close to zero only a few multiples of Epsilon
  // remain.
  static bool Approximately(float a, float b);
  static float Repeat(float t, float length);
  // Rises from 0 to length and falls back: with length 2, t = 2.5 gives 1.5.
  static float PingPong(float t, float length);
  // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 is 4.
  static bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
  // Gives 0 for v <= 0 and also above 1 << 30, where the next power does not fit an int.
  static int NextPowerOfTwo(int v);
  // Ties go to the larger power: 6 gives 8.
  static int ClosestPowerOfTwo(int v);
};

}  // namespace engine
