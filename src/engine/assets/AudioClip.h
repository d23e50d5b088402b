#pragma once
// An audio clip: interleaved float samples in -1..1, decoded from Ogg Vorbis or made at run time
// (AudioClip::Create, the microphone). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/assets/BundleError.h"

namespace engine {

class AudioClip : public Object {
 public:
  // Longer clips are refused while decoding.
  static constexpr long long kMaxSamples = 48000LL * 60 * 30;

  // Clips made at run time are refused above this many values (frames x channels).
  static constexpr long long kMaxCreateValues = 48000LL * 60 * 30 * 2;

  AudioClip(std::string name, int channels, int frequency, std::vector<float> data);

  // A silent clip of lengthSamples frames; throws std::invalid_argument for a length below 1, a
  // channel count outside 1..8, a frequency outside 1..384000 or a clip above kMaxCreateValues.
  // `stream` is only remembered: every clip is held whole in memory.
  static std::unique_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                           bool stream);

  // Ogg Vorbis bytes, named by the stem of `name` ("Assets/Audio/click.ogg" gives "click");
  // throws BundleError naming `file`.
  static AudioClip decode(std::string name, const Bytes& encoded, const std::string& file);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one value per channel each).
  int samples() const { return channels_ > 0 ? static_cast<int>(data_.size() / channels_) : 0; }
  float length() const { return frequency_ > 0 ? static_cast<float>(samples()) / frequency_ : 0.0f; }
  const std::vector<float>& data() const { return data_; }
  // Copies interleaved values starting at frame offsetSamples; false when out of range.
  bool GetData(std::vector<float>& out, int offsetSamples) const;
  // Writes interleaved values from frame offsetSamples on, wrapping round to the start past the
  // end (as a looping recording does); false, nothing written, when the offset is out of range.
  // Values beyond one clip's length are not written.
  bool SetData(const std::vector<float>& values, int offsetSamples);
  bool stream() const { return stream_; }
  // The value at (frame, channel); 0 outside the clip.
  float value(int frame, int channel) const {
    return frame >= 0 && frame < samples() ? data_[static_cast<std::size_t>(frame) * channels_ + channel] : 0.0f;
  }

 private:
  int channels_;
  int frequency_;
  std::vector<float> data_;
  bool stream_ = false;
};

}  // namespace engine
