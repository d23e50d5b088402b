/*
 * Keeps curve and gradient keys sorted by time so that evaluation can find the two keys around a
 * moment and blend between them. Curve keys enter through setKeys or AddKey, which both keep times
 * finite and strictly increasing; Evaluate relies on that when it divides by the gap between
 * neighbours. Gradient sorts its two key lists separately and reads both through one shared
 * helper.
 */
#include "engine/particles/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { setKeys(std::move(keys)); }

void AnimationCurve::setKeys(std::vector<Keyframe> keys) {
  // NaN times would break the order every lookup relies on.
  keys.erase(std::remove_if(keys.begin(), keys.end(), [](const Keyframe& k) { return !std::isfinite(k.time); }),
             keys.end());
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  // The stable sort left keys of equal time in the caller's order, so the first one given
  // survives. Afterwards no two neighbours are zero time apart.
  keys.erase(
      std::unique(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
      keys.end());
  keys_ = std::move(keys);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // With t0 equal to t1 the slope is 0 instead of a division by zero, and setKeys then keeps just
  // the first key, so the curve is v0 throughout.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
  return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

int AnimationCurve::AddKey(const Keyframe& k) {
  if (!std::isfinite(k.time)) return -1;
  auto at = std::lower_bound(keys_.begin(), keys_.end(), k.time, [](const Keyframe& a, float t) { return a.time < t; });
  if (at != keys_.end() && at->time == k.time) return -1;
  // The index before inserting: insert may move the storage.
  const auto index = at - keys_.begin();
  keys_.insert(at, k);
  return static_cast<int>(index);
}

void AnimationCurve::RemoveKey(int index) {
  if (index >= 0 && index < length()) keys_.erase(keys_.begin() + index);
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  if (std::isnan(t)) t = keys_.front().time;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // t now lies strictly between the first and last times, so the first later key is neither begin
  // nor end and both neighbours exist.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
  float dt = b.time - a.time;
  float s = (t - a.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  // Tangents are slopes per unit of time, so dt scales them to the segment. EaseInOut(0, 0, 1, 1)
  // at 0.25 gives h01 = 0.15625, which is the result because the other terms are 0.
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  std::stable_sort(colors.begin(), colors.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  std::stable_sort(alphas.begin(), alphas.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  colors_ = std::move(colors);
  alphas_ = std::move(alphas);
}

namespace {
template <class Key, class Get>
auto blend(const std::vector<Key>& keys, float t, Get get, decltype(get(keys[0])) none) {
  if (keys.empty()) return none;
  // The negated test also sends a NaN t to the first key.
  if (!(t > keys.front().time)) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  std::size_t i = 1;
  while (keys[i].time < t) ++i;
  const Key& a = keys[i - 1];
  const Key& b = keys[i];
  float span = b.time - a.time;
  float f = span > 0 ? (t - a.time) / span : 1.0f;
  return get(a) + (get(b) - get(a)) * f;
}
}  // namespace

Color Gradient::Evaluate(float t) const {
  Color c = blend(
      colors_, t, [](const GradientColorKey& k) { return k.color; }, Color::white());
  // The alpha keys overwrite whatever alpha the colour keys carried.
  c.a = blend(
      alphas_, t, [](const GradientAlphaKey& k) { return k.alpha; }, 1.0f);
  return c;
}

}  // namespace engine
