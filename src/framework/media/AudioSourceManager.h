#pragma once
// Sounds by clip name: the audio sources on the component's own object, indexed by the name of
// their clips when the component is created. Main thread only.
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/audio/AudioSource.h"

namespace vastmoor {

class AudioSourceManager : public engine::Cloneable<AudioSourceManager> {
 public:
  std::map<std::string, engine::Ref<engine::audio::AudioSource>> audios;

  void Play(const std::string& audioName);
  void Stop(const std::string& audioName);
  void Pause(const std::string& audioName);
  bool isPlay(const std::string& audioName);
  // The clip's length in seconds, not the play position.
  float GetTime(const std::string& audioName);
  engine::audio::AudioSource* GetAudioSource(const std::string& audioName) const;

  // Builds `audios`, in component order; a second clip of a name already taken stops the build
  // with an error line, so later sources are not indexed.
  void Awake() override;
  static void Register();

 private:
  // The source of that name; logs the missing name through GameDebug when there is none.
  engine::audio::AudioSource* find(const std::string& audioName);
};

}  // namespace vastmoor
