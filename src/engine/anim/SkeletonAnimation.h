#pragma once
// The skeletal-animation component: a track-based player of a model's clips on its bone
// objects. Each track plays one entry at a time; SetAnimation replaces the current one,
// AddAnimation queues one after it. A change cross-fades over the mix duration of that pair
// of clips (SetMix) or the default mix, blending the two clips' curves by weight; higher
// tracks lay their curves over lower ones. Listeners hear Start, Complete (each loop, or at
// the end), End and the clips' own events; they run after the state has changed, so they may
// set animations themselves. Advanced at the animation step (frame step 7) with the scaled
// frame time times timeScale. Descriptions name it "SkeletonAnimation" with "clips",
// "animationName", "loop" and "timeScale". Main thread only.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/AnimationClip.h"

namespace engine {

class SkeletonAnimation;
class SkeletonAnimationState;

// One clip event as listeners get it: the event's name and its three values.
struct SkeletonEvent {
  std::string Name;
  int Int = 0;
  float Float = 0.0f;
  std::string String;
  float Time = 0.0f;  // in the clip
};

// A clip placed on a track. Entries live until they end (a script holding one afterwards
// holds a destroyed object).
class SkeletonTrackEntry : public Object {
 public:
  SkeletonTrackEntry(int track, Ref<AnimationClip> clip, bool loop);

  int TrackIndex() const { return track_; }
  AnimationClip* clip() const { return clip_.get(); }
  const std::string& AnimationName() const { return name(); }
  float AnimationEnd() const;  // the clip's length

  bool Loop;
  float TimeScale = 1.0f;
  // Seconds after the previous entry started at which a queued entry starts.
  float Delay = 0.0f;
  // Seconds played (unwrapped: a looping entry counts on).
  float TrackTime = 0.0f;
  float MixDuration = 0.0f;
  float MixTime = 0.0f;
  // The clip time shown.
  float AnimationTime() const;

 protected:
  // An entry goes when it ends, not when a script destroys it.
  void destroyNow() override {}

 private:
  friend class SkeletonAnimationState;
  int track_;
  Ref<AnimationClip> clip_;
  std::unique_ptr<SkeletonTrackEntry> mixingFrom_;
  float lastEventTime_ = -1.0f;  // events after this time are still due
  bool completedOnce_ = false;
};

class SkeletonAnimationState : public Object {
 public:
  explicit SkeletonAnimationState(SkeletonAnimation& owner);
  ~SkeletonAnimationState() override;

  using EntryListener = std::function<void(SkeletonTrackEntry*)>;
  using EventListener = std::function<void(SkeletonTrackEntry*, SkeletonEvent)>;
  EntryListener Start, End, Complete;
  EventListener Event;

  float TimeScale = 1.0f;
  // Cross-fade seconds between two clips without a mix of their own.
  float DefaultMix = 0.0f;
  void SetMix(const std::string& from, const std::string& to, float duration);
  float GetMix(const std::string& from, const std::string& to) const;

  // Plays the clip now on the track (replacing what plays there); null, with one error line
  // and nothing changed, for a clip the component does not have.
  SkeletonTrackEntry* SetAnimation(int track, const std::string& name, bool loop);
  // Queues the clip after the track's last entry, `delay` seconds after that one starts
  // (delay <= 0: when it ends, less the mix, plus delay); on an empty track it plays now.
  SkeletonTrackEntry* AddAnimation(int track, const std::string& name, bool loop, float delay);
  void ClearTrack(int track);
  void ClearTracks();
  SkeletonTrackEntry* GetCurrent(int track) const;
  int TrackCount() const { return static_cast<int>(tracks_.size()); }

  // Advances every track by dt seconds (times TimeScale) and fires what fell due.
  void Update(float dt);
  // Poses the owner's bones from the tracks.
  void Apply();

 protected:
  // The state goes with its component, not when a script destroys it.
  void destroyNow() override {}

 private:
  struct Track {
    std::unique_ptr<SkeletonTrackEntry> current;
    std::deque<std::unique_ptr<SkeletonTrackEntry>> queue;
  };
  enum class Kind { Start, End, Complete, Event };
  struct Pending {
    Kind kind;
    Ref<SkeletonTrackEntry> entry;
    SkeletonEvent event;
  };

  AnimationClip* find(const std::string& name) const;
  Track& track(int index);
  void begin(Track& t, std::unique_ptr<SkeletonTrackEntry> next, float overshoot);
  void retire(std::unique_ptr<SkeletonTrackEntry> e);
  void advance(SkeletonTrackEntry& e, float dt, bool fire);
  void drain();

  SkeletonAnimation& owner_;
  std::vector<Track> tracks_;
  std::map<std::pair<std::string, std::string>, float> mixes_;
  std::vector<Pending> pending_;
  std::vector<std::unique_ptr<SkeletonTrackEntry>> retired_;  // ended: freed after their End
  bool draining_ = false;
};

class SkeletonAnimation : public Cloneable<SkeletonAnimation> {
 public:
  SkeletonAnimation();
  // A copy has its own state with the same clips, nothing playing.
  SkeletonAnimation(const SkeletonAnimation& other);
  ~SkeletonAnimation() override;

  // The clips it can play, by their names.
  void AddClip(AnimationClip* clip);
  AnimationClip* FindClip(const std::string& name) const;
  std::vector<AnimationClip*> clips() const;

  SkeletonAnimationState* AnimationState() const { return state_.get(); }
  // The clip on track 0 ("" for none); setting it plays it there with `loop` (the same name
  // again changes nothing).
  std::string AnimationName() const;
  void setAnimationName(const std::string& name);
  bool loop = false;
  float timeScale = 1.0f;

  // One step of dt seconds: the state's update, then the pose. The frame's animation step calls it.
  void Advance(float dt);

  static void Register();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::unique_ptr<SkeletonAnimationState> state_;
  std::vector<Ref<AnimationClip>> clips_;
  std::string startName_;  // from a description: played at Start
};

}  // namespace engine
