#pragma once
// A curve of keys (time, value, in and out tangents) evaluated as cubic Hermite segments, held
// flat before the first key and after the last; and a gradient of colour and alpha keys.
// Particle systems use both over a particle's life (0..1); scripts evaluate curves directly.
#include <vector>

#include "engine/math/Color.h"

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key
  float outTangent = 0;  // slope leaving it; an infinite one holds the value to the next key
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line (tangents the slope) and a constant.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float v);
  // Flat tangents at both ends.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  // 0 without keys.
  float Evaluate(float t) const;
  // Inserts in time order; -1 when a key already sits at that time.
  int AddKey(const Keyframe& k);
  int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
  void RemoveKey(int index);
  int length() const { return static_cast<int>(keys_.size()); }
  const std::vector<Keyframe>& keys() const { return keys_; }
  void setKeys(std::vector<Keyframe> keys);

 private:
  std::vector<Keyframe> keys_;  // by time
};

struct GradientColorKey {
  Color color;
  float time = 0;
};
struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

// Colour and alpha blended linearly between keys; white and opaque without keys.
class Gradient {
 public:
  void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
  Color Evaluate(float t) const;
  const std::vector<GradientColorKey>& colorKeys() const { return colors_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphas_; }

 private:
  std::vector<GradientColorKey> colors_;
  std::vector<GradientAlphaKey> alphas_;
};

}  // namespace engine
