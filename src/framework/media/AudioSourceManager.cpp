/*
 * Finds audio sources by clip name through an index that Awake builds once. Playback calls and
 * queries go through find, which logs a missing name, while GetAudioSource looks it up silently. A
 * missing name is never an error for the caller: actions do nothing and queries return false or 0.
 */
#include "framework/media/AudioSourceManager.h"

#include <fmt/format.h>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/ComponentRegistry.h"
#include "framework/diag/GameDebug.h"

namespace vastmoor {

using engine::audio::AudioSource;

void AudioSourceManager::Awake() {
  audios.clear();
  if (!gameObject()) return;
  // Sources without a clip have no key and are left out. One added or given a clip after this loop
  // is not found by name.
  for (AudioSource* s : gameObject()->GetComponents<AudioSource>()) {
    engine::AudioClip* clip = s->clip();
    if (!clip) continue;
    // emplace keeps the existing entry, so clips a, b, a, c leave the first a and b in the index,
    // and c is never reached.
    if (!audios.emplace(clip->name(), s).second) {
      engine::Log::error(fmt::format(
          "AudioSourceManager on \"{}\": two audio sources have clips named \"{}\"; the sources after the first "
          "of them are not indexed",
          gameObject()->name(), clip->name()));
      return;
    }
  }
}

AudioSource* AudioSourceManager::GetAudioSource(const std::string& audioName) const {
  auto it = audios.find(audioName);
  // The index holds Ref handles, so the pointer inside is taken out for the caller.
  return it == audios.end() ? nullptr : it->second.get();
}

AudioSource* AudioSourceManager::find(const std::string& audioName) {
  AudioSource* s = GetAudioSource(audioName);
  if (!s) GameDebug::Log(fmt::format("<color=red>there is no audio name= {}</color>", audioName));
  return s;
}

void AudioSourceManager::Play(const std::string& audioName) {
  if (AudioSource* s = find(audioName)) s->Play();
}

void AudioSourceManager::Stop(const std::string& audioName) {
  if (AudioSource* s = find(audioName)) s->Stop();
}

void AudioSourceManager::Pause(const std::string& audioName) {
  if (AudioSource* s = find(audioName)) s->Pause();
}

bool AudioSourceManager::isPlay(const std::string& audioName) {
  AudioSource* s = find(audioName);
  return s && s->isPlaying();
}

float AudioSourceManager::GetTime(const std::string& audioName) {
  AudioSource* s = find(audioName);
  // The clip is checked again because it may have been removed from the source since Awake.
  return s && s->clip() ? s->clip()->length() : 0.0f;
}

void AudioSourceManager::Register() {
  engine::ComponentRegistry::Register("AudioSourceManager", [] { return std::make_unique<AudioSourceManager>(); });
}

}  // namespace vastmoor
