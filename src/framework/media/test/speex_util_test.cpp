// The voice codec: frames, sample conversion, quality that stays, noise and long input, the
// background forms on their workers, and the voice bytes read by libspeex's own speexdec.
#include <gtest/gtest.h>

#include <speex/speex.h>
#include <speex/speex_header.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/audio/Wav.h"
#include "framework/media/SpeexUtil.h"
#include "framework/test_support/StepUntil.h"

namespace {

using vastmoor::SpeexUtil;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

std::vector<float> tone(int n, float amplitude = 0.5f, float hz = 440) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = amplitude * std::sin(6.2831853f * hz * i / 8000.0f);
  return v;
}

double snrDb(const std::vector<float>& ref, const std::vector<float>& got, int delay) {
  double sig = 0, err = 0;
  for (std::size_t i = 0; i + delay < got.size() && i < ref.size(); ++i) {
    sig += ref[i] * ref[i];
    const double d = ref[i] - got[i + delay];
    err += d * d;
  }
  return 10 * std::log10(sig / std::max(err, 1e-12));
}

// The best SNR over the codec's delay (a few samples).
double bestSnrDb(const std::vector<float>& ref, const std::vector<float>& got) {
  double best = -1e9;
  for (int d = 0; d < 200; ++d) best = std::max(best, snrDb(ref, got, d));
  return best;
}

// Guards against trailing samples that make a frame of their own, or whole frames dropped.
TEST(SpeexUtil, WholeFramesOnly) {
  struct Case {
    int samples, frames;
  } cases[] = {{0, 0}, {159, 0}, {160, 1}, {319, 1}, {320, 2}, {8000, 50}};
  for (const auto& c : cases) {
    const Bytes bytes = SpeexUtil::Encode2(tone(c.samples), 4);
    EXPECT_EQ(bytes.empty(), c.frames == 0) << c.samples;
    EXPECT_LE(bytes.size(), 2u * c.samples);
    EXPECT_EQ(SpeexUtil::Decode2(bytes).size(), static_cast<std::size_t>(c.frames) * 160) << c.samples;
  }
}

// Guards against a conversion that rounds, wraps or ignores its offset.
TEST(SpeexUtil, FloatToShortClampsTowardZero) {
  const float in[] = {9, 1.5f, -1.5f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0f, NAN};
  const std::int16_t want[] = {32767, -32768, 16383, -16383, 32767, -32767, 0, 0};
  std::array<std::int16_t, 8> out{};
  SpeexUtil::ToShortArray(in, out.data(), 1, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << in[i + 1];
  std::array<float, 3> back{};
  const std::int16_t shorts[] = {32767, -32767, 16383};
  SpeexUtil::ToFloatArray(shorts, back.data(), 3);
  EXPECT_EQ(back[0], 1.0f);
  EXPECT_EQ(back[1], -1.0f);
  EXPECT_NEAR(back[2], 0.5f, 1e-4f);
}

// Guards against silence that decodes to noise or to a count that is not whole frames.
TEST(SpeexUtil, SilenceDecodesNearZero) {
  const std::vector<float> silence(1000, 0.0f);
  const auto back = SpeexUtil::Decode2(SpeexUtil::Encode2(silence, 0));
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.size() % 160, 0u);
  EXPECT_EQ(back.size(), 960u);
  double energy = 0;
  for (float v : back) {
    EXPECT_LT(std::abs(v), 0.05f);
    energy += v * v;
  }
  EXPECT_LT(std::sqrt(energy / back.size()), 0.005);
}

// Guards against quality 0 resetting the shared encoder instead of keeping its last quality.
TEST(SpeexUtil, QualityStaysUntilSetAgain) {
  const auto in = tone(1600);
  const auto at4 = SpeexUtil::Encode2(in, 4).size();
  const auto at8 = SpeexUtil::Encode2(in, 8).size();
  ASSERT_NE(at4, at8);
  EXPECT_EQ(SpeexUtil::Encode2(in, 0).size(), at8);
  EXPECT_EQ(SpeexUtil::Encode2(in, 4).size(), at4);
  EXPECT_EQ(SpeexUtil::Encode2(in, 0).size(), at4);
  EXPECT_EQ(SpeexUtil::Encode2(in, -3).size(), at4);
}

// Guards against bytes that are not voice crashing, hanging or raising.
TEST(SpeexUtil, NoiseDecodesWithoutError) {
  std::mt19937 rng(7);
  for (int n : {1, 2, 5, 38, 1000, 20000}) {
    Bytes noise(static_cast<std::size_t>(n));
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    const auto out = SpeexUtil::Decode2(noise);
    EXPECT_EQ(out.size() % 160, 0u);
    EXPECT_LE(out.size(), static_cast<std::size_t>(n) * 8 + 160);
  }
  EXPECT_TRUE(SpeexUtil::Decode2({}).empty());
}

// Guards against a decode that writes past its 500,000-sample buffer.
TEST(SpeexUtil, LongVoiceIsCutAtTheLimit) {
  const auto bytes = SpeexUtil::Encode2(std::vector<float>(501000, 0.1f), 1);
  EXPECT_EQ(SpeexUtil::Decode2(bytes).size(), 500000u - 500000u % 160);
}

// Guards against a round trip that loses the voice (the signal-to-noise figure of a tone).
TEST(SpeexUtil, ToneSurvivesTheRoundTrip) {
  const auto in = tone(8000);
  const auto out = SpeexUtil::Decode2(SpeexUtil::Encode2(in, 8));
  ASSERT_EQ(out.size(), 8000u);
  EXPECT_GT(bestSnrDb(in, out), 5.0);
}

// An Ogg stream of one page per packet, as speexdec reads it.
class OggWriter {
 public:
  void page(const std::string& packet, std::uint8_t flags, std::int64_t granule) {
    std::string h = "OggS";
    h += '\0';
    h += static_cast<char>(flags);
    for (int i = 0; i < 8; ++i) h += static_cast<char>(granule >> (8 * i));
    for (std::uint32_t v : {0x564du, seq_++, 0u})
      for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i));
    std::string lacing;
    std::size_t left = packet.size();
    for (; left >= 255; left -= 255) lacing += static_cast<char>(255);
    lacing += static_cast<char>(left);
    ASSERT_LE(lacing.size(), 255u);
    h += static_cast<char>(lacing.size());
    h += lacing;
    std::string p = h + packet;
    const std::uint32_t crc = crc32(p);
    for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<char>(crc >> (8 * i));
    out += p;
  }
  std::string out;

 private:
  static std::uint32_t crc32(const std::string& s) {
    std::uint32_t crc = 0;
    for (unsigned char c : s) {
      crc ^= static_cast<std::uint32_t>(c) << 24;
      for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
  }
  std::uint32_t seq_ = 0;
};

// Guards against voice bytes that only our own decoder understands, or that carry the state of
// earlier messages: libspeex's speexdec reads them (put in an Ogg Speex file as one packet) to
// the samples our shared decoder gives after other voices.
TEST(SpeexUtil, SpeexdecReadsTheVoiceBytes) {
  if (std::system("command -v speexdec >/dev/null 2>&1") != 0) GTEST_SKIP() << "speexdec is not installed";
  SpeexUtil::Decode2(SpeexUtil::Encode2(tone(8000), 8));
  const auto in = tone(4000, 0.4f, 300);
  const Bytes voice = SpeexUtil::Encode2(in, 6);
  const int frames = 4000 / 160;
  SpeexHeader header;
  speex_init_header(&header, 8000, 1, &speex_nb_mode);
  header.frames_per_packet = frames;
  int size = 0;
  char* packet = speex_header_to_packet(&header, &size);
  OggWriter ogg;
  ogg.page(std::string(packet, static_cast<std::size_t>(size)), 0x02, 0);
  speex_header_free(packet);
  const std::string vendor = "vastmoor";
  std::string comments;
  for (std::uint32_t v : {static_cast<std::uint32_t>(vendor.size())})
    for (int i = 0; i < 4; ++i) comments += static_cast<char>(v >> (8 * i));
  comments += vendor + std::string(4, '\0');
  ogg.page(comments, 0, 0);
  ogg.page(std::string(voice.begin(), voice.end()), 0x04, frames * 160);

  const fs::path dir = fs::temp_directory_path() / ("vm_speexdec_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "voice.spx", std::ios::binary);
    f << ogg.out;
  }
  const std::string cmd = "speexdec " + (dir / "voice.spx").string() + " " + (dir / "voice.wav").string() + " >" +
                          (dir / "log.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto wav = engine::audio::ReadWav(dir / "voice.wav");
  fs::remove_all(dir);
  EXPECT_EQ(wav.rate, 8000);
  ASSERT_EQ(wav.channels, 1);
  const auto ours = SpeexUtil::Decode2(voice);
  ASSERT_EQ(wav.samples.size(), ours.size());
  // Both are libspeex with the enhancer on; they differ by the 16-bit steps only.
  EXPECT_GT(snrDb(ours, wav.samples, 0), 40.0);
  EXPECT_GT(bestSnrDb(in, wav.samples), 10.0);
}

// Guards against background jobs that call back off the main thread, out of order, or run two
// at once on the shared codec.
TEST(SpeexUtilThreaded, BackgroundFormsDeliverOnTheMainThreadInOrder) {
  engine::Engine engine;
  const auto main = std::this_thread::get_id();
  std::vector<std::size_t> encoded;
  std::vector<std::size_t> decoded;
  bool offMain = false;
  const auto voice = SpeexUtil::Encode2(tone(1600), 4);
  for (int n : {160, 3200, 320, 0}) {
    SpeexUtil::Encode(
        tone(n),
        [&](const Bytes& b) {
          offMain |= std::this_thread::get_id() != main;
          encoded.push_back(SpeexUtil::Decode2(b).size());
        },
        0);
    SpeexUtil::Decode(Bytes(voice.begin(), voice.begin() + std::min<std::size_t>(voice.size(), n / 10)),
                      [&](const std::vector<float>& s) {
                        offMain |= std::this_thread::get_id() != main;
                        decoded.push_back(s.size());
                      });
  }
  SpeexUtil::Decode(voice, nullptr);  // no callback: nothing to deliver
  ASSERT_TRUE(vastmoor::testing::StepUntil(
      engine, [&] { return encoded.size() == 4 && decoded.size() == 4; }, vastmoor::testing::Seconds(30)));
  EXPECT_FALSE(offMain);
  EXPECT_EQ(encoded, (std::vector<std::size_t>{160, 3200, 320, 0}));
  EXPECT_EQ(decoded.size(), 4u);
  EXPECT_EQ(decoded.back(), 0u);
  SpeexUtil::WaitIdle();
}

// Guards against a job that outlives its engine calling into it.
TEST(SpeexUtilThreaded, DeliveryIsDroppedWhenTheEngineIsGone) {
  bool called = false;
  {
    engine::Engine engine;
    SpeexUtil::Encode(
        tone(16000), [&](const Bytes&) { called = true; }, 0);
  }
  SpeexUtil::WaitIdle();
  engine::Engine later;
  later.step();
  EXPECT_FALSE(called);
}

}  // namespace
