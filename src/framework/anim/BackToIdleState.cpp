/*
 * On leaving a state, moves the "State" parameter on to a set target, unless it has already been
 * given another value.
 */
#include "framework/anim/BackToIdleState.h"

#include <memory>

#include "engine/Log.h"
#include "engine/anim/Animator.h"

namespace vastmoor {

void BackToIdleState::OnStateExit(engine::Animator& animator, const std::string& stateName) {
  if (!animator.HasParameter("State")) {
    engine::Log::error("BackToIdleState on state \"" + stateName + "\": the animator has no \"State\" parameter");
    return;
  }
  // With state 3011 and targetState 1, a "State" already set to 3001 by other code stays 3001.
  if (animator.GetInteger("State") == state) animator.SetInteger("State", targetState);
}

void BackToIdleState::Register() {
  engine::StateMachineBehaviour::Register("BackToIdleState", [](const engine::BehaviourDesc& d) {
    auto b = std::make_unique<BackToIdleState>();
    // A field the asset leaves out keeps its default of 1.
    if (auto it = d.ints.find("state"); it != d.ints.end()) b->state = it->second;
    if (auto it = d.ints.find("targetState"); it != d.ints.end()) b->targetState = it->second;
    return b;
  });
}

}  // namespace vastmoor
