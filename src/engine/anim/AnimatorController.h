#pragma once
// The animation state machine's asset: integer parameters, states that each play a clip,
// transitions on parameter conditions (or at an exit time), and behaviours attached to states
// that hear when their state is entered and left. An override controller wraps a controller
// and puts other clips in place of some of its clips, by the replaced clip's name. Clips are
// referenced by asset path and found among the loaded bundles when played.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/assets/AnimationClip.h"

namespace engine {

class Animator;

enum class ConditionMode { Equals, NotEqual, Greater, Less };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::Equals;
  int threshold = 0;
  bool holds(int value) const;
};

struct AnimatorTransition {
  std::string from;  // "" for any state
  std::string to;
  std::vector<AnimatorCondition> conditions;  // all must hold
  // With an exit time, the transition waits until the state's normalised time reaches it.
  bool hasExitTime = false;
  float exitTime = 1.0f;
};

// A behaviour's description as the asset holds it; the animator makes one instance per state.
struct BehaviourDesc {
  std::string type;
  std::map<std::string, int> ints;
};

struct AnimatorStateDesc {
  std::string name;
  std::string clip;  // asset path of the clip; "" for an empty state
  float speed = 1.0f;
  std::vector<BehaviourDesc> behaviours;
};

class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& /*animator*/, const std::string& /*state*/) {}
  virtual void OnStateExit(Animator& /*animator*/, const std::string& /*state*/) {}

  using Factory = std::function<std::unique_ptr<StateMachineBehaviour>(const BehaviourDesc&)>;
  // Replaces an earlier registration of the name; an empty factory removes it.
  static void Register(const std::string& type, Factory factory);
  // Null for a type nobody registered.
  static std::unique_ptr<StateMachineBehaviour> Create(const BehaviourDesc& desc);
};

class RuntimeAnimatorController : public Object {
 public:
  using Object::Object;
  // The clips its states play, in state order, each once; clips not loaded are left out.
  virtual std::vector<AnimationClip*> animationClips() const = 0;
  virtual const class AnimatorController* base() const = 0;
  // The clip a state plays, with overrides applied; null when none is loaded.
  virtual AnimationClip* clipOf(const AnimatorStateDesc& state) const = 0;
};

class AnimatorController : public RuntimeAnimatorController {
 public:
  explicit AnimatorController(std::string name) : RuntimeAnimatorController(std::move(name)) {}

  // The JSON entry of a bundle; throws BundleError naming `file`.
  static AnimatorController parse(std::string name, std::string_view json, const std::string& file);

  std::map<std::string, int> parameters;  // name -> default value
  std::vector<AnimatorStateDesc> states;
  std::string defaultState;  // the first state unless named
  std::vector<AnimatorTransition> transitions;

  const AnimatorStateDesc* state(const std::string& name) const;
  // Every clip path its states name, for the packer's dependencies.
  std::vector<std::string> clipPaths() const;

  std::vector<AnimationClip*> animationClips() const override;
  const AnimatorController* base() const override { return this; }
  AnimationClip* clipOf(const AnimatorStateDesc& state) const override;
};

class AnimatorOverrideController : public RuntimeAnimatorController {
 public:
  explicit AnimatorOverrideController(RuntimeAnimatorController* controller);

  // The wrapped controller (itself possibly an override).
  RuntimeAnimatorController* runtimeAnimatorController() const { return inner_.get(); }
  // A state whose clip is named `name` plays `clip` instead; a null clip removes the override.
  void SetOverride(const std::string& name, AnimationClip* clip);
  AnimationClip* GetOverride(const std::string& name) const;
  std::size_t overridesCount() const { return overrides_.size(); }

  std::vector<AnimationClip*> animationClips() const override;
  const AnimatorController* base() const override;
  AnimationClip* clipOf(const AnimatorStateDesc& state) const override;

 private:
  Ref<RuntimeAnimatorController> inner_;
  std::map<std::string, Ref<AnimationClip>> overrides_;
};

}  // namespace engine
