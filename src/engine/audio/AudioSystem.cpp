/*
 * Turns engine time into blocks of stereo samples and passes them to the outputs. attach hooks
 * advance into the engine's animate step, and addPlaying does this by itself for the current
 * engine. Each advance works out how many frames are due, feeds the microphone, lets the listed
 * sources add themselves to mix_, then writes the block to the WAV file and queues it at the
 * device if one is open.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Microphone.h"
#include "engine/window/Sdl.h"

namespace engine::audio {
namespace {

// More than this much sound waiting at the device means the frames run ahead of it.
constexpr double kMaxQueuedSeconds = 0.25;

}  // namespace

AudioSystem& AudioSystem::instance() {
  static AudioSystem system;
  return system;
}

void AudioSystem::attach(Engine& engine) {
  // The engine's callback owns the token, so an expired one shows that the callback is gone, even
  // if a new engine sits at the same address.
  if (attached_ == &engine && !attachToken_.expired()) return;
  auto token = std::make_shared<int>(0);
  attachToken_ = token;
  attached_ = &engine;
  seconds_ = static_cast<double>(framesMixed_) / kRate;
  Engine* e = &engine;
  engine.onAnimate.push_back([token, e] { AudioSystem::instance().advance(e->time().unscaledDeltaTime()); });
}

void AudioSystem::addPlaying(AudioSource* source) {
  if (Engine* e = Engine::current()) attach(*e);
  for (const auto& r : playing_)
    if (r.get() == source) return;
  playing_.emplace_back(source);
}

void AudioSystem::setListenerVolume(float v) {
  // NaN is ignored because std::clamp would let it through into every sample.
  if (!std::isnan(v)) listenerVolume_ = std::clamp(v, 0.0f, 1.0f);
}

void AudioSystem::advance(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  seconds_ += seconds;
  // Frames come from the running total, so rounding does not add up: steps of 1/144 s give 333,
  // 333 and 334 frames, 1000 in all. The small addend keeps a sum just below a whole frame from
  // losing it.
  const auto target = static_cast<std::uint64_t>(std::floor(seconds_ * kRate + 1e-6));
  const int frames =
      target > framesMixed_ ? static_cast<int>(std::min<std::uint64_t>(target - framesMixed_, kRate * 10ull)) : 0;
  framesMixed_ = target;
  mix_.assign(static_cast<std::size_t>(frames) * kChannels, 0.0f);
  // Runs before the sources, so one that plays the recorded clip can hear this step's samples, and
  // before the early return, so that no time is lost to the recording.
  Microphone::advance(seconds);
  if (frames == 0) return;
  if (!listenerPaused_) {
    std::erase_if(playing_, [&](Ref<AudioSource>& r) {
      AudioSource* s = r.get();
      return !s || !s->mixInto(mix_.data(), frames, kRate, listenerVolume_);
    });
  }
  wav_.write(mix_.data(), mix_.size());
  if (device_) {
    const double queued =
        static_cast<double>(deviceSdl_->SDL_GetQueuedAudioSize(device_)) / (sizeof(float) * kChannels * kRate);
    // At 384,000 bytes a second, 96,000 waiting bytes are 0.25 s; from there on the block is
    // dropped for the device, which bounds the delay.
    if (queued < kMaxQueuedSeconds)
      deviceSdl_->SDL_QueueAudio(device_, mix_.data(), static_cast<Uint32>(mix_.size() * sizeof(float)));
  }
}

bool AudioSystem::openWavOutput(const std::filesystem::path& file, std::string& why) {
  return wav_.open(file, kRate, kChannels, why);
}

bool AudioSystem::openDevice(std::string& why) {
  if (device_) return true;
  const window::SdlApi* sdl = window::sdl();
  if (!sdl) {
    why = window::sdlWhy();
    return false;
  }
  if (!sdl->SDL_WasInit(SDL_INIT_AUDIO) && sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = sdl->SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = 1024;
  // No changes are allowed to the wanted format, so SDL converts where needed and `have` need not
  // be read.
  device_ = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    why = sdl->SDL_GetError();
    sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  deviceSdl_ = sdl;
  // SDL opens devices paused; without this the queue would never drain.
  sdl->SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioSystem::closeOutputs() {
  wav_.close();
  if (device_) {
    deviceSdl_->SDL_CloseAudioDevice(device_);
    deviceSdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    deviceSdl_ = nullptr;
  }
}

void AudioSystem::reset() {
  closeOutputs();
  Microphone::reset();
  playing_.clear();
  mix_.clear();
  attached_ = nullptr;
  attachToken_.reset();
  seconds_ = 0;
  framesMixed_ = 0;
  listenerVolume_ = 1.0f;
  listenerPaused_ = false;
}

bool StartClientAudio(Engine& engine, const std::filesystem::path& wavOut, bool device) {
  auto& a = AudioSystem::instance();
  a.attach(engine);
  std::string why;
  if (!wavOut.empty() && !a.openWavOutput(wavOut, why)) {
    Log::error("--audio-out: " + why);
    return false;
  }
  if (device && !a.openDevice(why)) Log::warning("audio: no sound device (" + why + "); the run goes on without sound");
  // Set even when the output device failed to open, as recording opens its own.
  Microphone::setUseDevice(device);
  return true;
}

void StopClientAudio() {
  Microphone::End("");
  AudioSystem::instance().closeOutputs();
}

}  // namespace engine::audio
