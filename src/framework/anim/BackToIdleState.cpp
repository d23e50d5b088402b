#include "framework/anim/BackToIdleState.h"

#include <memory>

#include "engine/anim/Animator.h"

namespace vastmoor {

void BackToIdleState::OnStateExit(engine::Animator& animator, const std::string&) {
  if (animator.GetInteger("State") == state) animator.SetInteger("State", targetState);
}

void BackToIdleState::Register() {
  engine::StateMachineBehaviour::Register("BackToIdleState", [](const engine::BehaviourDesc& d) {
    auto b = std::make_unique<BackToIdleState>();
    if (auto it = d.ints.find("state"); it != d.ints.end()) b->state = it->second;
    if (auto it = d.ints.find("targetState"); it != d.ints.end()) b->targetState = it->second;
    return b;
  });
}

}  // namespace vastmoor
