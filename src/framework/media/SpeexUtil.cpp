#include "framework/media/SpeexUtil.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/Engine.h"

namespace vastmoor {
namespace {

// libspeex's reset leaves the synthesis and enhancer memories as they were, so every message
// gets a newly made codec state; the shared object keeps what outlives a message (the quality).
struct Encoder {
  std::mutex lock;
  void* state = nullptr;
  int quality = 0;   // 0: the codec's default
  SpeexBits bits{};  // points at each call's own buffer (2 bytes per input sample, never too small)
  void fresh() {
    if (state) speex_encoder_destroy(state);
    state = speex_encoder_init(&speex_nb_mode);
    if (quality > 0) speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
  }
};

struct Decoder {
  std::mutex lock;
  void* state = nullptr;
  SpeexBits bits{};  // reads each call's bytes in place
  void fresh() {
    if (state) speex_decoder_destroy(state);
    state = speex_decoder_init(&speex_nb_mode);
    int on = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &on);
  }
};

// Made once and never freed: a background job may still run while the process exits.
Encoder& encoder() {
  static Encoder* e = new Encoder;
  return *e;
}
Decoder& decoder() {
  static Decoder* d = new Decoder;
  return *d;
}

// One thread per direction, started on first use; jobs run in the order they came.
class SerialWorker {
 public:
  void post(std::function<void()> job) {
    std::lock_guard g(m_);
    jobs_.push_back(std::move(job));
    if (!started_) {
      started_ = true;
      std::thread([this] { loop(); }).detach();
    }
    cv_.notify_all();
  }
  void waitIdle() {
    std::unique_lock g(m_);
    idle_.wait(g, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void loop() {
    std::unique_lock g(m_);
    for (;;) {
      cv_.wait(g, [this] { return !jobs_.empty(); });
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      g.unlock();
      job();
      g.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
  bool busy_ = false;
};

SerialWorker& encodeWorker() {
  static SerialWorker* w = new SerialWorker;
  return *w;
}
SerialWorker& decodeWorker() {
  static SerialWorker* w = new SerialWorker;
  return *w;
}

std::function<void(std::function<void()>)> mainThreadPoster() {
  if (engine::Engine* e = engine::Engine::current()) return e->weakPoster();
  return {};
}

}  // namespace

void SpeexUtil::ToShortArray(const float* input, std::int16_t* output, int offset, int len) {
  for (int i = 0; i < len; ++i) {
    const float v = input[offset + i] * 32767.0f;
    // NaN goes to 0, as a cast of it would be undefined.
    output[i] = std::isnan(v) ? 0 : static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

void SpeexUtil::ToFloatArray(const std::int16_t* input, float* output, int length) {
  for (int i = 0; i < length; ++i) output[i] = input[i] / 32767.0f;
}

std::vector<std::uint8_t> SpeexUtil::Encode2(const std::vector<float>& audioData, int quality) {
  const int n = static_cast<int>(std::min<std::size_t>(audioData.size(), 0x3fffffff));
  const int frames = n / kFrameSize;
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * kFrameSize);
  ToShortArray(audioData.data(), pcm.data(), 0, static_cast<int>(pcm.size()));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * 2);
  Encoder& e = encoder();
  std::lock_guard g(e.lock);
  if (quality > 0) e.quality = std::min(quality, 10);
  if (frames == 0) return {};
  e.fresh();
  speex_bits_init_buffer(&e.bits, out.data(), static_cast<int>(out.size()));
  for (int f = 0; f < frames; ++f)
    speex_encode_int(e.state, pcm.data() + static_cast<std::size_t>(f) * kFrameSize, &e.bits);
  speex_bits_insert_terminator(&e.bits);
  out.resize(static_cast<std::size_t>(std::max(0, speex_bits_nbytes(&e.bits))));
  return out;
}

std::vector<float> SpeexUtil::Decode2(const std::vector<std::uint8_t>& compressedData) {
  if (compressedData.empty()) return {};
  std::vector<std::int16_t> pcm(kMaxDecodedSamples);
  int decoded = 0;
  {
    Decoder& d = decoder();
    std::lock_guard g(d.lock);
    const int len = static_cast<int>(std::min<std::size_t>(compressedData.size(), 0x0fffffff));
    d.fresh();
    // Only read from: the cast is for the C interface.
    speex_bits_set_bit_buffer(&d.bits, const_cast<std::uint8_t*>(compressedData.data()), len);
    while (decoded + kFrameSize <= kMaxDecodedSamples && speex_bits_remaining(&d.bits) > 0) {
      const int before = speex_bits_remaining(&d.bits);
      if (speex_decode_int(d.state, &d.bits, pcm.data() + decoded) != 0) break;
      decoded += kFrameSize;
      // A frame that read no bits would repeat forever.
      if (speex_bits_remaining(&d.bits) >= before) break;
    }
  }
  std::vector<float> out(static_cast<std::size_t>(decoded));
  ToFloatArray(pcm.data(), out.data(), decoded);
  return out;
}

void SpeexUtil::Encode(std::vector<float> audioData, std::function<void(const std::vector<std::uint8_t>&)> callback,
                       int quality) {
  auto job = std::make_shared<EncodeState>(EncodeState{std::move(audioData), std::move(callback)});
  encodeWorker().post([job, quality, post = mainThreadPoster()] {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(Encode2(job->Samples, quality));
    if (post && job->Callback) post([job, bytes] { job->Callback(*bytes); });
  });
}

void SpeexUtil::Decode(std::vector<std::uint8_t> compressedData,
                       std::function<void(const std::vector<float>&)> callback) {
  auto job = std::make_shared<DecodeState>(DecodeState{std::move(compressedData), std::move(callback)});
  decodeWorker().post([job, post = mainThreadPoster()] {
    auto samples = std::make_shared<std::vector<float>>(Decode2(job->Datas));
    if (post && job->Callback) post([job, samples] { job->Callback(*samples); });
  });
}

void SpeexUtil::WaitIdle() {
  encodeWorker().waitIdle();
  decodeWorker().waitIdle();
}

}  // namespace vastmoor
