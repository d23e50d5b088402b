#pragma once
// A developer's component: sets the integer parameter "State" of its object's Animator from the
// numeric keypad (1: 3001, 2: 30011) and to 3011 on an animation event whose key's third
// '_'-piece is "move". An animator without "State" gets one error line per attempt and no change.
// Main thread only.
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace engine {
class Animator;
}

namespace vastmoor {

class AnimationEventRecv;

class TestAnimation : public engine::Cloneable<TestAnimation> {
 public:
  engine::Ref<engine::Animator> anm;
  engine::Ref<AnimationEventRecv> evetRecv;

  void Start() override;
  void Update() override;
  // The string callback handed to AnimationEventRecv.
  void OnAnimationEvent(const std::string& key);

  static void Register();

 private:
  void setState(int value);
};

}  // namespace vastmoor
