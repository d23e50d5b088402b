#pragma once
// Self-running drivers placed on scene models: they switch BaseAnimation clips on scene-time
// timers by draws of AnimatorRandom, and one walks its model over the navigation mesh.
// Without a BaseAnimation they log one error line and do nothing. A copy keeps the settings and finds
// its own components when it starts, so a clone never drives the original's model. Main thread only.
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "framework/anim/AnimatorEvent.h"
#include "framework/anim/BaseAnimation.h"

namespace engine {
class GameObject;
namespace nav {
class NavMeshAgent;
}
}  // namespace engine

namespace vastmoor {

// At start: one draw picks "stand" (r > 0.5) or "walk", a second draw is the start offset.
class AnimationController : public engine::Cloneable<AnimationController> {
 public:
  AnimationController() = default;
  AnimationController(const AnimationController& o)
      : engine::Cloneable<AnimationController>(o), animationObject(o.animationObject) {}
  engine::Ref<BaseAnimation> animation;
  // Where a description names the model ({"$ref": id}); read at start, when the scene is built.
  engine::Ref<engine::GameObject> animationObject;
  void Start() override;
};

// From 0.1 s, every 3 s: "stand" if r > 0.5, else "walk".
class AnimationController1 : public engine::Cloneable<AnimationController1> {
 public:
  AnimationController1() = default;
  AnimationController1(const AnimationController1& o)
      : engine::Cloneable<AnimationController1>(o), animationObject(o.animationObject), isBlend(o.isBlend) {}
  engine::Ref<BaseAnimation> animation;
  // Where a description names the model ({"$ref": id}); read at start, when the scene is built.
  engine::Ref<engine::GameObject> animationObject;
  bool isBlend = false;
  void Start() override;
  void Tick();
};

// From 0.1 s, every 3 s: "stand" if r > 0.7, "attack" if r > 0.4, else "walk".
class AnimationController2 : public engine::Cloneable<AnimationController2> {
 public:
  AnimationController2() = default;
  AnimationController2(const AnimationController2& o)
      : engine::Cloneable<AnimationController2>(o), animationObject(o.animationObject), isBlend(o.isBlend) {}
  engine::Ref<BaseAnimation> animation;
  // Where a description names the model ({"$ref": id}); read at start, when the scene is built.
  engine::Ref<engine::GameObject> animationObject;
  bool isBlend = false;
  void Start() override;
  void Tick();
};

// Walks to a random point of [-5, 5]² every 5 s (from 0.1 s), standing on arrival, with the animator
// keys "walk" and "stand" timed by its AnimatorEvent.
class AnimationController3 : public engine::Cloneable<AnimationController3> {
 public:
  AnimationController3() = default;
  AnimationController3(const AnimationController3& o)
      : engine::Cloneable<AnimationController3>(o), animationObject(o.animationObject) {}
  engine::Ref<BaseAnimation> animation;
  // Where a description names the model ({"$ref": id}); read at start, when the scene is built.
  engine::Ref<engine::GameObject> animationObject;
  engine::Ref<engine::nav::NavMeshAgent> agent;
  engine::Ref<AnimatorEvent> e;
  void Start() override;
  void Update() override;
  void Move();
};

// From 0 s, every 4 s: one draw; each listed BaseAnimation plays "attack" if r > 0.5, else "idle".
class AnimationController4 : public engine::Cloneable<AnimationController4> {
 public:
  AnimationController4() = default;
  AnimationController4(const AnimationController4& o)
      : engine::Cloneable<AnimationController4>(o), animationObjects(o.animationObjects) {}
  std::vector<engine::Ref<BaseAnimation>> animation;
  std::vector<engine::Ref<engine::GameObject>> animationObjects;
  void Start() override;
  void Tick();
};

void RegisterAnimationControllers();

}  // namespace vastmoor
