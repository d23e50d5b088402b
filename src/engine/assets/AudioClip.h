#pragma once
// A decoded Ogg Vorbis clip: interleaved float samples in -1..1.
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/assets/BundleError.h"

namespace engine {

class AudioClip : public Object {
 public:
  // Longer clips are refused while decoding.
  static constexpr long long kMaxSamples = 48000LL * 60 * 30;

  AudioClip(std::string name, int channels, int frequency, std::vector<float> data);

  // Ogg Vorbis bytes; throws BundleError naming `file`.
  static AudioClip decode(std::string name, const Bytes& encoded, const std::string& file);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one value per channel each).
  int samples() const { return channels_ > 0 ? static_cast<int>(data_.size() / channels_) : 0; }
  float length() const { return frequency_ > 0 ? static_cast<float>(samples()) / frequency_ : 0.0f; }
  const std::vector<float>& data() const { return data_; }
  // Copies interleaved values starting at frame offsetSamples; false when out of range.
  bool GetData(std::vector<float>& out, int offsetSamples) const;

 private:
  int channels_;
  int frequency_;
  std::vector<float> data_;
};

}  // namespace engine
