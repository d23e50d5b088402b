#pragma once
// A clip's timing facts, its events and its transform curves (local position, Euler angles
// or scale of the object at a path below the animated one, keyed and blended linearly).
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationEvent {
  float time = 0.0f;
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0.0f;
  int intParameter = 0;
};

enum class CurveProperty { Position, Euler, Scale };

struct CurveKey {
  float time = 0.0f;
  Vector3 value;
};

struct TransformCurve {
  std::string path;  // "" for the animated object itself, else "Child/Grandchild"
  CurveProperty property = CurveProperty::Position;
  std::vector<CurveKey> keys;  // sorted by time, at least one
  // Linear between keys, held before the first and after the last.
  Vector3 Evaluate(float time) const;
};

class AnimationClip : public Object {
 public:
  explicit AnimationClip(std::string name) : Object(std::move(name)) {}

  // The JSON entry of a bundle; throws BundleError naming `file`.
  static AnimationClip parse(std::string name, std::string_view json, const std::string& file);

  float length = 0.0f;
  float frameRate = 30.0f;
  WrapMode wrapMode = WrapMode::Default;
  bool legacy = true;
  // Sorted by time.
  std::vector<AnimationEvent> events;
  void AddEvent(AnimationEvent e);
  std::vector<TransformCurve> curves;
};

}  // namespace engine
