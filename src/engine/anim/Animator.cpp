/*
 * Steps animators with their engine's frame: OnEnable puts an animator on its engine's list, a
 * hook in onAnimate calls Advance on the listed ones that are active, and OnDisable takes it off.
 * Advance moves time_ on, takes at most one transition and ends in sample(), which poses
 * transforms and sends clip events. A state change runs leave() before enter(), because leave()
 * finds the old state through state_. The state is held as a name and looked up in the controller
 * at each use.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine {
namespace {

// The enabled animators of one engine, stepped by a hook of its animation step, which owns the list.
struct Running {
  std::vector<Ref<Animator>> list;
};

// The hook shares ownership of the list while the table holds weak pointers, so the table does not
// keep a list alive. Expired entries go before the search, so a new engine at a reused address
// cannot match an old one.
std::shared_ptr<Running> runningOf(Engine& engine) {
  static std::vector<std::pair<const Engine*, std::weak_ptr<Running>>> all;
  std::erase_if(all, [](const auto& e) { return e.second.expired(); });
  for (auto& [e, w] : all)
    if (e == &engine) return w.lock();
  auto r = std::make_shared<Running>();
  all.emplace_back(&engine, r);
  Engine* eng = &engine;
  engine.onAnimate.push_back([r, eng] {
    const float dt = eng->time().deltaTime();
    // A copy: behaviours and clip events may enable, disable or destroy animators.
    std::vector<Ref<Animator>> now = r->list;
    for (const auto& a : now)
      if (Animator* an = a.get(); an && an->isActiveAndEnabled()) an->Advance(dt);
    std::erase_if(r->list, [](const Ref<Animator>& x) { return !x; });
  });
  return r;
}

bool loops(const AnimationClip* c) { return c && (c->wrapMode == WrapMode::Loop || c->wrapMode == WrapMode::PingPong); }

}  // namespace

// The copy holds the same state name but starts it at time 0, without OnStateEnter; its behaviours
// are built when first needed.
Animator::Animator(const Animator& other)
    : Cloneable<Animator>(other), speed(other.speed), params_(other.params_), state_(other.state_) {
  // An override the original owns stays with it; the copy plays what that override wraps.
  RuntimeAnimatorController* c = other.controller_.get();
  for (const auto& o : other.owned_)
    if (o.get() == c) c = o->runtimeAnimatorController();
  controller_ = c;
  if (!c) state_.clear();
}

Animator::~Animator() = default;

// leave() runs while the old controller can still resolve state_. Behaviours are dropped because
// they are keyed by state name, which the new controller may also use. Nothing is sampled here, so
// the pose waits for the next Advance or Play.
void Animator::setRuntimeAnimatorController(RuntimeAnimatorController* c) {
  if (!state_.empty()) leave();
  controller_ = c;
  params_.clear();
  behaviours_.clear();
  state_.clear();
  time_ = 0.0f;
  if (const AnimatorController* b = c ? c->base() : nullptr) {
    params_ = b->parameters;
    if (!b->defaultState.empty()) enter(b->defaultState);
  }
}

// Earlier overrides stay in owned_, so the new one may wrap one of them.
AnimatorOverrideController* Animator::installOverride(std::unique_ptr<AnimatorOverrideController> o) {
  if (!o) return nullptr;
  AnimatorOverrideController* raw = o.get();
  owned_.push_back(std::move(o));
  controller_ = raw;
  return raw;
}

bool Animator::SetInteger(const std::string& n, int value) {
  auto it = params_.find(n);
  if (it == params_.end()) return false;
  it->second = value;
  return true;
}

int Animator::GetInteger(const std::string& n) const {
  auto it = params_.find(n);
  return it == params_.end() ? 0 : it->second;
}

// Null without a controller, without a state, or when the name is not in the base controller.
const AnimatorStateDesc* Animator::stateDesc() const {
  RuntimeAnimatorController* c = controller_.get();
  const AnimatorController* b = c ? c->base() : nullptr;
  return b && !state_.empty() ? b->state(state_) : nullptr;
}

// Instances are built on first use and reused at later entries, so they keep their own data
// between visits. An unknown type is logged at that first use and not at each entry.
Animator::Behaviours& Animator::behavioursOf(const AnimatorStateDesc& s) {
  auto [it, fresh] = behaviours_.try_emplace(s.name);
  if (fresh)
    for (const auto& d : s.behaviours) {
      if (auto b = StateMachineBehaviour::Create(d))
        it->second.list.push_back(std::move(b));
      else
        Log::warning("Animator: state \"" + s.name + "\" names the unknown behaviour \"" + d.type + "\"");
    }
  return it->second;
}

void Animator::enter(const std::string& s) {
  state_ = s;
  time_ = 0.0f;
  if (const AnimatorStateDesc* d = stateDesc())
    for (auto& b : behavioursOf(*d).list) b->OnStateEnter(*this, s);
}

void Animator::leave() {
  const AnimatorStateDesc* d = stateDesc();
  if (!d) return;
  // A copy, since a behaviour may change state_ while the name is being passed around.
  const std::string left = state_;
  for (auto& b : behavioursOf(*d).list) b->OnStateExit(*this, left);
}

bool Animator::Play(const std::string& s) {
  RuntimeAnimatorController* c = controller_.get();
  const AnimatorController* b = c ? c->base() : nullptr;
  // Checked before leave(), so an unknown name leaves the running state undisturbed.
  if (!b || !b->state(s)) return false;
  leave();
  enter(s);
  sample(0.0f);
  return true;
}

// Not wrapped for looping clips: 5 seconds into a 2 second clip gives 2.5. Without a loaded clip
// it is 0.
float Animator::normalizedTime() const {
  const AnimatorStateDesc* d = stateDesc();
  AnimationClip* clip = d ? controller_->clipOf(*d) : nullptr;
  return clip && clip->length > 0 ? time_ / clip->length : 0.0f;
}

void Animator::Advance(float dt) {
  RuntimeAnimatorController* c = controller_.get();
  const AnimatorController* b = c ? c->base() : nullptr;
  if (!b || !stateDesc()) return;
  const AnimatorStateDesc* cur = stateDesc();
  const float before = time_;
  time_ += dt * speed * cur->speed;
  const float norm = normalizedTime();
  // With no conditions all_of is true, so the exit time alone decides. For a 2 second clip and
  // exitTime 1, a step from 1.9 to 2.1 gives norm 1.05 and passes.
  auto fits = [&](const AnimatorTransition& t) {
    if (t.hasExitTime && norm < t.exitTime) return false;
    return std::all_of(t.conditions.begin(), t.conditions.end(),
                       [&](const AnimatorCondition& k) { return k.holds(GetInteger(k.parameter)); });
  };
  const AnimatorTransition* take = nullptr;
  // Skipping the current state as a target keeps an any-state transition from restarting it each
  // step while its conditions still hold.
  for (const auto& t : b->transitions)
    if (t.from.empty() && t.to != state_ && fits(t)) {
      take = &t;
      break;
    }
  if (!take)
    for (const auto& t : b->transitions)
      if (t.from == state_ && fits(t)) {
        take = &t;
        break;
      }
  if (take) {
    // Copied because behaviours run inside leave(), and the name should not depend on the
    // transition list after that.
    const std::string to = take->to;
    leave();
    enter(to);
    sample(0.0f);
    return;
  }
  sample(before);
}

void Animator::sample(float previousTime) {
  const AnimatorStateDesc* d = stateDesc();
  AnimationClip* clip = d ? controller_->clipOf(*d) : nullptr;
  Transform* root = transform();
  if (!clip || !root) return;
  const float len = clip->length;
  // Maps state time to clip time. With length 2, a looping clip turns 5 into 1 and -0.5, reached
  // with a negative speed, into 1.5; other clips hold their first or last pose.
  auto local = [&](float t) {
    if (!(len > 0)) return 0.0f;
    if (loops(clip)) {
      float w = std::fmod(t, len);
      return w < 0 ? w + len : w;
    }
    return std::clamp(t, 0.0f, len);
  };
  const float t = local(time_);
  for (const auto& curve : clip->curves) {
    Transform* target = curve.path.empty() ? root : root->Find(curve.path);
    if (!target) continue;
    const Vector3 v = curve.Evaluate(t);
    switch (curve.property) {
      case CurveProperty::Position: target->setLocalPosition(v); break;
      case CurveProperty::Euler: target->setLocalEulerAngles(v); break;
      case CurveProperty::Scale: target->setLocalScale(v); break;
    }
  }
  // Clip events passed in (previousTime, time_], each cycle of a looping clip once.
  if (clip->events.empty() || !(time_ > previousTime) || !(len > 0)) return;
  GameObject* g = gameObject();
  if (!g) return;
  const double from = previousTime, to = time_;
  const double firstCycle = loops(clip) ? std::floor(from / len) : 0.0;
  const double lastCycle = loops(clip) ? std::floor(to / len) : 0.0;
  std::vector<const engine::AnimationEvent*> due;
  for (double cyc = firstCycle; cyc <= lastCycle; ++cyc)
    for (const auto& e : clip->events) {
      // With length 2 and an event at 0.5, a looping step from 1.8 to 2.6 covers cycles 0 and 1:
      // 0.5 is already past, 2.5 is due, so it is sent once.
      const double at = cyc * len + e.time;
      if (at > from && at <= to) due.push_back(&e);
    }
  for (const auto* e : due) g->sendMessage(e->functionName, e->stringParameter);
}

void Animator::OnEnable() {
  if (GameObject* g = gameObject(); g && g->engine()) runningOf(*g->engine())->list.emplace_back(this);
}

void Animator::OnDisable() {
  if (GameObject* g = gameObject(); g && g->engine()) {
    auto r = runningOf(*g->engine());
    std::erase_if(r->list, [this](const Ref<Animator>& x) { return x.get() == this || !x; });
  }
}

void Animator::Register() {
  ComponentRegistry::Register(
      "Animator", [] { return std::make_unique<Animator>(); },
      [](Component& c, const ComponentFields& f) {
        auto& a = static_cast<Animator&>(c);
        // Runs the setter, so the default state is entered while the fields are being read.
        if (auto* ctl = f.asset<AnimatorController>("controller")) a.setRuntimeAnimatorController(ctl);
        a.speed = f.getFloat("speed", a.speed);
      });
}

}  // namespace engine
