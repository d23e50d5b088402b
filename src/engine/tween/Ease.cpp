/*
 * Maps a fraction of time to an eased fraction through one switch over curve formulas. Evaluate
 * clamps its input first, so the helpers work on 0..1 only. In-out forms join two half-size curves
 * at 0.5, the in and in-out bounces are mirrored from outBounce, and the flash eases run one
 * stroke shape three times. The name table and the integer conversion both depend on the numbering
 * of the enum.
 */
#include "engine/tween/Ease.h"

#include <algorithm>
#include <cmath>

namespace engine::tween {
namespace {

constexpr float kPi = 3.14159265358979f;
// A factor in the back curves, not the distance itself: with it InBack dips to about -0.1 near x =
// 0.42.
constexpr float kBack = 1.70158f;

float inQuad(float x) { return x * x; }
float outQuad(float x) { return 1 - (1 - x) * (1 - x); }
float inOutQuad(float x) { return x < 0.5f ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2.0f) / 2; }

float inPow(float x, float n) { return std::pow(x, n); }
float outPow(float x, float n) { return 1 - std::pow(1 - x, n); }
float inOutPow(float x, float n) {
  return x < 0.5f ? std::pow(2.0f, n - 1) * std::pow(x, n) : 1 - std::pow(-2 * x + 2, n) / 2;
}

// Four parabolas of equal steepness; each shift centres an arc and each constant is its lowest
// value. They meet at 1: at x = 1/2.75 the first gives 1 and the second 0.25 + 0.75.
float outBounce(float x) {
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  if (x < 1 / d1) return n1 * x * x;
  if (x < 2 / d1) {
    x -= 1.5f / d1;
    return n1 * x * x + 0.75f;
  }
  if (x < 2.5f / d1) {
    x -= 2.25f / d1;
    return n1 * x * x + 0.9375f;
  }
  x -= 2.625f / d1;
  return n1 * x * x + 0.984375f;
}

// Three strokes 0-1, 1-0, 0-1, each shaped by stroke.
template <class F>
float flash(float x, F stroke) {
  float scaled = x * 3;
  // At x = 1 scaled is 3, and the cap keeps it in the third stroke with u = 1. For x = 0.5, k is 1
  // and u is 0.5, so the stroke runs backwards.
  int k = std::min(static_cast<int>(std::floor(scaled)), 2);
  float u = scaled - static_cast<float>(k);
  return k % 2 == 0 ? stroke(u) : 1 - stroke(u);
}

// Must stay in the order of the enum, because easeName uses the ease's number as the index.
constexpr const char* kNames[kEaseCount] = {
    "Unset",     "Linear",     "InSine",       "OutSine",  "InOutSine", "InQuad",      "OutQuad",
    "InOutQuad", "InCubic",    "OutCubic",     "InOutCubic", "InQuart", "OutQuart",    "InOutQuart",
    "InQuint",   "OutQuint",   "InOutQuint",   "InExpo",   "OutExpo",   "InOutExpo",   "InCirc",
    "OutCirc",   "InOutCirc",  "InElastic",    "OutElastic", "InOutElastic", "InBack", "OutBack",
    "InOutBack", "InBounce",   "OutBounce",    "InOutBounce", "Flash",  "InFlash",     "OutFlash",
    "InOutFlash",
};

}  // namespace

std::optional<Ease> easeFromInt(int number) {
  if (number < 0 || number >= kEaseCount) return std::nullopt;
  return static_cast<Ease>(number);
}

// A value forced in from outside the enum gives an empty string, never a null pointer.
const char* easeName(Ease ease) {
  int i = static_cast<int>(ease);
  return i >= 0 && i < kEaseCount ? kNames[i] : "";
}

float Evaluate(Ease ease, float x) {
  // Without the clamp, an x slightly above 1 would put a negative number under the root in InCirc
  // and give NaN.
  x = std::clamp(x, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Unset: return Evaluate(kDefaultEase, x);
    case Ease::Linear: return x;
    case Ease::InSine: return 1 - std::cos(x * kPi / 2);
    case Ease::OutSine: return std::sin(x * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * x) - 1) / 2;
    case Ease::InQuad: return inQuad(x);
    case Ease::OutQuad: return outQuad(x);
    case Ease::InOutQuad: return inOutQuad(x);
    case Ease::InCubic: return inPow(x, 3);
    case Ease::OutCubic: return outPow(x, 3);
    case Ease::InOutCubic: return inOutPow(x, 3);
    case Ease::InQuart: return inPow(x, 4);
    case Ease::OutQuart: return outPow(x, 4);
    case Ease::InOutQuart: return inOutPow(x, 4);
    case Ease::InQuint: return inPow(x, 5);
    case Ease::OutQuint: return outPow(x, 5);
    case Ease::InOutQuint: return inOutPow(x, 5);
    // The power alone gives 2^-10, about 0.001, at x = 0, so the exact end is returned by hand;
    // OutExpo does the same at 1.
    case Ease::InExpo: return x == 0 ? 0 : std::pow(2.0f, 10 * x - 10);
    case Ease::OutExpo: return x == 1 ? 1 : 1 - std::pow(2.0f, -10 * x);
    case Ease::InOutExpo:
      if (x == 0 || x == 1) return x;
      return x < 0.5f ? std::pow(2.0f, 20 * x - 10) / 2 : (2 - std::pow(2.0f, -20 * x + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - x * x);
    case Ease::OutCirc: return std::sqrt(1 - (x - 1) * (x - 1));
    case Ease::InOutCirc:
      return x < 0.5f ? (1 - std::sqrt(1 - 4 * x * x)) / 2 : (std::sqrt(1 - std::pow(-2 * x + 2, 2.0f)) + 1) / 2;
    case Ease::InElastic:
      if (x == 0 || x == 1) return x;
      // Ten units of x times 2pi/3 make one wave last 0.3.
      return -std::pow(2.0f, 10 * x - 10) * std::sin((x * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic:
      if (x == 0 || x == 1) return x;
      return std::pow(2.0f, -10 * x) * std::sin((x * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic: {
      if (x == 0 || x == 1) return x;
      // One wave lasts 4.5 / 20 = 0.225 of x, which is 0.45 of each half.
      const float c5 = 2 * kPi / 4.5f;
      return x < 0.5f ? -(std::pow(2.0f, 20 * x - 10) * std::sin((20 * x - 11.125f) * c5)) / 2
                      : (std::pow(2.0f, -20 * x + 10) * std::sin((20 * x - 11.125f) * c5)) / 2 + 1;
    }
    case Ease::InBack: return (kBack + 1) * x * x * x - kBack * x * x;
    case Ease::OutBack: {
      float u = x - 1;
      return 1 + (kBack + 1) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack: {
      // The larger factor makes up for each half being scaled to half height, so the overshoot
      // stays about 0.1.
      const float c2 = kBack * 1.525f;
      return x < 0.5f ? (std::pow(2 * x, 2.0f) * ((c2 + 1) * 2 * x - c2)) / 2
                      : (std::pow(2 * x - 2, 2.0f) * ((c2 + 1) * (x * 2 - 2) + c2) + 2) / 2;
    }
    case Ease::InBounce: return 1 - outBounce(1 - x);
    case Ease::OutBounce: return outBounce(x);
    // For x = 0.25 this is (1 - outBounce(0.5)) / 2 = (1 - 0.765625) / 2, about 0.117.
    case Ease::InOutBounce: return x < 0.5f ? (1 - outBounce(1 - 2 * x)) / 2 : (1 + outBounce(2 * x - 1)) / 2;
    case Ease::Flash: return flash(x, [](float u) { return u; });
    case Ease::InFlash: return flash(x, inQuad);
    case Ease::OutFlash: return flash(x, outQuad);
    case Ease::InOutFlash: return flash(x, inOutQuad);
  }
  // Reached only by a value without a case, which then eases linearly.
  return x;
}

}  // namespace engine::tween
