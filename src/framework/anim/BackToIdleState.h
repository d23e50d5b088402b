#pragma once
// A state behaviour of the animation state machine: when its state is left while the integer
// parameter "State" still equals `state`, "State" becomes `targetState`. Controller assets attach it
// as {"type": "BackToIdleState", "state": 3011, "targetState": 1}.
#include <string>

#include "engine/anim/AnimatorController.h"

namespace vastmoor {

class BackToIdleState : public engine::StateMachineBehaviour {
 public:
  int state = 1;
  int targetState = 1;

  void OnStateExit(engine::Animator& animator, const std::string& stateName) override;

  // Lets controller assets name it.
  static void Register();
};

}  // namespace vastmoor
