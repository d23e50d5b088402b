/*
 * Plays clips on numbered tracks and poses the owner's bones from them. Advance is one step:
 * Update moves the current entries on, fades out the ones they replaced and starts queued entries
 * that are due, then Apply samples the clips. Track changes never call listeners directly; they
 * append to pending_, and drain delivers once the tracks are settled, so a listener may change
 * them again. Ended entries wait in retired_ until an Update outside a drain frees them, so their
 * End can still be delivered.
 */
#include "engine/anim/SkeletonAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/anim/AnimateList.h"
#include "engine/anim/Animation.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine {
namespace {

constexpr int kMaxTracks = 64;
// A long frame over a very short looping clip fires at most this many of its loops.
constexpr double kMaxCatchUpLoops = 100;

}  // namespace

// The base class is initialised before clip_, so the name is read from the parameter before it is
// moved from.
SkeletonTrackEntry::SkeletonTrackEntry(int track, Ref<AnimationClip> clip, bool loop)
    : Object(clip ? clip->name() : std::string()), Loop(loop), track_(track), clip_(std::move(clip)) {}

float SkeletonTrackEntry::AnimationEnd() const {
  AnimationClip* c = clip_.get();
  return c ? c->length : 0.0f;
}

float SkeletonTrackEntry::AnimationTime() const {
  const float len = AnimationEnd();
  if (!(len > 0)) return 0.0f;
  if (!Loop) return std::clamp(TrackTime, 0.0f, len);
  const float t = std::fmod(TrackTime, len);
  return t < 0 ? t + len : t;
}

SkeletonAnimationState::SkeletonAnimationState(SkeletonAnimation& owner)
    : Object("AnimationState"), owner_(owner) {}

SkeletonAnimationState::~SkeletonAnimationState() = default;

void SkeletonAnimationState::SetMix(const std::string& from, const std::string& to, float duration) {
  mixes_[{from, to}] = std::max(duration, 0.0f);
}

float SkeletonAnimationState::GetMix(const std::string& from, const std::string& to) const {
  auto it = mixes_.find({from, to});
  // DefaultMix is a public field that can be set below zero, so it is clamped on reading; SetMix
  // clamps on storing.
  return it != mixes_.end() ? it->second : std::max(DefaultMix, 0.0f);
}

AnimationClip* SkeletonAnimationState::find(const std::string& name) const {
  if (AnimationClip* c = owner_.FindClip(name)) return c;
  std::string known;
  for (AnimationClip* c : owner_.clips()) known += (known.empty() ? "" : ", ") + c->name();
  Log::error("SkeletonAnimation \"" + owner_.name() + "\": no animation \"" + name + "\" (it has: " +
             (known.empty() ? "none" : known) + ")");
  return nullptr;
}

SkeletonAnimationState::Track& SkeletonAnimationState::track(int index) {
  // Growing the vector can move the tracks, so a Track& must not be used after anything that may
  // call this again, a listener included.
  if (static_cast<std::size_t>(index) >= tracks_.size()) tracks_.resize(static_cast<std::size_t>(index) + 1);
  return tracks_[static_cast<std::size_t>(index)];
}

// Takes ownership of an entry that has left its track. Its own fade-out partner is retired first,
// so the older clip's End is heard first. The queued Ref does not keep the entry alive; retired_
// does. Callers must run drain afterwards to deliver.
void SkeletonAnimationState::retire(std::unique_ptr<SkeletonTrackEntry> e) {
  if (!e) return;
  retire(std::move(e->mixingFrom_));
  pending_.push_back({Kind::End, Ref<SkeletonTrackEntry>(e.get()), {}});
  retired_.push_back(std::move(e));
}

void SkeletonAnimationState::begin(Track& t, std::unique_ptr<SkeletonTrackEntry> next, float overshoot) {
  std::unique_ptr<SkeletonTrackEntry> old = std::move(t.current);
  // With a mix, the old entry lives on inside the new one and its End waits until the fade is
  // over; without one, it ends here, before the new entry's Start.
  if (old && next->MixDuration > 0) {
    // Only the newest pair blends: an older fade-out ends here.
    retire(std::move(old->mixingFrom_));
    next->mixingFrom_ = std::move(old);
  } else {
    retire(std::move(old));
  }
  next->TrackTime = overshoot;
  next->MixTime = 0.0f;
  pending_.push_back({Kind::Start, Ref<SkeletonTrackEntry>(next.get()), {}});
  t.current = std::move(next);
}

SkeletonTrackEntry* SkeletonAnimationState::SetAnimation(int index, const std::string& name, bool loop) {
  if (index < 0 || index >= kMaxTracks) {
    Log::error("SkeletonAnimation \"" + owner_.name() + "\": track " + std::to_string(index) + " is outside 0.." +
               std::to_string(kMaxTracks - 1));
    return nullptr;
  }
  AnimationClip* clip = find(name);
  if (!clip) return nullptr;
  Track& t = track(index);
  t.queue.clear();  // never started: nothing to tell
  auto e = std::make_unique<SkeletonTrackEntry>(index, Ref<AnimationClip>(clip), loop);
  SkeletonTrackEntry* out = e.get();
  // The mix has to be known before begin, which decides from it whether the old entry fades or
  // ends.
  if (t.current) e->MixDuration = GetMix(t.current->name(), name);
  begin(t, std::move(e), 0.0f);
  drain();
  return out;  // freed at the next Update at the earliest, even if a listener replaced it
}

SkeletonTrackEntry* SkeletonAnimationState::AddAnimation(int index, const std::string& name, bool loop,
                                                         float delay) {
  if (index < 0 || index >= kMaxTracks || !std::isfinite(delay)) {
    Log::error("SkeletonAnimation \"" + owner_.name() + "\": AddAnimation needs a track in 0.." +
               std::to_string(kMaxTracks - 1) + " and a finite delay");
    return nullptr;
  }
  AnimationClip* clip = find(name);
  if (!clip) return nullptr;
  Track& t = track(index);
  // The predecessor is the last queued entry, or the current one if nothing is queued; both the
  // mix and the delay are relative to it.
  SkeletonTrackEntry* last = t.queue.empty() ? t.current.get() : t.queue.back().get();
  if (!last) return SetAnimation(index, name, loop);
  auto e = std::make_unique<SkeletonTrackEntry>(index, Ref<AnimationClip>(clip), loop);
  e->MixDuration = GetMix(last->name(), name);
  // After a clip of length 2 with a mix of 0.2, delay 0 gives 1.8, so the fade finishes as the
  // clip does; delay -0.5 gives 1.3, and delay 0.5 is taken as it is. A looping predecessor counts
  // as one loop long.
  e->Delay = delay > 0 ? delay : std::max(0.0f, last->AnimationEnd() - e->MixDuration + delay);
  SkeletonTrackEntry* out = e.get();
  t.queue.push_back(std::move(e));
  return out;
}

void SkeletonAnimationState::ClearTrack(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return;
  Track& t = tracks_[static_cast<std::size_t>(index)];
  t.queue.clear();
  retire(std::move(t.current));
  drain();
}

// Every track is emptied before the single drain, so End listeners find them all cleared, and one
// that adds a track cannot grow tracks_ under this loop.
void SkeletonAnimationState::ClearTracks() {
  for (auto& t : tracks_) {
    t.queue.clear();
    retire(std::move(t.current));
  }
  drain();
}

SkeletonTrackEntry* SkeletonAnimationState::GetCurrent(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return nullptr;
  return tracks_[static_cast<std::size_t>(index)].current.get();
}

void SkeletonAnimationState::advance(SkeletonTrackEntry& e, float dt, bool fire) {
  const double before = e.TrackTime;
  e.TrackTime += dt;
  if (!fire || !(dt > 0)) return;
  const double now = e.TrackTime, len = e.AnimationEnd();
  AnimationClip* clip = e.clip();
  std::vector<std::pair<double, Pending>> due;
  if (e.Loop && len > 0) {
    // Scanning starts in the loop of the last event time, or later if the cap cuts in. The initial
    // -1 is raised to 0 for the loop number only; the comparison below still uses -1, so an event
    // at time 0 fires on the first step.
    const double first = std::max(std::floor(std::max(e.lastEventTime_, 0.0f) / len), std::floor(now / len) - kMaxCatchUpLoops);
    for (double cyc = first; cyc <= std::floor(now / len); ++cyc) {
      if (clip)
        for (const auto& ev : clip->events) {
          const double at = cyc * len + ev.time;
          if (at > e.lastEventTime_ && at <= now)
            due.push_back({at, {Kind::Event, Ref<SkeletonTrackEntry>(&e),
                                {ev.functionName, ev.intParameter, ev.floatParameter, ev.stringParameter, ev.time}}});
        }
      const double end = (cyc + 1) * len;
      if (end > before && end <= now) due.push_back({end, {Kind::Complete, Ref<SkeletonTrackEntry>(&e), {}}});
    }
  } else {
    if (clip)
      for (const auto& ev : clip->events)
        if (ev.time > e.lastEventTime_ && ev.time <= std::min(now, std::max(len, 0.0)))
          due.push_back({ev.time, {Kind::Event, Ref<SkeletonTrackEntry>(&e),
                                   {ev.functionName, ev.intParameter, ev.floatParameter, ev.stringParameter, ev.time}}});
    // A clip of length 0 comes here even when looping and completes once, on its first firing
    // step.
    if (!e.completedOnce_ && now >= len) {
      e.completedOnce_ = true;
      due.push_back({len, {Kind::Complete, Ref<SkeletonTrackEntry>(&e), {}}});
    }
  }
  e.lastEventTime_ = static_cast<float>(now);
  // Stability keeps the order of insertion for equal times: an event on the clip's last instant
  // comes before that loop's Complete, and an event at time 0 of the next loop comes after it.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& d : due) pending_.push_back(std::move(d.second));
}

void SkeletonAnimationState::Update(float dt) {
  // A listener may call Update; freeing entries then would destroy ones whose notifications are
  // still being delivered.
  if (!draining_) retired_.clear();
  if (!std::isfinite(dt) || dt < 0) return;
  dt *= TimeScale;
  for (auto& t : tracks_) {
    SkeletonTrackEntry* cur = t.current.get();
    if (!cur) continue;
    const float step = dt * cur->TimeScale;
    if (SkeletonTrackEntry* from = cur->mixingFrom_.get()) {
      advance(*from, dt * from->TimeScale, false);
      cur->MixTime += step;
      if (cur->MixTime >= cur->MixDuration) retire(std::move(cur->mixingFrom_));
    }
    advance(*cur, step, true);
    // At most one queued entry starts per track and Update. With Delay 1.0 and the current entry
    // at 1.1, the next one starts at 0.1; its lastEventTime_ is still -1, so events in that first
    // 0.1 fire on its next step.
    if (!t.queue.empty() && cur->TrackTime >= t.queue.front()->Delay) {
      std::unique_ptr<SkeletonTrackEntry> next = std::move(t.queue.front());
      t.queue.pop_front();
      const float overshoot = cur->TrackTime - next->Delay;
      begin(t, std::move(next), overshoot);
    }
  }
  drain();
}

void SkeletonAnimationState::Apply() {
  Transform* root = owner_.transform();
  if (!root) return;
  for (const auto& t : tracks_) {
    const SkeletonTrackEntry* cur = t.current.get();
    if (!cur) continue;
    std::vector<ClipSample> clips;
    float alpha = 1.0f;
    if (const SkeletonTrackEntry* from = cur->mixingFrom_.get(); from && cur->MixDuration > 0) {
      // With MixTime 0.05 of MixDuration 0.2, alpha is 0.25: the old clip weighs 0.75 and the new
      // one 0.25.
      alpha = std::clamp(cur->MixTime / cur->MixDuration, 0.0f, 1.0f);
      clips.push_back({from->clip(), from->AnimationTime(), 1.0f - alpha});
    }
    clips.push_back({cur->clip(), cur->AnimationTime(), alpha});
    SampleClips(root, clips);
  }
}

// Delivers until nothing is pending. A nested call from a listener returns at once, because the
// outer loop picks up what it added. Each batch is moved to a local first, since listeners append
// to pending_ while it is being walked.
void SkeletonAnimationState::drain() {
  if (draining_) return;
  draining_ = true;
  Ref<SkeletonAnimationState> self(this);
  while (!pending_.empty()) {
    std::vector<Pending> now = std::move(pending_);
    pending_.clear();
    for (Pending& p : now) {
      SkeletonTrackEntry* e = p.entry.get();
      if (!e) continue;
      // Copies: a listener may replace itself.
      switch (p.kind) {
        case Kind::Start:
          if (auto f = Start) f(e);
          break;
        case Kind::End:
          if (auto f = End) f(e);
          break;
        case Kind::Complete:
          if (auto f = Complete) f(e);
          break;
        case Kind::Event:
          if (auto f = Event) f(e, p.event);
          break;
      }
      // From here on only locals may be touched, so draining_ is not reset either.
      if (!self) return;  // the component went with a listener's DestroyImmediate
    }
  }
  draining_ = false;
}

// The state only stores the reference here; clips_ is declared after state_ and is not constructed
// yet.
SkeletonAnimation::SkeletonAnimation() : state_(std::make_unique<SkeletonAnimationState>(*this)) {}

// A state is bound to its owner by reference, so the copy builds a new one and takes over only
// these two settings; pair mixes, listeners and tracks start empty.
SkeletonAnimation::SkeletonAnimation(const SkeletonAnimation& other)
    : Cloneable<SkeletonAnimation>(other),
      loop(other.loop),
      timeScale(other.timeScale),
      state_(std::make_unique<SkeletonAnimationState>(*this)),
      clips_(other.clips_),
      startName_(other.startName_) {
  state_->DefaultMix = other.state_->DefaultMix;
  state_->TimeScale = other.state_->TimeScale;
}

SkeletonAnimation::~SkeletonAnimation() = default;

void SkeletonAnimation::AddClip(AnimationClip* clip) {
  if (!clip) return;
  // A clip of the same name is replaced in place. Entries already playing hold their own reference
  // to the earlier clip.
  for (auto& c : clips_)
    if (c && c->name() == clip->name()) {
      c = clip;
      return;
    }
  clips_.emplace_back(clip);
}

AnimationClip* SkeletonAnimation::FindClip(const std::string& name) const {
  for (const auto& c : clips_)
    if (AnimationClip* x = c.get(); x && x->name() == name) return x;
  return nullptr;
}

std::vector<AnimationClip*> SkeletonAnimation::clips() const {
  std::vector<AnimationClip*> out;
  for (const auto& c : clips_)
    if (c) out.push_back(c.get());
  return out;
}

std::string SkeletonAnimation::AnimationName() const {
  SkeletonTrackEntry* e = state_->GetCurrent(0);
  return e ? e->name() : std::string();
}

void SkeletonAnimation::setAnimationName(const std::string& name) {
  // A clip that has run to its end stays current on the track, so naming it again does not restart
  // it; SetAnimation does.
  if (name == AnimationName()) return;
  if (name.empty())
    state_->ClearTrack(0);
  else
    state_->SetAnimation(0, name, loop);
}

void SkeletonAnimation::Advance(float dt) {
  // Listeners run inside Update and may destroy this component, so it is checked before the pose.
  Ref<SkeletonAnimation> self(this);
  state_->Update(dt * timeScale);
  if (self) state_->Apply();
}

void SkeletonAnimation::Start() {
  // An animation already set on track 0 wins over the configured one. Applying at once shows the
  // first pose without waiting for an Advance.
  if (!startName_.empty() && AnimationName().empty()) {
    state_->SetAnimation(0, startName_, loop);
    state_->Apply();
  }
}

void SkeletonAnimation::OnEnable() { AnimateList<SkeletonAnimation>::add(this); }

void SkeletonAnimation::OnDisable() { AnimateList<SkeletonAnimation>::remove(this); }

void SkeletonAnimation::Register() {
  ComponentRegistry::Register(
      "SkeletonAnimation", [] { return std::make_unique<SkeletonAnimation>(); },
      [](Component& c, const ComponentFields& f) {
        auto& a = static_cast<SkeletonAnimation&>(c);
        // Clips are added first because the animationName check below looks the name up among
        // them.
        for (Object* o : f.assets("clips")) {
          auto* clip = dynamic_cast<AnimationClip*>(o);
          if (!clip) f.fail("clips", "refers to an asset that is not an AnimationClip");
          a.AddClip(clip);
        }
        a.startName_ = f.getString("animationName", a.startName_);
        if (!a.startName_.empty() && !a.FindClip(a.startName_))
          f.fail("animationName", "names no clip of \"clips\"");
        a.loop = f.getBool("loop", a.loop);
        a.timeScale = f.getFloat("timeScale", a.timeScale);
      });
}

}  // namespace engine
