/*
 * Plays tweens frame by frame. A builder wraps a getter and a setter into a start and an apply
 * function and adds the tween to the current engine's manager; Update then steps it through its
 * delay, one reading of the start value and the eased positions until Finish. The killed_ flag is
 * the one mark of an ended tween, and the manager sweeps marked tweens out after its pass.
 * Managers live in one static list keyed by engine address, so an engine's entry must be released
 * before another engine can occupy that address.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Transform.h"

namespace engine::tween {

// A negative or non-finite duration becomes 0, and such a tween finishes in its first step after
// the delay.
Tween::Tween(float duration, Start start, Apply apply)
    : duration_(std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f),
      start_(std::move(start)),
      apply_(std::move(apply)) {}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  // delay_ keeps the configured value while delayLeft_ counts down. Setting a delay on a tween
  // that has already started holds it where it is until the wait is over.
  delay_ = delayLeft_ = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  loops_ = loops < 0 ? -1 : std::max(loops, 1);
  loopType_ = type;
  return *this;
}

Tween& Tween::OnUpdate(Callback cb) {
  onUpdate_ = std::move(cb);
  return *this;
}

Tween& Tween::OnComplete(Callback cb) {
  onComplete_ = std::move(cb);
  return *this;
}

Tween& Tween::SetUpdate(bool ignoreTimeScale) {
  ignoreTimeScale_ = ignoreTimeScale;
  return *this;
}

Tween& Tween::SetTarget(const void* target) {
  target_ = target;
  // Dropping the object binding keeps the tween from ending with an object it was tied to earlier.
  targetRef_ = nullptr;
  boundToObject_ = false;
  return *this;
}

Tween& Tween::SetTarget(Object* target) {
  target_ = target;
  targetRef_ = target;
  // targetRef_ is null both for a tween without an object and for one whose object is gone; this
  // flag tells the two apart.
  boundToObject_ = target != nullptr;
  return *this;
}

int Tween::completedLoops() const {
  if (duration_ <= 0) return started_ ? 1 : 0;
  int done = static_cast<int>(std::floor(elapsed_ / duration_));
  // elapsed_ can pass the end in the last step: with duration 2 and 3 loops, 9 seconds would count
  // as 4 loops without the cap.
  return loops_ > 0 ? std::min(done, loops_) : done;
}

void Tween::ApplyAt(float loopPosition, int loop) {
  // Loops count from 0, so odd ones run backwards. Mirroring before the ease makes the way back
  // retrace the same curve: position 0.25 in loop 1 is eased as 0.75.
  float fraction = loopType_ == LoopType::Yoyo && loop % 2 == 1 ? 1 - loopPosition : loopPosition;
  if (apply_) apply_(Evaluate(ease_, fraction));
}

bool Tween::Step(float dt) {
  if (killed_) return false;
  // Tested before anything else, so no callback runs for a destroyed target.
  if (targetGone()) {
    killed_ = true;
    return false;
  }
  if (delayLeft_ > 0) {
    if (dt < delayLeft_) {
      delayLeft_ -= dt;
      return true;
    }
    // Time left over from the delay is played in the same step: a delay of 0.5 and a dt of 0.7
    // leave 0.2.
    dt -= delayLeft_;
    delayLeft_ = 0;
  }
  if (!started_) {
    // Set before the call, so that a start function which completes its own tween doesn't make
    // Finish start it again.
    started_ = true;
    if (start_) start_();
    if (killed_) return false;
  }
  elapsed_ += dt;
  if (duration_ <= 0 || (loops_ > 0 && elapsed_ >= duration_ * static_cast<float>(loops_))) {
    Finish(true);
    return false;
  }
  // With duration 2 and 5 seconds elapsed, the loop is 2 and the position in it 0.5.
  int loop = static_cast<int>(std::floor(elapsed_ / duration_));
  ApplyAt((elapsed_ - static_cast<float>(loop) * duration_) / duration_, loop);
  if (onUpdate_) onUpdate_();
  // The apply function or the update callback may have killed the tween just now.
  return !killed_;
}

// The end of the last loop played; on a natural end the update callback runs before the
// complete one, as at every other step.
void Tween::Finish(bool natural) {
  if (killed_) return;
  // Marked first, so a callback that kills or completes this tween again returns at once instead
  // of recursing.
  killed_ = true;
  if (targetGone()) return;
  // Completing a tween still in its delay must read the start value first, since the apply
  // function mixes from it.
  if (!started_) {
    started_ = true;
    if (start_) start_();
  }
  // The last loop decides where the value ends: two Yoyo loops finish in loop 1, whose fraction is
  // 1 - 1 = 0, back at the start. An endless tween ends in the loop it has reached.
  int last = loops_ > 0 ? loops_ - 1 : std::max(completedLoops(), 0);
  ApplyAt(1, last);
  if (natural && onUpdate_) onUpdate_();
  if (onComplete_) onComplete_();
}

void Tween::Kill(bool complete) {
  if (killed_) return;
  if (complete)
    Finish(false);
  else
    killed_ = true;
}

namespace {

// The manager is held by pointer so that references handed out by of() stay valid when the list
// grows or closes a gap.
struct Slot {
  const Engine* engine;
  std::unique_ptr<TweenManager> manager;
};

std::vector<Slot>& slots() {
  static std::vector<Slot> all;
  return all;
}

}  // namespace

TweenManager& TweenManager::of(const Engine& engine) {
  auto& all = slots();
  for (auto& s : all)
    if (s.engine == &engine) return *s.manager;
  all.push_back({&engine, std::make_unique<TweenManager>()});
  return *all.back().manager;
}

TweenManager& TweenManager::current() {
  if (Engine* e = Engine::current()) return of(*e);
  static TweenManager detached;  // no engine: nothing steps it
  return detached;
}

void TweenManager::Release(const Engine& engine) {
  auto& all = slots();
  auto it = std::find_if(all.begin(), all.end(), [&](const Slot& s) { return s.engine == &engine; });
  if (it == all.end()) return;
  // Taken out before the erase, so the list is already consistent when the tweens and whatever
  // their callbacks captured are destroyed. Marking them killed shows holders of a TweenPtr that
  // they are no longer active.
  auto gone = std::move(it->manager);
  all.erase(it);
  for (auto& t : gone->tweens_) t->killed_ = true;
}

TweenPtr TweenManager::Add(TweenPtr tween) {
  // Null, ended and already listed tweens are returned without being added; a second entry would
  // advance the tween twice a frame.
  if (tween && !tween->killed_ && std::find(tweens_.begin(), tweens_.end(), tween) == tweens_.end())
    tweens_.push_back(tween);
  return tween;
}

void TweenManager::Update(float deltaTime, float unscaledDeltaTime) {
  if (tweens_.empty()) return;
  // The copy keeps the loop valid while callbacks add or kill tweens, and keeps each tween alive
  // during its step. Added tweens wait for the next update, and one killed earlier in this pass
  // returns from Step at once.
  auto playing = tweens_;
  for (auto& t : playing) {
    try {
      t->Step(t->ignoreTimeScale_ ? unscaledDeltaTime : deltaTime);
    } catch (const std::exception& e) {
      // One failing callback ends its own tween, not the others.
      t->killed_ = true;
      Log::error(std::string("Tween callback failed: ") + e.what());
    }
  }
  std::erase_if(tweens_, [](const TweenPtr& t) { return t->killed_; });
}

int TweenManager::Kill(const void* target, bool complete) {
  // Collected first because complete callbacks may change tweens_. A null target matches nothing,
  // so untargeted tweens are left alone.
  std::vector<TweenPtr> found;
  for (auto& t : tweens_)
    if (!t->killed_ && t->target_ == target && target) found.push_back(t);
  for (auto& t : found) t->Kill(complete);
  std::erase_if(tweens_, [](const TweenPtr& t) { return t->killed_; });
  return static_cast<int>(found.size());
}

int TweenManager::KillAll(bool complete) {
  auto found = tweens_;
  int n = 0;
  // Only tweens still live at their turn are counted, so one killed by an earlier callback is left
  // out.
  for (auto& t : found)
    if (!t->killed_) {
      t->Kill(complete);
      ++n;
    }
  std::erase_if(tweens_, [](const TweenPtr& t) { return t->killed_; });
  return n;
}

bool TweenManager::IsTweening(const void* target) const {
  return target && std::any_of(tweens_.begin(), tweens_.end(),
                               [&](const TweenPtr& t) { return !t->killed_ && t->target_ == target; });
}

int TweenManager::playingCount() const {
  // Ended tweens can remain listed until the next sweep, so they are filtered out here.
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](const TweenPtr& t) { return !t->killed_; }));
}

namespace {

template <class V, class Get, class Set, class Mix>
TweenPtr valueTween(Object* target, Get get, Set set, V to, float duration, Mix mix) {
  // Shared by both functions: the start function writes the value and the apply function reads it
  // at every step.
  auto from = std::make_shared<V>();
  auto tween = std::make_shared<Tween>(
      duration, [from, get] { *from = get(); }, [from, set, to, mix](float k) { set(mix(*from, to, k)); });
  if (target) tween->SetTarget(target);
  return TweenManager::current().Add(tween);
}

// Unclamped mixing lets elastic and back eases carry the value past its end; a clamped mix would
// flatten the overshoot.
Vector3 mixVector(Vector3 a, Vector3 b, float k) { return Vector3::LerpUnclamped(a, b, k); }
Quaternion mixRotation(Quaternion a, Quaternion b, float k) { return Quaternion::SlerpUnclamped(a, b, k); }

template <class V, class Get, class Set, class Mix>
TweenPtr transformTween(Transform* t, Get get, Set set, V to, float duration, Mix mix) {
  // The reference is tested at each use, so a transform destroyed in mid-play is neither read nor
  // written.
  Ref<Transform> ref(t);
  return valueTween<V>(
      t, [ref, get] { return ref ? get(*ref) : V{}; },
      [ref, set](V v) {
        if (ref) set(*ref, v);
      },
      to, duration, mix);
}

}  // namespace

TweenPtr Move(Transform* transform, Vector3 to, float duration) {
  return transformTween<Vector3>(
      transform, [](Transform& t) { return t.position(); }, [](Transform& t, Vector3 v) { t.setPosition(v); }, to,
      duration, mixVector);
}

TweenPtr LocalMove(Transform* transform, Vector3 to, float duration) {
  return transformTween<Vector3>(
      transform, [](Transform& t) { return t.localPosition(); },
      [](Transform& t, Vector3 v) { t.setLocalPosition(v); }, to, duration, mixVector);
}

// The target becomes a quaternion at once, so full turns are lost: 360 degrees about an axis is
// the same rotation as 0.
TweenPtr Rotate(Transform* transform, Vector3 toEuler, float duration) {
  return transformTween<Quaternion>(
      transform, [](Transform& t) { return t.rotation(); }, [](Transform& t, Quaternion q) { t.setRotation(q); },
      Quaternion::Euler(toEuler), duration, mixRotation);
}

TweenPtr LocalRotate(Transform* transform, Vector3 toEuler, float duration) {
  return transformTween<Quaternion>(
      transform, [](Transform& t) { return t.localRotation(); },
      [](Transform& t, Quaternion q) { t.setLocalRotation(q); }, Quaternion::Euler(toEuler), duration, mixRotation);
}

TweenPtr Scale(Transform* transform, Vector3 to, float duration) {
  return transformTween<Vector3>(
      transform, [](Transform& t) { return t.localScale(); }, [](Transform& t, Vector3 v) { t.setLocalScale(v); },
      to, duration, mixVector);
}

// A missing getter starts from 0 and a missing setter drops the values. From 10 to 20, an eased
// fraction of 1.1 gives 21.
TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration) {
  return valueTween<float>(
      nullptr, [getter] { return getter ? getter() : 0.0f; },
      [setter](float v) {
        if (setter) setter(v);
      },
      to, duration, [](float a, float b, float k) { return a + (b - a) * k; });
}

// The tween has no target until the caller sets one, so Kill by target can't find it before then.
TweenPtr To(std::function<Color()> getter, std::function<void(Color)> setter, Color to, float duration) {
  return valueTween<Color>(
      nullptr, [getter] { return getter ? getter() : Color{}; },
      [setter](Color v) {
        if (setter) setter(v);
      },
      to, duration, [](Color a, Color b, float k) { return Color::LerpUnclamped(a, b, k); });
}

}  // namespace engine::tween
