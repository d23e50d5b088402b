#pragma once
// A clip's timing facts and its events; the curves themselves are not modelled.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace engine {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationEvent {
  float time = 0.0f;
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0.0f;
  int intParameter = 0;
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
};

}  // namespace engine
