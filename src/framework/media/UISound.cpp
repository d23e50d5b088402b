/*
 * Gives the UI toolkit a function that plays its sounds through one audio source, made at the
 * first sound and kept across scene loads.
 */
#include "framework/media/UISound.h"

#include <any>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "ui/UIConfig.h"

namespace vastmoor {

void InstallUISoundPlayer() {
  ui::UIConfig::soundPlayer = [](const std::any& sound, float volume) {
    engine::AudioClip* clip = nullptr;
    // The toolkit stores sounds as std::any, so both a Ref and a raw pointer are tried; other
    // types leave clip null and play nothing.
    if (auto* ref = std::any_cast<engine::Ref<engine::AudioClip>>(&sound))
      clip = ref->get();
    else if (auto* raw = std::any_cast<engine::AudioClip*>(&sound))
      clip = *raw;
    if (!clip) return;
    // One player per engine run: the handle empties with the engine's objects.
    static engine::Ref<engine::audio::AudioSource> player;
    if (!player) {
      engine::GameObject* g = engine::GameObject::Create("UISound");
      if (!g) return;
      engine::GameObject::DontDestroyOnLoad(g);
      player = g->AddComponent<engine::audio::AudioSource>();
    }
    // One-shots let quick clicks overlap on the single source.
    player->PlayOneShot(clip, volume);
  };
}

}  // namespace vastmoor
