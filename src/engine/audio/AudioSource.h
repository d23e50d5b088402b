#pragma once
// Audio sources and the listener. A source plays its clip (and any one-shot clips) into the
// mix that the AudioSystem makes in frame time; its gain is volume x its mixer group's gain x the
// listener's volume (0 when muted). Stereo clips keep their sides, mono clips go to both, further
// channels are left out; clips at other rates are resampled (pitch scales the rate).
// Every source is heard: no listener component is needed. Main thread only.
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace engine::audio {

class AudioSource : public Cloneable<AudioSource> {
 public:
  AudioSource() = default;
  // Copies the settings; the copy is not playing.
  AudioSource(const AudioSource& other);

  float volume = 1.0f;  // clamped to 0..1 when mixed
  float pitch = 1.0f;   // playback rate factor, clamped to 0.01..3 when mixed; a negative pitch plays nothing
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;  // plays when enabled

  AudioClip* clip() const { return clip_.get(); }
  // A new clip stops the source.
  void setClip(AudioClip* clip);
  AudioMixerGroup* outputAudioMixerGroup() const { return group_.get(); }
  void setOutputAudioMixerGroup(AudioMixerGroup* group) { group_ = group; }

  // From the start (again); a source without a clip or on an inactive object does not play.
  void Play();
  void Stop();  // also ends the one-shots
  void Pause();
  void UnPause();
  // Plays clip once over whatever plays, at volumeScale x volume.
  void PlayOneShot(AudioClip* clip, float volumeScale = 1.0f);
  // Its clip plays (not paused), or a one-shot does.
  bool isPlaying() const;
  // The play position in seconds of its clip / in sample frames; set while stopped, it is where
  // the next Play starts.
  float time() const;
  void setTime(float seconds);
  int timeSamples() const;
  void setTimeSamples(int frames);

  // Adds `frames` stereo output frames at `rate` into out (interleaved) and moves on; false
  // once nothing of it plays any more.
  bool mixInto(float* out, int frames, int rate, float gain);

  void OnEnable() override;
  void OnDisable() override;
  static void Register();

 private:
  struct Voice {
    Ref<AudioClip> clip;
    double pos = 0;  // in clip frames
    float scale = 1;
    bool loop = false;
  };
  // Adds one voice; false when it ended.
  bool mixVoice(Voice& v, float* out, int frames, int rate, float gain, float step) const;
  bool canMix() const;

  Ref<AudioClip> clip_;
  Ref<AudioMixerGroup> group_;
  Voice main_;
  double startAt_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  std::vector<Voice> shots_;
};

// The listener's settings are global, as the ear is one: volume scales the whole mix and pause
// holds every source where it is (silence goes out meanwhile).
class AudioListener : public Cloneable<AudioListener> {
 public:
  static float volume();
  static void setVolume(float v);
  static bool pause();
  static void setPause(bool paused);
  static void Register();
};

}  // namespace engine::audio
