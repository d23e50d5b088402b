/*
 * Converts floats to ints, wraps and steps angles, eases values and finds powers of two. The angle
 * methods rest on Repeat, which brings a difference into 0..360 before it is folded to the shorter
 * way round. No state is kept here: SmoothDamp's velocity belongs to the caller, who must pass the
 * same variable on each step.
 */
#include "engine/math/Mathf.h"

#include <climits>

namespace engine {
namespace {

int toInt(double v) {
  if (std::isnan(v)) return 0;
  // Casting an out-of-range double is undefined, so both ends saturate. A double holds INT_MAX
  // exactly; a float would round it up.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

int Mathf::FloorToInt(float v) { return toInt(std::floor(v)); }
int Mathf::CeilToInt(float v) { return toInt(std::ceil(v)); }
int Mathf::RoundToInt(float v) { return toInt(std::nearbyint(v)); }

float Mathf::InverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return Clamp01((v - a) / (b - a));
}

float Mathf::Repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  // floor goes downwards, so negatives wrap too: -30 with length 360 gives 330. The clamp catches
  // rounding just outside the range.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

float Mathf::DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  // From 10 to 350 the wrapped difference is 340, which becomes -20. Exactly 180 stays positive.
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float Mathf::LerpAngle(float a, float b, float t) {
  float delta = Repeat(b - a, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return a + delta * Clamp01(t);
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
  float delta = DeltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  // Heads for current + delta, not target, to take the short way: 350 towards 10 by 5 gives 355.
  return MoveTowards(current, current + delta, maxDelta);
}

float Mathf::SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  // The goal moves along with the clamped change; originalTo keeps the real one for the overshoot
  // test.
  target = current - change;
  float temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * e;
  float output = target + (change + temp) * e;
  // Never overshoot the target.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    currentVelocity = deltaTime > 0.0f ? (output - originalTo) / deltaTime : 0.0f;
  }
  return output;
}

bool Mathf::Approximately(float a, float b) {
  return std::fabs(b - a) < Max(0.000001f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

int Mathf::NextPowerOfTwo(int v) {
  if (v <= 0) return 0;
  // Subtracting first keeps exact powers: 8 becomes 7 and returns to 8, while 9 fills to 15 and
  // gives 16.
  unsigned u = static_cast<unsigned>(v) - 1;
  for (unsigned shift = 1; shift < 32; shift <<= 1) u |= u >> shift;
  ++u;
  return u > static_cast<unsigned>(INT_MAX) ? 0 : static_cast<int>(u);
}

int Mathf::ClosestPowerOfTwo(int v) {
  if (v <= 0) return 0;
  int next = NextPowerOfTwo(v);
  if (next == 0) return 1 << 30;
  int prev = next >> 1;
  return (next - v) <= (v - prev) ? next : prev;
}

}  // namespace engine
