#pragma once
// The animation state machine component: plays its controller's states, one at a time, at the
// animation step of each frame (step 7) with the scaled frame time. Each step it takes the first
// transition whose conditions hold (transitions from any state first, then the current state's),
// tells the left state's behaviours and then the entered state's, and applies the state's clip
// (transform curves, looping when the clip loops) and the clip events it passed, which reach
// the object's components as messages with the event's text. Descriptions name it "Animator"
// with "controller" (an AnimatorController reference) and "speed". Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/anim/AnimatorController.h"

namespace engine {

class Animator : public Cloneable<Animator> {
 public:
  Animator() = default;
  Animator(const Animator& other);
  ~Animator() override;

  float speed = 1.0f;

  // The controller it plays (an asset or an override of one); setting it restarts at the
  // default state with the controller's parameter defaults.
  RuntimeAnimatorController* runtimeAnimatorController() const { return controller_.get(); }
  void setRuntimeAnimatorController(RuntimeAnimatorController* c);
  // Installs an override controller this animator owns, keeping the current state and parameters.
  AnimatorOverrideController* installOverride(std::unique_ptr<AnimatorOverrideController> o);

  // False, changing nothing, for a parameter the controller does not have.
  bool SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;
  bool HasParameter(const std::string& name) const { return params_.count(name) != 0; }

  // Enters the state from its start (its behaviours hear the change); false for no such state.
  bool Play(const std::string& state);
  const std::string& currentState() const { return state_; }
  // Seconds in the current state (its speed applied), and as a share of its clip.
  float stateTime() const { return time_; }
  float normalizedTime() const;

  // One step of dt seconds: transitions, then the clip. The frame's animation step calls it.
  void Advance(float dt);

  static void Register();

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Behaviours {
    std::vector<std::unique_ptr<StateMachineBehaviour>> list;
  };
  const AnimatorStateDesc* stateDesc() const;
  void enter(const std::string& state);
  void leave();
  Behaviours& behavioursOf(const AnimatorStateDesc& s);
  void sample(float previousTime);

  Ref<RuntimeAnimatorController> controller_;
  std::vector<std::unique_ptr<AnimatorOverrideController>> owned_;
  std::map<std::string, int> params_;
  std::map<std::string, Behaviours> behaviours_;
  std::string state_;
  float time_ = 0.0f;
};

}  // namespace engine
