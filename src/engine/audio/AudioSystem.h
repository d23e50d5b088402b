#pragma once
// The mixer of the engine: at the animate step of every frame it mixes the frame's length of
// sound (unscaled time; 48,000 stereo frames a second) from the playing sources, feeds the
// microphone, and sends the mix to its outputs: a WAV file (headless runs, --audio-out) and the
// sound device through SDL2 (window runs; SDL2 is opened then, not before). Without an output the mix is still made, so
// sources move on in time and tests can read the last frame's mix. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/audio/Wav.h"

namespace engine {
class Engine;
}
namespace engine::window {
struct SdlApi;
}

namespace engine::audio {

class AudioSource;

class AudioSystem {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;

  static AudioSystem& instance();

  // Mixes at each frame of the engine from now on (once per engine; sources and the
  // microphone attach on their own when they start).
  void attach(Engine& engine);
  void addPlaying(AudioSource* source);

  // Mixes `seconds` more of sound (rounded to whole output frames over the run) and sends it out.
  void advance(double seconds);
  // The interleaved stereo mix of the last advance.
  const std::vector<float>& lastMix() const { return mix_; }
  std::uint64_t framesMixed() const { return framesMixed_; }

  // The mix also goes to a 16-bit stereo WAV file; false, with why, when it cannot be created.
  bool openWavOutput(const std::filesystem::path& file, std::string& why);
  // The mix also goes to the default sound device; false, with why, when there is none.
  bool openDevice(std::string& why);
  // Closes the outputs (completing the WAV file).
  void closeOutputs();

  float listenerVolume() const { return listenerVolume_; }
  void setListenerVolume(float v);
  bool listenerPaused() const { return listenerPaused_; }
  void setListenerPaused(bool p) { listenerPaused_ = p; }

  // Back to the start state: no sources, no outputs, listener at full volume (for tests).
  void reset();

 private:
  AudioSystem() = default;

  Engine* attached_ = nullptr;
  std::weak_ptr<int> attachToken_;
  std::vector<Ref<AudioSource>> playing_;
  std::vector<float> mix_;
  double seconds_ = 0;
  std::uint64_t framesMixed_ = 0;
  WavWriter wav_;
  std::uint32_t device_ = 0;
  const window::SdlApi* deviceSdl_ = nullptr;  // the functions device_ came from
  float listenerVolume_ = 1.0f;
  bool listenerPaused_ = false;
};

// The client's audio: with wavOut the mix is written there; with device, it goes to the
// sound device (an absent device is one warning line and the run goes on without sound).
// Returns false, with an error line, when the WAV file cannot be created.
bool StartClientAudio(Engine& engine, const std::filesystem::path& wavOut, bool device);
void StopClientAudio();

}  // namespace engine::audio
