#pragma once
// Engine facilities FunctionUtil reaches through hooks, so that the toolbox does not depend on
// where the animator, the timeline director, the navigation mesh and the UI panel live. The
// client installs them once at start; a call whose hook is missing raises an error saying so
// (a navigation query without a mesh is a miss instead).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector3.h"

namespace engine {
class AnimationClip;
class Component;
class GameObject;
}  // namespace engine

namespace vastmoor {

// An animator's controller as ChangeDefaultAnimationClip needs it.
class AnimatorClipOverrides {
 public:
  virtual ~AnimatorClipOverrides() = default;
  // The controller's clips, in its order.
  virtual std::vector<engine::AnimationClip*> clips() = 0;
  // Wraps the current controller in a new override controller and installs it on the animator.
  virtual void installOverride() = 0;
  // In the installed override: the state that played the clip named `name` plays `clip`.
  virtual void overrideClip(const std::string& name, engine::AnimationClip* clip) = 0;
};

struct FunctionUtilHooks {
  // False when the component is not an animator.
  std::function<bool(engine::Component& animator, const std::string& key, int value)> setAnimatorInteger;
  // Null when the component is not an animator (or has no controller).
  std::function<std::unique_ptr<AnimatorClipOverrides>(engine::Component& animator)> animatorClips;
  // Adds the handler to the director's stopped (0), played (1) or paused (2) event; false when
  // the component is not a timeline director.
  std::function<bool(engine::Component& director, int type, std::function<void(engine::Component*)> handler)>
      addDirectorHandler;
  // The nearest mesh point within maxDistance in the area mask; false on a miss.
  std::function<bool(engine::Vector3 from, float maxDistance, int areaMask, engine::Vector3& hit)> sampleNavMesh;
  // Adds the UI toolkit's panel component to the object.
  std::function<engine::Component*(engine::GameObject& obj)> addUIPanel;

  static FunctionUtilHooks& current();
  static void reset() { current() = {}; }
};

// Which clip stands in for which under ChangeDefaultAnimationClip: the last clip whose name
// contains defaultAct is the source, the last whose name contains entryAct names the target.
struct ClipOverride {
  int source = -1;
  std::string target;
  bool found() const { return source >= 0 && !target.empty(); }
};
ClipOverride ChooseClipOverride(const std::vector<std::string>& clipNames, const std::string& defaultAct,
                                const std::string& entryAct);

}  // namespace vastmoor
