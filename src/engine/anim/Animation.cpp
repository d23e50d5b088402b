/*
 * Plays named clips on an object and blends them into its transforms. While enabled, the component
 * sits in the engine's animate list, which calls Advance once a frame. Advance moves each playing
 * state's time, collects the events passed, steps the fades, samples the pose, stops the states
 * that ended and sends the events last. Play and CrossFade only set state fields; their effect
 * shows at the next Advance or Sample. State time runs on unwrapped, which lets events be counted
 * per cycle, and is folded into the clip's range only for sampling.
 */
#include "engine/anim/Animation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/anim/AnimateList.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine {
namespace {

WrapMode wrapFrom(const std::string& s, const ComponentFields& f) {
  if (s == "Default") return WrapMode::Default;
  if (s == "Once") return WrapMode::Once;
  if (s == "Loop") return WrapMode::Loop;
  if (s == "PingPong") return WrapMode::PingPong;
  if (s == "ClampForever") return WrapMode::ClampForever;
  // No return follows, so this function relies on fail not returning.
  f.fail("wrapMode", "must be Default, Once, Loop, PingPong or ClampForever");
}

}  // namespace

AnimationState::AnimationState(std::string name, Ref<AnimationClip> clip)
    : name_(std::move(name)), clip_(std::move(clip)) {}

float AnimationState::length() const {
  AnimationClip* c = clip_.get();
  return c ? c->length : 0.0f;
}

float AnimationState::normalizedTime() const {
  const float len = length();
  return len > 0 ? time / len : 0.0f;
}

// A state without a clip, or with one of zero length, ends up at time 0.
void AnimationState::setNormalizedTime(float t) { time = t * length(); }

Animation::Animation(const Animation& other)
    : Cloneable<Animation>(other),
      clip(other.clip),
      playAutomatically(other.playAutomatically),
      wrapMode(other.wrapMode) {
  // Time, weight, enabled and the fade fields are left at their defaults, which is what keeps the
  // copy's states stopped.
  for (const auto& s : other.states_) {
    auto copy = std::make_unique<AnimationState>(s->name_, s->clip_);
    copy->speed = s->speed;
    copy->wrapMode = s->wrapMode;
    states_.push_back(std::move(copy));
  }
}

Animation::~Animation() = default;

void Animation::AddClip(AnimationClip* c, const std::string& name) {
  if (!c) return;
  if (AnimationState* s = GetState(name)) {
    // Only the clip is swapped: time, weight, speed and whether the state is playing carry over.
    s->clip_ = c;
    return;
  }
  states_.push_back(std::make_unique<AnimationState>(name, Ref<AnimationClip>(c)));
}

void Animation::RemoveClip(const std::string& name) {
  // This destroys the state, so pointers from GetState to it must not be kept. Adding or removing
  // other states leaves them valid, as each state has its own allocation.
  std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->name() == name; });
}

AnimationState* Animation::GetState(const std::string& name) const {
  for (const auto& s : states_)
    if (s->name() == name) return s.get();
  return nullptr;
}

bool Animation::Play() {
  AnimationClip* c = clip.get();
  if (!c) return false;
  if (!GetState(c->name())) AddClip(c);
  return Play(c->name());
}

bool Animation::Play(const std::string& name, PlayMode) {
  AnimationState* target = GetState(name);
  if (!target) return false;
  for (auto& s : states_)
    if (s.get() != target) stopState(*s);
  if (!target->enabled) target->time = 0.0f;
  target->enabled = true;
  target->weight = 1.0f;
  // Cancels a fade under way, which would otherwise go on pulling the weight away from 1.
  target->fadeSpeed_ = 0.0f;
  return true;
}

bool Animation::CrossFade(const std::string& name, float fadeLength, PlayMode mode) {
  // Written as a negation so that NaN also goes to Play.
  if (!(fadeLength > 0)) return Play(name, mode);
  AnimationState* target = GetState(name);
  if (!target) return false;
  // The rate assumes a full 0 to 1 change: a length of 0.25 gives 4 per second. A state fading out
  // from weight 0.5 is therefore done in half the length.
  const float speed = 1.0f / fadeLength;
  for (auto& s : states_) {
    if (s.get() == target || !s->enabled) continue;
    s->fadeTarget_ = 0.0f;
    s->fadeSpeed_ = speed;
  }
  // A state already playing, even one fading out, keeps its time and weight and rises from there
  // without a jump.
  if (!target->enabled) {
    target->time = 0.0f;
    target->weight = 0.0f;
    target->enabled = true;
  }
  target->fadeTarget_ = 1.0f;
  target->fadeSpeed_ = speed;
  return true;
}

void Animation::stopState(AnimationState& s) {
  s.enabled = false;
  s.time = 0.0f;
  s.weight = 0.0f;
  s.fadeSpeed_ = 0.0f;
}

void Animation::Stop() {
  for (auto& s : states_) stopState(*s);
}

void Animation::Stop(const std::string& name) {
  if (AnimationState* s = GetState(name)) stopState(*s);
}

bool Animation::IsPlaying(const std::string& name) const {
  AnimationState* s = GetState(name);
  return s && s->enabled;
}

bool Animation::isPlaying() const {
  return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled; });
}

WrapMode Animation::modeOf(const AnimationState& s) const {
  if (s.wrapMode != WrapMode::Default) return s.wrapMode;
  if (wrapMode != WrapMode::Default) return wrapMode;
  if (AnimationClip* c = s.clip(); c && c->wrapMode != WrapMode::Default) return c->wrapMode;
  // Default is never returned, so callers need to handle only the concrete modes.
  return WrapMode::Once;
}

float Animation::wrappedTime(const AnimationState& s) const {
  const float len = s.length();
  if (!(len > 0)) return 0.0f;
  switch (modeOf(s)) {
    case WrapMode::Loop: {
      float t = std::fmod(s.time, len);
      // fmod keeps the sign of its input: with a length of 2, time 5 gives 1, while -0.5 gives
      // -0.5 and is shifted to 1.5.
      return t < 0 ? t + len : t;
    }
    case WrapMode::PingPong: {
      float t = std::fmod(s.time, 2 * len);
      if (t < 0) t += 2 * len;
      // The second half of the double-length cycle runs backwards: with a length of 2, time 3
      // shows 1.
      return t > len ? 2 * len - t : t;
    }
    // Once and ClampForever both hold the nearer end of the clip.
    default: return std::clamp(s.time, 0.0f, len);
  }
}

// The events of a clip passed while its unwrapped time went from `from` to `to` (forward
// only), each cycle once, in time order: a long frame catches up on every cycle it spans.
static void dueEvents(const AnimationClip& clip, WrapMode mode, double from, double to,
               std::vector<const AnimationEvent*>& out) {
  const double len = clip.length;
  if (clip.events.empty() || !(to > from)) return;
  if (!(len > 0) || (mode != WrapMode::Loop && mode != WrapMode::PingPong)) {
    // The range leaves out its start and includes its end, so an event exactly on a frame boundary
    // is not sent again by the next frame.
    for (const auto& e : clip.events)
      if (e.time > from && e.time <= to) out.push_back(&e);
    return;
  }
  const double period = mode == WrapMode::PingPong ? 2 * len : len;
  std::vector<std::pair<double, const AnimationEvent*>> due;
  // Looping a clip of length 1 from 0.9 to 2.3 visits cycles 0, 1 and 2; an event at 0.25 falls
  // due at 1.25 and 2.25, so it is listed twice.
  for (double cyc = std::floor(from / period); cyc <= std::floor(to / period); ++cyc)
    for (const auto& e : clip.events) {
      const double at = cyc * period + e.time;
      if (at > from && at <= to) due.emplace_back(at, &e);
      if (mode == WrapMode::PingPong) {  // and on the way back
        // With a length of 2, an event at 0.5 is passed again at 3.5.
        const double back = cyc * period + 2 * len - e.time;
        // At the turning point both times are equal, and the event must count once.
        if (back != at && back > from && back <= to) due.emplace_back(back, &e);
      }
    }
  // Events were gathered in clip order, not time order. The stable sort keeps those due at the
  // same moment in the order they were found.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& d : due) out.push_back(d.second);
}

void Animation::Advance(float dt) {
  std::vector<AnimationState*> ended;
  std::vector<const AnimationEvent*> events;
  for (auto& s : states_) {
    if (!s->enabled) continue;
    const float before = s->time;
    s->time += dt * s->speed;
    if (AnimationClip* c = s->clip(); c && !c->events.empty()) dueEvents(*c, modeOf(*s), before, s->time, events);
    if (s->fadeSpeed_ > 0) {
      const float step = s->fadeSpeed_ * dt;
      // Clamping with min and max lands the weight exactly on its target, which the equality test
      // below depends on.
      if (s->weight < s->fadeTarget_)
        s->weight = std::min(s->fadeTarget_, s->weight + step);
      else
        s->weight = std::max(s->fadeTarget_, s->weight - step);
      if (s->weight == s->fadeTarget_) {
        s->fadeSpeed_ = 0.0f;
        if (s->fadeTarget_ <= 0) ended.push_back(s.get());
      }
    }
    const float len = s->length();
    // Only Once ends by itself, past the end or, with negative speed, before the start.
    // ClampForever stays enabled and holds its pose.
    if (modeOf(*s) == WrapMode::Once && (s->time >= len || s->time < 0)) ended.push_back(s.get());
  }
  // The last pose of an ending state is shown before it stops.
  Sample();
  for (AnimationState* s : ended) stopState(*s);
  // Last: a receiver may change or destroy this component.
  if (events.empty()) return;
  GameObject* g = gameObject();
  if (!g) return;
  // Copies: a receiver may unload the clips.
  std::vector<AnimationEvent> send;
  for (const AnimationEvent* e : events) send.push_back(*e);
  Ref<GameObject> self(g);
  for (const AnimationEvent& e : send) {
    // Checked before each message, since an earlier receiver may have destroyed or deactivated the
    // object. No member of this component is used from here on.
    if (!self || !self->activeInHierarchy()) break;
    self->sendMessage(e.functionName, e.stringParameter);
  }
}

void SampleClips(Transform* root, const std::vector<ClipSample>& clips) {
  if (!root) return;
  struct Blend {
    Transform* target;
    CurveProperty property;
    Vector3 sum;
    float weight;
  };
  std::vector<Blend> blends;
  for (const ClipSample& s : clips) {
    if (!s.clip || !(s.weight > 0)) continue;
    for (const auto& curve : s.clip->curves) {
      Transform* target = curve.path.empty() ? root : root->Find(curve.path);
      // Curves whose path names no object are skipped; the clip's other curves still apply.
      if (!target) continue;
      auto it = std::find_if(blends.begin(), blends.end(),
                             [&](const Blend& b) { return b.target == target && b.property == curve.property; });
      if (it == blends.end()) it = blends.insert(blends.end(), Blend{target, curve.property, {}, 0.0f});
      it->sum += curve.Evaluate(s.time) * s.weight;
      it->weight += s.weight;
    }
  }
  for (const auto& b : blends) {
    // Dividing by the total weight makes this a mean: 2 at weight 0.25 and 6 at 0.75 give 5. A
    // property animated by one clip gets its full value even while that clip is fading.
    const Vector3 v = b.sum * (1.0f / b.weight);
    switch (b.property) {
      case CurveProperty::Position: b.target->setLocalPosition(v); break;
      case CurveProperty::Euler: b.target->setLocalEulerAngles(v); break;
      case CurveProperty::Scale: b.target->setLocalScale(v); break;
    }
  }
}

void Animation::Sample() {
  std::vector<ClipSample> clips;
  for (const auto& s : states_)
    if (s->enabled && s->clip()) clips.push_back({s->clip(), wrappedTime(*s), s->weight});
  SampleClips(transform(), clips);
}

void Animation::OnEnable() {
  AnimateList<Animation>::add(this);
  // On enabling, so that whoever made the object can still choose another clip at once.
  if (playAutomatically && !isPlaying()) Play();
}

// The states stay enabled with their times, so enabling the component again resumes them: OnEnable
// calls Play only when nothing is playing.
void Animation::OnDisable() { AnimateList<Animation>::remove(this); }

void Animation::Register() {
  ComponentRegistry::Register(
      "Animation", [] { return std::make_unique<Animation>(); },
      [](Component& c, const ComponentFields& f) {
        auto& a = static_cast<Animation&>(c);
        for (Object* o : f.assets("clips")) {
          auto* listed = dynamic_cast<AnimationClip*>(o);
          if (!listed) f.fail("clips", "refers to an asset that is not an AnimationClip");
          a.AddClip(listed);
        }
        if (AnimationClip* d = f.asset<AnimationClip>("clip")) {
          a.clip = d;
          // A default clip whose name is already listed gets no second state.
          if (!a.GetState(d->name())) a.AddClip(d);
        }
        a.playAutomatically = f.getBool("playAutomatically", a.playAutomatically);
        if (f.has("wrapMode")) a.wrapMode = wrapFrom(f.getString("wrapMode"), f);
      });
}

}  // namespace engine
