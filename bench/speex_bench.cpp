// The voice codec (SpeexUtil::Encode2 / Decode2) beside a bare libspeex loop doing the same
// work: float to 16-bit, narrowband frames into one bit-stream, and back. Input: VM_SPEEX_SECONDS
// (default 10) of a voice-like signal. Last lines: `ratio speex_encode|speex_decode <bare time /
// our time>` (1 means as fast as bare libspeex), the median of interleaved rounds.
#include <speex/speex.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "BenchUtil.h"
#include "framework/media/SpeexUtil.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using benchutil::Clock;

// n samples at 8 kHz: tones of 180 and 720 Hz, swelling and fading three times a second, plus a
// little noise. The tones together stay within 0.45, well inside the -1 to 1 range. The fixed seed
// gives every run of the same build the same signal.
std::vector<float> voiceLike(int n) {
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0, 0.02f);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = i / 8000.0f;
    const float env = 0.5f + 0.5f * std::sin(6.2831853f * 3 * t);
    v[static_cast<std::size_t>(i)] =
        env * (0.3f * std::sin(6.2831853f * 180 * t) + 0.15f * std::sin(6.2831853f * 720 * t)) + noise(rng);
  }
  return v;
}

Bytes bareEncode(void* enc, const std::vector<float>& in) {
  // A frame is 160 samples, 20 ms at 8 kHz. The division drops a partial frame at the end; 10 s
  // gives 80,000 samples and exactly 500 frames.
  const int frames = static_cast<int>(in.size()) / 160;
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 160);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, in[i] * 32767.0f)));
  // Bits straight into a buffer large enough, so libspeex never grows (and reports) its own.
  Bytes out(in.size() * 2);
  SpeexBits bits;
  // The bit-stream writes into out and does not own it, so out must keep its size until the last
  // frame is written, and there is nothing to destroy afterwards.
  speex_bits_init_buffer(&bits, out.data(), static_cast<int>(out.size()));
  for (int f = 0; f < frames; ++f) speex_encode_int(enc, pcm.data() + static_cast<std::size_t>(f) * 160, &bits);
  // Marks the end of the stream, so that a decoder does not take the padding bits of the last byte
  // for another frame.
  speex_bits_insert_terminator(&bits);
  out.resize(static_cast<std::size_t>(speex_bits_nbytes(&bits)));
  return out;
}

std::vector<float> bareDecode(void* dec, const Bytes& in) {
  SpeexBits bits;
  // Reads the caller's bytes in place without a copy; the cast is there only because libspeex
  // takes a non-const pointer.
  speex_bits_set_bit_buffer(&bits, const_cast<std::uint8_t*>(in.data()), static_cast<int>(in.size()));
  // Room for 3,125 frames, or 62.5 s. The loop stops at that point, so longer input comes back cut
  // short.
  std::vector<std::int16_t> pcm(500000);
  int n = 0;
  // A nonzero result means end of stream or a broken frame; n does not advance then, so that frame
  // is left out.
  while (n + 160 <= 500000 && speex_bits_remaining(&bits) > 0 && speex_decode_int(dec, &bits, pcm.data() + n) == 0)
    n += 160;
  std::vector<float> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = pcm[static_cast<std::size_t>(i)] / 32767.0f;
  return out;
}

template <class F>
double timed(F&& f) {
  const auto t0 = Clock::now();
  f();
  return benchutil::seconds(Clock::now() - t0);
}

}  // namespace

int main() {
  const int seconds = static_cast<int>(benchutil::envLong("VM_SPEEX_SECONDS", 10));
  const int rounds = static_cast<int>(benchutil::envLong("VM_SPEEX_ROUNDS", 7));
  const auto input = voiceLike(seconds * 8000);
  const int quality = 8;

  // Both codec states are made once, outside the timed calls, and carry over from round to round.
  void* enc = speex_encoder_init(&speex_nb_mode);
  int q = quality;
  speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &q);
  void* dec = speex_decoder_init(&speex_nb_mode);
  int on = 1;
  speex_decoder_ctl(dec, SPEEX_SET_ENH, &on);

  const Bytes voice = vastmoor::SpeexUtil::Encode2(input, quality);
  // Adding up the result sizes and printing the sum keeps the compiler from dropping the timed
  // work as unused.
  std::size_t sink = 0;
  std::vector<double> encodeRatio, decodeRatio;
  for (int r = 0; r < rounds; ++r) {
    const double bareE = timed([&] { sink += bareEncode(enc, input).size(); });
    const double oursE = timed([&] { sink += vastmoor::SpeexUtil::Encode2(input, 0).size(); });
    const double oursD = timed([&] { sink += vastmoor::SpeexUtil::Decode2(voice).size(); });
    const double bareD = timed([&] { sink += bareDecode(dec, voice).size(); });
    // Bare time goes on top here, so a value above 1 means the engine's codec was the faster one.
    encodeRatio.push_back(bareE / oursE);
    decodeRatio.push_back(bareD / oursD);
    std::printf("round %d: encode ours %.2f ms bare %.2f ms, decode ours %.2f ms bare %.2f ms\n", r + 1, oursE * 1e3,
                bareE * 1e3, oursD * 1e3, bareD * 1e3);
  }
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  std::printf("%d s of voice at quality %d: %zu voice bytes (checksum %zu)\n", seconds, quality, voice.size(), sink);
  benchutil::printRatio("speex_encode", encodeRatio);
  benchutil::printRatio("speex_decode", decodeRatio);
  return 0;
}
