#pragma once
// Tweens: a value driven from its start to an end over a duration, with an ease, a delay,
// loops and update/complete callbacks. Every engine has one TweenManager; the frame loop
// steps it in step 7 with the scaled frame time (or the unscaled one for tweens that ask).
// The start value is read when the tween starts, after its delay. A tween bound to an engine
// object dies quietly with it. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/tween/Ease.h"

namespace engine {
class Engine;
class Transform;
}  // namespace engine

namespace engine::tween {

enum class LoopType : int { Restart = 0, Yoyo = 1 };

class TweenManager;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  // Reads the start values; then applies the eased fraction (may leave 0..1 for elastic and back).
  using Start = std::function<void()>;
  using Apply = std::function<void(float eased)>;

  Tween(float duration, Start start, Apply apply);

  // Each setter returns the tween for chaining.
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  // loops: how many times to play (1 default; -1 for ever; 0 counts as 1).
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& OnUpdate(Callback cb);
  Tween& OnComplete(Callback cb);
  Tween& SetUpdate(bool ignoreTimeScale);
  // The identity that Kill(target) finds the tween by; when the target is an engine object,
  // the tween also ends quietly once that object is destroyed.
  Tween& SetTarget(const void* target);
  Tween& SetTarget(Object* target);

  // Ends the tween; with complete, it jumps to its end value and calls its complete callback.
  void Kill(bool complete = false);
  void Complete() { Kill(true); }

  bool active() const { return !killed_; }
  bool started() const { return started_; }
  Ease ease() const { return ease_; }
  float duration() const { return duration_; }
  float delay() const { return delay_; }
  int loops() const { return loops_; }
  LoopType loopType() const { return loopType_; }
  // Seconds played since the start (the delay not counted).
  float elapsed() const { return elapsed_; }
  int completedLoops() const;
  const void* target() const { return target_; }

 private:
  friend class TweenManager;
  // Advances by dt; false once the tween is over.
  bool Step(float dt);
  void ApplyAt(float loopPosition, int loop);
  void Finish(bool callComplete);
  bool targetGone() const { return boundToObject_ && !targetRef_; }

  float duration_;
  Start start_;
  Apply apply_;
  Ease ease_ = Ease::Unset;
  float delay_ = 0, delayLeft_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool ignoreTimeScale_ = false;
  Callback onUpdate_, onComplete_;
  const void* target_ = nullptr;
  Ref<Object> targetRef_;
  bool boundToObject_ = false;
  float elapsed_ = 0;
  bool started_ = false, killed_ = false;
};

using TweenPtr = std::shared_ptr<Tween>;

class TweenManager {
 public:
  // The manager of the current engine (created on first use), or of a given engine.
  static TweenManager& current();
  static TweenManager& of(const Engine& engine);
  // Drops the engine's manager and its tweens without callbacks (the engine is going away).
  static void Release(const Engine& engine);

  // Takes the tween into play; it first moves at the next step.
  TweenPtr Add(TweenPtr tween);
  // One frame: every tween that was playing when the step began advances once. Callbacks may
  // add and kill tweens.
  void Update(float deltaTime, float unscaledDeltaTime);

  // Kills every tween of the target; returns how many.
  int Kill(const void* target, bool complete = false);
  int KillAll(bool complete = false);
  bool IsTweening(const void* target) const;
  int playingCount() const;

 private:
  std::vector<TweenPtr> tweens_;
};

// Builders: each returns a tween already in play on the current engine's manager, targeted at
// the transform (position, rotation and scale forms) or untargeted (values).
TweenPtr Move(Transform* transform, Vector3 to, float duration);
TweenPtr LocalMove(Transform* transform, Vector3 to, float duration);
// To a rotation given as Euler degrees, along the shortest way.
TweenPtr Rotate(Transform* transform, Vector3 toEuler, float duration);
TweenPtr LocalRotate(Transform* transform, Vector3 toEuler, float duration);
TweenPtr Scale(Transform* transform, Vector3 to, float duration);
TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
TweenPtr To(std::function<Color()> getter, std::function<void(Color)> setter, Color to, float duration);

}  // namespace engine::tween
