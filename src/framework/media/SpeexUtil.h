#pragma once
// The voice codec: Speex narrowband (8,000 Hz, frames of 160 samples) between float samples and
// the voice bytes, the frames' bit-stream with no header or frame lengths, its last byte
// completed by Speex's terminator. One shared encoder and one shared decoder (perceptual
// enhancement on); each is used by one job at a time and starts every message from a fresh
// state, so a message decodes the same anywhere (libspeex's speexdec gives the same samples). The background forms run
// on one worker thread per direction, in the order they were asked for, and deliver on the main thread through the
// current engine's queue (dropped when that engine is gone).
#include <cstdint>
#include <functional>
#include <vector>

namespace vastmoor {

struct EncodeState {
  std::vector<float> Samples;
  std::function<void(const std::vector<std::uint8_t>&)> Callback;
};

struct DecodeState {
  std::vector<std::uint8_t> Datas;
  std::function<void(const std::vector<float>&)> Callback;
};

class SpeexUtil {
 public:
  static constexpr int kFrameSize = 160;
  static constexpr int kMaxDecodedSamples = 500000;

  static void Encode(std::vector<float> audioData, std::function<void(const std::vector<std::uint8_t>&)> callback,
                     int quality);
  static std::vector<std::uint8_t> Encode2(const std::vector<float>& audioData, int quality);
  static void Decode(std::vector<std::uint8_t> compressedData, std::function<void(const std::vector<float>&)> callback);
  static std::vector<float> Decode2(const std::vector<std::uint8_t>& compressedData);

  // x 32767, clamped to -32768..32767, toward zero.
  static void ToShortArray(const float* input, std::int16_t* output, int offset, int len);
  static void ToFloatArray(const std::int16_t* input, float* output, int length);

  // Waits until every background job asked for so far has run (their deliveries may still be queued).
  static void WaitIdle();
};

}  // namespace vastmoor
