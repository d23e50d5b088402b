/*
 * Moves clips through time and adds their samples to a mix buffer. Play and PlayOneShot make a
 * voice and hand the source to the AudioSystem, which calls mixInto as it mixes and drops the
 * source once that returns false. mixInto settles gain and rate, then runs the main voice and the
 * one-shots through mixVoice, which resamples. The play position is main_.pos while playing_ is
 * set, paused or not, and startAt_ otherwise.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/AudioSystem.h"

namespace engine::audio {

AudioSource::AudioSource(const AudioSource& other)
    : Cloneable<AudioSource>(other),
      volume(other.volume),
      pitch(other.pitch),
      loop(other.loop),
      mute(other.mute),
      playOnAwake(other.playOnAwake),
      clip_(other.clip_),
      group_(other.group_) {}

void AudioSource::setClip(AudioClip* clip) {
  // Setting the same clip again leaves playback and position alone. For a different one the
  // position is dropped too, since it counts frames of the old clip; one-shots hold their own
  // clips and go on.
  if (clip_.get() == clip) return;
  playing_ = paused_ = false;
  main_ = {};
  startAt_ = 0;
  clip_ = clip;
}

void AudioSource::Play() {
  if (!clip_) return;
  if (!gameObject() || !gameObject()->activeInHierarchy() || !enabled()) {
    Log::warning("AudioSource on \"" + (gameObject() ? gameObject()->name() : std::string("?")) +
                 "\": a disabled source cannot play");
    return;
  }
  // The voice's loop flag can start as false because mixInto copies the current setting into it
  // before mixing.
  main_ = Voice{clip_, startAt_, 1.0f, false};
  // A start position serves one Play; the next one begins at frame 0 unless it is set again.
  startAt_ = 0;
  playing_ = true;
  paused_ = false;
  AudioSystem::instance().addPlaying(this);
}

void AudioSource::Stop() {
  playing_ = paused_ = false;
  main_.pos = 0;
  startAt_ = 0;
  shots_.clear();
}

void AudioSource::Pause() {
  // Holds the main voice only: mixInto goes on mixing one-shots while paused.
  if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale) {
  if (!clip || !gameObject() || !gameObject()->activeInHierarchy() || !enabled()) return;
  shots_.push_back(Voice{clip, 0.0, volumeScale, false});
  AudioSystem::instance().addPlaying(this);
}

bool AudioSource::isPlaying() const { return (playing_ && !paused_ && main_.clip) || !shots_.empty(); }

float AudioSource::time() const {
  const AudioClip* c = clip_.get();
  return c && c->frequency() > 0 ? static_cast<float>((playing_ ? main_.pos : startAt_) / c->frequency()) : 0.0f;
}

void AudioSource::setTime(float seconds) {
  if (const AudioClip* c = clip_.get(); c && std::isfinite(seconds))
    setTimeSamples(static_cast<int>(std::lround(std::max(0.0f, seconds) * c->frequency())));
}

int AudioSource::timeSamples() const { return static_cast<int>(playing_ ? main_.pos : startAt_); }

void AudioSource::setTimeSamples(int frames) {
  const AudioClip* c = clip_.get();
  if (!c) return;
  // The inner max keeps the upper bound at 0 for an empty clip, as std::clamp needs bounds in
  // order.
  const int at = std::clamp(frames, 0, std::max(0, c->samples() - 1));
  // While stopped it is where the next Play starts.
  (playing_ ? main_.pos : startAt_) = at;
}

bool AudioSource::mixVoice(Voice& v, float* out, int frames, int rate, float gain, float step) const {
  const AudioClip* c = v.clip.get();
  if (!c || c->samples() == 0 || c->frequency() <= 0) return false;
  const int n = c->samples();
  const int ch = c->channels();
  // Clip frames to move per output frame: a 24000 Hz clip at step 1 into 48000 Hz moves 0.5, so
  // every second output frame lies halfway between two clip frames.
  const double inc = static_cast<double>(c->frequency()) * step / rate;
  const float g = gain * v.scale;
  const bool stereo = ch >= 2;
  for (int i = 0; i < frames; ++i) {
    if (v.pos >= n) {
      if (!v.loop) return false;
      // The remainder keeps the fraction, so a loop stays in time: in a clip of 100 frames, 100.5
      // becomes 0.5.
      v.pos = std::fmod(v.pos, static_cast<double>(n));
    }
    const int i0 = static_cast<int>(v.pos);
    const float t = static_cast<float>(v.pos - i0);
    // The sample after the last is the first again when looping, silence otherwise.
    const int i1 = i0 + 1 < n ? i0 + 1 : (v.loop ? 0 : n);
    const float l = c->value(i0, 0) + (c->value(i1, 0) - c->value(i0, 0)) * t;
    const float r = stereo ? c->value(i0, 1) + (c->value(i1, 1) - c->value(i0, 1)) * t : l;
    out[2 * i] += l * g;
    out[2 * i + 1] += r * g;
    v.pos += inc;
  }
  // Ends a voice that finished exactly with this block now, so isPlaying does not report it until
  // the next mix.
  if (v.pos >= n && !v.loop) return false;
  return true;
}

bool AudioSource::mixInto(float* out, int frames, int rate, float gain) {
  if (!canMix()) {
    Stop();
    return false;
  }
  // Muting only zeroes the gain; the voices are still mixed and move on. Otherwise the factors
  // multiply: volume 0.5, listener 0.8 and a group gain of 0.5 give 0.2.
  float g = mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f) * gain;
  if (AudioMixerGroup* grp = group_.get()) g *= grp->effectiveGain();
  if (!(pitch > 0.0f)) return isPlaying();
  const float step = std::clamp(pitch, 0.01f, 3.0f);
  if (playing_ && !paused_) {
    // Copied at each mix, so a change of loop takes effect in the middle of playing.
    main_.loop = loop;
    if (!mixVoice(main_, out, frames, rate, g, step)) {
      playing_ = false;
      main_.pos = 0;
    }
  }
  // The mixing happens inside the test: each one-shot adds its block and is removed if it ended.
  std::erase_if(shots_, [&](Voice& v) { return !mixVoice(v, out, frames, rate, g, step); });
  // A paused source still counts here, as UnPause does not add it to the AudioSystem again.
  return playing_ || !shots_.empty();
}

bool AudioSource::canMix() const { return gameObject() && gameObject()->activeInHierarchy() && enabled(); }

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Register() {
  ComponentRegistry::Register(
      "AudioSource", [] { return std::make_unique<AudioSource>(); },
      [](Component& c, const ComponentFields& f) {
        auto& s = static_cast<AudioSource&>(c);
        // The output group is not among the fields read here; it is set through
        // setOutputAudioMixerGroup.
        s.setClip(f.asset<AudioClip>("clip"));
        s.volume = f.getFloat("volume", s.volume);
        s.pitch = f.getFloat("pitch", s.pitch);
        s.loop = f.getBool("loop", s.loop);
        s.mute = f.getBool("mute", s.mute);
        s.playOnAwake = f.getBool("playOnAwake", s.playOnAwake);
      });
}

float AudioListener::volume() { return AudioSystem::instance().listenerVolume(); }
void AudioListener::setVolume(float v) { AudioSystem::instance().setListenerVolume(v); }
bool AudioListener::pause() { return AudioSystem::instance().listenerPaused(); }
void AudioListener::setPause(bool paused) { AudioSystem::instance().setListenerPaused(paused); }

void AudioListener::Register() {
  ComponentRegistry::Register("AudioListener", [] { return std::make_unique<AudioListener>(); });
}

}  // namespace engine::audio
