// Engine audio: sources mixed in frame time through mixer groups and the listener, clips made
// at run time, WAV files and the headless microphone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Microphone.h"
#include "engine/audio/Wav.h"
#include "engine/test/core_test_support.h"
#include "engine/window/Sdl.h"

namespace {

using engine::AudioClip;
using namespace engine::audio;
namespace fs = std::filesystem;

constexpr int kFrame = AudioSystem::kRate / 30;  // output frames of one headless frame

class AudioTest : public ::testing::Test {
 protected:
  AudioTest() { AudioSystem::instance().reset(); }
  ~AudioTest() override { AudioSystem::instance().reset(); }

  // A clip of one constant value per channel.
  AudioClip* constant(const std::string& name, std::vector<float> values, int frames, int rate) {
    const int ch = static_cast<int>(values.size());
    AudioClip* c = engine::keepUntilDestroyed(AudioClip::Create(name, frames, ch, rate, false));
    std::vector<float> data(static_cast<std::size_t>(frames) * ch);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = values[i % ch];
    c->SetData(data, 0);
    return c;
  }
  AudioSource* source(AudioClip* clip) {
    auto* s = obj->AddComponent<AudioSource>();
    s->setClip(clip);
    return s;
  }
  // The mean of one side of the last frame's mix.
  static float side(int channel) {
    const auto& m = AudioSystem::instance().lastMix();
    double sum = 0;
    for (std::size_t i = channel; i < m.size(); i += 2) sum += m[i];
    return m.empty() ? 0.0f : static_cast<float>(sum / (m.size() / 2));
  }
  fs::path temp(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("vm_audio_" + std::to_string(::getpid()) + "_" + name);
    made.push_back(p);
    return p;
  }
  void TearDown() override {
    for (auto& p : made) fs::remove(p);
  }

  engine::Engine engine;
  engine::GameObject* obj = engine::GameObject::Create("speaker");
  std::vector<fs::path> made;
};

// Guards against a mixer that does not sum its sources or ignores group and listener volumes.
TEST_F(AudioTest, TwoSourcesSumThroughGroupVolumes) {
  struct Case {
    float musicDb, effectsDb, masterDb, listener;
  } cases[] = {{0, 0, 0, 1}, {-6.0206f, 0, 0, 1}, {0, -80, 0, 1}, {-6.0206f, -6.0206f, -6.0206f, 1}, {0, 0, 0, 0.5f}};
  for (const auto& c : cases) {
    AudioSystem::instance().reset();
    auto* mixer = engine::keepUntilDestroyed(std::make_unique<AudioMixer>("mix"));
    AudioMixerGroup* music = mixer->AddGroup("Music");
    AudioMixerGroup* fx = mixer->AddGroup("Effects");
    ASSERT_TRUE(mixer->ExposeVolume("musicVol", "Music"));
    ASSERT_TRUE(mixer->ExposeVolume("masterVol", "Master"));
    mixer->SetFloat("musicVol", c.musicDb);
    fx->setVolumeDb(c.effectsDb);
    mixer->SetFloat("masterVol", c.masterDb);
    AudioListener::setVolume(c.listener);
    AudioSource* a = source(constant("a", {0.2f}, 48000, 48000));
    AudioSource* b = source(constant("b", {0.4f, -0.4f}, 48000, 48000));
    a->setOutputAudioMixerGroup(music);
    b->setOutputAudioMixerGroup(fx);
    a->Play();
    b->Play();
    engine.step();
    const float master = DbToGain(c.masterDb) * c.listener;
    const float left = (0.2f * DbToGain(c.musicDb) + 0.4f * DbToGain(c.effectsDb)) * master;
    const float right = (0.2f * DbToGain(c.musicDb) - 0.4f * DbToGain(c.effectsDb)) * master;
    EXPECT_EQ(AudioSystem::instance().lastMix().size(), 2u * kFrame);
    EXPECT_NEAR(side(0), left, 1e-4f) << c.musicDb << " " << c.effectsDb;
    EXPECT_NEAR(side(1), right, 1e-4f) << c.musicDb << " " << c.effectsDb;
    float got = 1;
    EXPECT_TRUE(mixer->GetFloat("musicVol", got));
    EXPECT_NEAR(got, c.musicDb, 1e-4f);
    engine::Object::Destroy(a);
    engine::Object::Destroy(b);
    engine.step();
  }
}

// Guards against exposed volumes that answer for names never exposed or lose their value.
TEST_F(AudioTest, ExposedVolumesAndGroupTree) {
  coretest::QuietLog log;
  AudioMixer mixer("m");
  AudioMixerGroup* music = mixer.AddGroup("Music");
  AudioMixerGroup* battle = mixer.AddGroup("Battle", "Music");
  ASSERT_TRUE(music && battle);
  EXPECT_EQ(battle->path(), "Master/Music/Battle");
  EXPECT_EQ(mixer.AddGroup("Music"), nullptr);
  EXPECT_EQ(mixer.AddGroup("X", "Nowhere"), nullptr);
  EXPECT_TRUE(log.has("no parent group \"Nowhere\""));
  EXPECT_EQ(mixer.FindMatchingGroups("Music").size(), 2u);
  float v = 5;
  EXPECT_FALSE(mixer.GetFloat("nope", v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(mixer.SetFloat("nope", -3));
  EXPECT_FALSE(mixer.ExposeVolume("p", "Nowhere"));
  ASSERT_TRUE(mixer.ExposeVolume("musicVol", "Music"));
  EXPECT_TRUE(mixer.SetFloat("musicVol", -200));  // clamped to silence
  EXPECT_TRUE(mixer.GetFloat("musicVol", v));
  EXPECT_EQ(v, AudioMixerGroup::kSilentDb);
  EXPECT_EQ(battle->effectiveGain(), 0.0f);
  mixer.SetFloat("musicVol", -6.0206f);
  battle->setVolumeDb(-6.0206f);
  EXPECT_NEAR(battle->effectiveGain(), 0.25f, 1e-4f);
  EXPECT_TRUE(mixer.ClearFloat("musicVol"));
  EXPECT_NEAR(music->linearVolume(), 1.0f, 1e-6f);
}

// Guards against sources that keep playing past their clip, lose their place on pause, or
// resample at the wrong rate.
TEST_F(AudioTest, PlaybackFollowsFrameTime) {
  // 2600 frames at 24 kHz: three headless frames and a bit; resampled to 48 kHz.
  AudioSource* s = source(constant("short", {0.5f}, 2600, 24000));
  EXPECT_FALSE(s->isPlaying());
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  engine.step();
  EXPECT_NEAR(s->time(), 1.0f / 30, 1e-4f);
  EXPECT_NEAR(side(0), 0.5f, 1e-4f);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  engine.step();
  EXPECT_NEAR(side(0), 0.0f, 1e-6f);
  EXPECT_NEAR(s->time(), 1.0f / 30, 1e-4f);
  s->UnPause();
  engine.step();
  engine.step();
  EXPECT_NEAR(s->time(), 3.0f / 30, 1e-4f);
  engine.step();  // the clip ends inside this frame
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
  const auto& m = AudioSystem::instance().lastMix();
  EXPECT_GT(m[0], 0.4f);
  EXPECT_EQ(m[m.size() - 2], 0.0f);

  s->loop = true;
  s->mute = true;
  s->Play();
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(side(0), 0.0f, 1e-6f);
  EXPECT_NEAR(s->time(), std::fmod(5.0f / 30, 2600.0f / 24000), 1e-3f);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
  // A time set while stopped is where Play starts.
  s->loop = false;
  s->setTime(0.1f);
  EXPECT_EQ(s->timeSamples(), 2400);
  s->mute = false;
  s->Play();
  engine.step();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_GT(AudioSystem::instance().lastMix()[0], 0.4f);

  // A one-shot over a quiet source; pitch 2 halves the time the clip lasts.
  s->mute = false;
  s->loop = false;
  s->pitch = 2;
  s->PlayOneShot(constant("shot", {0.25f}, 4800, 48000), 0.5f);
  EXPECT_TRUE(s->isPlaying());
  engine.step();
  EXPECT_NEAR(side(0), 0.125f, 1e-4f);
  engine.step();
  EXPECT_FALSE(s->isPlaying());

  // A disabled or inactive source does not play.
  coretest::QuietLog log;
  obj->SetActive(false);
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(log.has("a disabled source cannot play"));
}

// Guards against run-time clips that accept impossible shapes or write outside themselves.
TEST_F(AudioTest, CreatedClipsCheckTheirShapeAndWrap) {
  struct Bad {
    int length, channels, frequency;
    const char* why;
  } bad[] = {{0, 1, 8000, "lengthSamples"}, {10, 0, 8000, "channels"},    {10, 9, 8000, "channels"},
             {10, 1, 0, "frequency"},       {10, 1, 400000, "frequency"}, {2000000000, 2, 48000, "too long"}};
  for (const auto& b : bad) {
    try {
      AudioClip::Create("x", b.length, b.channels, b.frequency, false);
      ADD_FAILURE() << b.why;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
    }
  }
  auto clip = AudioClip::Create("c", 4, 2, 8000, true);
  EXPECT_TRUE(clip->stream());
  EXPECT_EQ(clip->samples(), 4);
  EXPECT_FLOAT_EQ(clip->length(), 4.0f / 8000);
  // Three frames from frame 2 wrap to frame 0.
  EXPECT_TRUE(clip->SetData({1, 2, 3, 4, 5, 6}, 2));
  EXPECT_FALSE(clip->SetData({1}, 4));
  EXPECT_FALSE(clip->SetData({1}, -1));
  std::vector<float> out;
  EXPECT_TRUE(clip->GetData(out, 0));
  EXPECT_EQ(out, (std::vector<float>{5, 6, 0, 0, 1, 2, 3, 4}));
  EXPECT_TRUE(clip->GetData(out, 3));
  EXPECT_EQ(out, (std::vector<float>{3, 4}));
  EXPECT_FALSE(clip->GetData(out, 5));
}

// Guards against a WAV writer whose header disagrees with its data, and a reader that takes
// broken files.
TEST_F(AudioTest, WavFilesRoundTripAndRefuseBrokenOnes) {
  const fs::path file = temp("round.wav");
  {
    WavWriter w;
    std::string why;
    ASSERT_TRUE(w.open(file, 8000, 2, why)) << why;
    std::vector<float> v = {0.5f, -0.5f, 1.5f, -1.5f, 0.0f, 0.25f};
    w.write(v.data(), v.size());
  }
  WavData d = ReadWav(file);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.rate, 8000);
  ASSERT_EQ(d.frames(), 3);
  EXPECT_NEAR(d.samples[0], 0.5f, 1e-4f);
  EXPECT_NEAR(d.samples[2], 1.0f, 1e-4f);
  EXPECT_NEAR(d.samples[3], -1.0f, 1e-4f);
  EXPECT_NEAR(d.samples[5], 0.25f, 1e-4f);

  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string noFmt = good;
  noFmt.replace(12, 4, "junk");
  std::string adpcm = good;
  adpcm[20] = 2;
  const struct {
    std::string bytes;
    const char* why;
  } broken[] = {{"", "not a RIFF WAVE"},           {"RIFF\x04\0\0\0WAVX", "not a RIFF WAVE"},
                {good.substr(0, 30), "short fmt"}, {good.substr(0, 36), "no data"},
                {noFmt, "bad or missing fmt"},     {adpcm, "unsupported sample format 2"}};
  for (const auto& b : broken) {
    try {
      ParseWav(b.bytes, "w.wav");
      ADD_FAILURE() << b.why;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
    }
  }
  // A cut data chunk gives what is there.
  EXPECT_EQ(ParseWav(good.substr(0, good.size() - 4), "w.wav").frames(), 2);
}

// Guards against a client mix file that drifts from the run's length or misses the sound.
TEST_F(AudioTest, ClientWavOutputLastsTheRun) {
  const fs::path file = temp("mix.wav");
  ASSERT_TRUE(StartClientAudio(engine, file, false));
  for (int i = 0; i < 3; ++i) engine.step();
  source(constant("tone", {0.5f}, 48000, 48000))->Play();
  for (int i = 0; i < 3; ++i) engine.step();
  StopClientAudio();
  WavData d = ReadWav(file);
  EXPECT_EQ(d.rate, AudioSystem::kRate);
  ASSERT_EQ(d.frames(), 6 * kFrame);
  EXPECT_EQ(d.samples[2 * (3 * kFrame - 1)], 0.0f);
  EXPECT_NEAR(d.samples[2 * (3 * kFrame)], 0.5f, 1e-3f);
  EXPECT_NEAR(d.samples[2 * (6 * kFrame - 1) + 1], 0.5f, 1e-3f);

  coretest::QuietLog log;
  EXPECT_FALSE(StartClientAudio(engine, "/nonexistent-dir/x.wav", false));
  EXPECT_TRUE(log.has("--audio-out: cannot create /nonexistent-dir/x.wav"));
}

// Guards against a headless microphone that records at the wrong pace, keeps going past a
// clip without loop, or hands out a clip without a device.
TEST_F(AudioTest, HeadlessMicrophoneFillsInFrameTime) {
  coretest::QuietLog log;
  Microphone::SetHeadlessSource("");
  EXPECT_TRUE(Microphone::devices().empty());
  EXPECT_EQ(Microphone::Start("", false, 1, 8000), nullptr);
  EXPECT_TRUE(log.has("no microphone"));

  // 1 s of a ramp at 16 kHz, stereo with a silent right side: recorded at 8 kHz it reads half.
  const fs::path file = temp("mic.wav");
  {
    WavWriter w;
    std::string why;
    ASSERT_TRUE(w.open(file, 16000, 2, why));
    std::vector<float> v;
    for (int i = 0; i < 16000; ++i) {
      v.push_back(static_cast<float>(i) / 16000);
      v.push_back(0);
    }
    w.write(v.data(), v.size());
  }
  Microphone::SetHeadlessSource(file);
  ASSERT_EQ(Microphone::devices(), std::vector<std::string>{Microphone::kHeadlessDevice});
  EXPECT_EQ(Microphone::Start("other", false, 1, 8000), nullptr);
  EXPECT_EQ(Microphone::Start("", false, 0, 8000), nullptr);
  AudioClip* clip = Microphone::Start(Microphone::kHeadlessDevice, false, 1, 8000);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name(), "Microphone");
  EXPECT_EQ(clip->samples(), 8000);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_TRUE(Microphone::IsRecording(""));
  for (int i = 0; i < 15; ++i) engine.step();
  EXPECT_EQ(Microphone::GetPosition(""), 4000);
  EXPECT_NEAR(clip->value(1000, 0), 1000.0f * 2 / 16000 / 2, 1e-3f);
  EXPECT_NEAR(clip->value(3999, 0), 3999.0f * 2 / 16000 / 2, 1e-3f);
  EXPECT_EQ(clip->value(4000, 0), 0.0f);
  for (int i = 0; i < 20; ++i) engine.step();
  EXPECT_FALSE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 0);
  EXPECT_NEAR(clip->value(7999, 0), 7999.0f / 16000, 1e-3f);

  // With loop the clip fills again from its start.
  clip = Microphone::Start("", true, 1, 8000);
  for (int i = 0; i < 45; ++i) engine.step();
  EXPECT_TRUE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 4000);
  Microphone::End("");
  EXPECT_FALSE(Microphone::IsRecording(""));
}

// Guards against headless runs loading SDL2 (its load is paid by every start), and against a
// missing SDL2 failing a window run's sound or microphone instead of leaving them silent with
// the reason.
TEST_F(AudioTest, HeadlessNeverOpensSdlAndWithoutItTheDeviceIsSilent) {
  coretest::QuietLog log;
  struct NoSdl {
    NoSdl() { engine::window::useSdlFiles({"libvastmoor-absent-sdl.so.0"}); }
    ~NoSdl() { engine::window::useSdlFiles({}); }
  } noSdl;
  const fs::path mic = temp("nosdl_mic.wav");
  {
    WavWriter w;
    std::string why;
    ASSERT_TRUE(w.open(mic, 8000, 1, why));
    const std::vector<float> v(800, 0.25f);
    w.write(v.data(), v.size());
  }
  Microphone::SetHeadlessSource(mic);
  ASSERT_TRUE(StartClientAudio(engine, temp("nosdl.wav"), false));
  source(constant("tone", {0.5f}, 4800, 48000))->Play();
  EXPECT_NE(Microphone::Start("", false, 1, 8000), nullptr);
  for (int i = 0; i < 3; ++i) engine.step();
  StopClientAudio();
  EXPECT_EQ(engine::window::sdlWhy(), "");  // never asked for

  EXPECT_TRUE(StartClientAudio(engine, "", true));
  EXPECT_TRUE(log.has("audio: no sound device (SDL2 is not available: libvastmoor-absent-sdl.so.0: "));
  EXPECT_TRUE(log.has("the run goes on without sound"));
  engine.step();
  EXPECT_EQ(AudioSystem::instance().lastMix().size(), 2u * kFrame);
  EXPECT_TRUE(Microphone::devices().empty());
  EXPECT_EQ(Microphone::Start("", false, 1, 8000), nullptr);
  EXPECT_TRUE(log.has("no microphone (SDL2 is not available: libvastmoor-absent-sdl.so.0: "));
  StopClientAudio();
}

}  // namespace
