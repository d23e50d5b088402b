#pragma once
// The clip-list animation component: named clip states, each with its own speed, time,
// weight and wrap mode, played one at a time or cross-faded, advanced at the animation step
// of each frame (step 7) with the scaled frame time. Sampling applies the playing clips'
// transform curves to the object and the children their paths name, blended by weight.
// Descriptions name it "Animation" with "clips" (asset references), "clip" (the default
// one), "playAutomatically" and "wrapMode". Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/AnimationClip.h"

namespace engine {

enum class PlayMode { StopSameLayer = 0, StopAll = 4 };

class Transform;

// One clip at a clip time with a blend weight.
struct ClipSample {
  AnimationClip* clip = nullptr;
  float time = 0.0f;
  float weight = 1.0f;
};

// Applies the clips' transform curves to root and the objects their paths name below it,
// each property the weighted mean of the clips that animate it. Properties no clip animates
// keep their values. Every clip player of the engine samples through this.
void SampleClips(Transform* root, const std::vector<ClipSample>& clips);

class Animation;

class AnimationState {
 public:
  AnimationState(std::string name, Ref<AnimationClip> clip);

  const std::string& name() const { return name_; }
  // Null once the clip asset was unloaded.
  AnimationClip* clip() const { return clip_.get(); }
  float length() const;

  float speed = 1.0f;
  // Seconds, unwrapped: a looping state counts on past its length.
  float time = 0.0f;
  float weight = 0.0f;
  // Default: the component's mode, else the clip's, else Once.
  WrapMode wrapMode = WrapMode::Default;
  bool enabled = false;

  // time / length (0 for a clip of no length).
  float normalizedTime() const;
  void setNormalizedTime(float t);

 private:
  friend class Animation;
  std::string name_;
  Ref<AnimationClip> clip_;
  float fadeTarget_ = 1.0f;
  float fadeSpeed_ = 0.0f;  // weight per second; 0: no fade under way
};

class Animation : public Cloneable<Animation> {
 public:
  Animation() = default;
  // A copy has its own states, built from the same clips, none playing.
  Animation(const Animation& other);
  ~Animation() override;

  // The clip Play() plays and playAutomatically starts when the component is enabled.
  Ref<AnimationClip> clip;
  bool playAutomatically = true;
  WrapMode wrapMode = WrapMode::Default;

  // Adds a state for clip under name, or gives an existing state of that name the clip.
  void AddClip(AnimationClip* clip, const std::string& name);
  void AddClip(AnimationClip* c) { AddClip(c, c ? c->name() : std::string()); }
  void RemoveClip(const std::string& name);
  int GetClipCount() const { return static_cast<int>(states_.size()); }
  // The state of that name, or null.
  AnimationState* GetState(const std::string& name) const;
  const std::vector<std::unique_ptr<AnimationState>>& states() const { return states_; }

  // Plays the default clip; false without one.
  bool Play();
  // Plays the named state at full weight, stopping every other (all states share one layer,
  // so both modes stop them all); a state already playing goes on from where it is, a
  // stopped one starts from 0. False, changing nothing, when there is no such state.
  bool Play(const std::string& name, PlayMode mode = PlayMode::StopSameLayer);
  // Fades the named state in and every other playing one out over fadeLength seconds; the
  // faded-out ones stop. A length of 0 or less is Play.
  bool CrossFade(const std::string& name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
  // Stopping rewinds to 0.
  void Stop();
  void Stop(const std::string& name);
  bool IsPlaying(const std::string& name) const;
  bool isPlaying() const;

  // Applies the playing states at their current times, without advancing them.
  void Sample();
  // Advances the playing states by dt seconds (times their speed), applies wrap modes and
  // fades, then samples. The frame's animation step calls it.
  void Advance(float dt);

  // Lets scene and template descriptions name the component.
  static void Register();

  void OnEnable() override;
  void OnDisable() override;

 private:
  WrapMode modeOf(const AnimationState& s) const;
  // The clip time to show for the state's unwrapped time.
  float wrappedTime(const AnimationState& s) const;
  void stopState(AnimationState& s);

  std::vector<std::unique_ptr<AnimationState>> states_;
};

}  // namespace engine
