// Sound from Lua through the client's whole export: AudioSourceManager by clip name, clips,
// sources and mixers, the voice-clip functions of FunctionUtil and the headless microphone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Microphone.h"
#include "engine/audio/Wav.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/test/ToolboxFixture.h"
#include "framework/media/SpeexUtil.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/StepUntil.h"
#include "ui/GButton.h"
#include "ui/UIConfig.h"

namespace vastmoor::testing {
namespace {

using engine::audio::AudioSystem;
using ::testing::HasSubstr;

class AudioLua : public ToolboxTest {
 protected:
  AudioLua() {
    AudioSystem::instance().reset();
    run(R"(
      function tone(name, seconds, rate, amplitude)
        local n = math.floor(seconds * rate + 0.5)
        local clip = Engine.AudioClip.Create(name, n, 1, rate, false)
        local data = {}
        for i = 1, n do data[i] = amplitude * math.sin(2 * math.pi * 440 * i / rate) end
        assert(clip:SetData(data, 0))
        return clip
      end
    )");
  }
  ~AudioLua() override {
    GameDebug::DEBUG = true;
    SpeexUtil::WaitIdle();
    AudioSystem::instance().reset();
  }
};

// For the cases that run on worker threads (the codec's, the file reads').
class AudioLuaThreaded : public AudioLua {};

// Guards against sounds not found by clip name, GetTime giving the play position, or a missing
// name doing more than its one log line.
TEST_F(AudioLua, AudioSourceManagerByClipName) {
  run(R"(
    speaker = Engine.GameObject("speaker")
    for _, sound in ipairs({{"click", 0.25}, {"", 0}, {"theme", 3.5}}) do
      local s = speaker:AddComponent(Engine.AudioSource)
      if sound[2] > 0 then s.clip = tone(sound[1], sound[2], 8000, 0.5) end
    end
    sounds = speaker:AddComponent(AudioSourceManager)
    assert(sounds:GetTime("theme") == 3.5, "GetTime before playing")
    sounds:Play("theme")
    assert(sounds:isPlay("theme") and not sounds:isPlay("click"))
    assert(sounds:GetAudioSource("theme").isPlaying)
  )");
  engine.step();
  run(R"(
    assert(sounds:GetTime("theme") == 3.5, "GetTime while playing")
    local src = sounds:GetAudioSource("theme")
    assert(src.time > 0.03 and src.time < 0.04, src.time)
    sounds:Pause("theme")
    assert(not sounds:isPlay("theme"))
    sounds:Play("click")
    sounds:Stop("click")
    assert(not sounds:isPlay("click"))
  )");
  struct Case {
    bool debug;
    std::size_t lines;
  } cases[] = {{true, 5}, {false, 0}};
  for (const auto& c : cases) {
    GameDebug::DEBUG = c.debug;
    LogCapture log;
    run(R"(
      sounds:Play("nope") sounds:Stop("nope") sounds:Pause("nope")
      assert(sounds:isPlay("nope") == false and sounds:GetTime("nope") == 0)
      assert(sounds:GetAudioSource("nope") == nil)
    )");
    EXPECT_EQ(log.count("<color=red>there is no audio name= nope</color>"), c.lines) << c.debug;
    EXPECT_EQ(log.lines.size(), c.lines);
  }
}

// Guards against LoadSound missing FileUtil's audio folder, a decoded clip not named by its file
// (so AudioSourceManager cannot find it), or GetTime of a 3.5 s Ogg clip that is not 3.5.
TEST_F(AudioLuaThreaded, LoadSoundThenPlayByName) {
  const auto dir = std::filesystem::temp_directory_path() / ("vm_sound_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "audio");
  const std::string ogg = (dir / "audio" / "theme.ogg").string();
  const std::string make = "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=3.5 -c:a libvorbis -y " +
                           ogg + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "ffmpeg with libvorbis is not installed; cannot make an Ogg clip";
  }
  FileUtil::Instance().SetResSearchPath({dir.string() + "/"});
  FileUtil::Instance().ClearCachePath();
  FunctionUtil::IsUseAB = true;
  run(R"(
    FunctionUtil.LoadSound("theme.ogg", function(clip) loaded = clip end)
    FunctionUtil.LoadSound("missing.ogg", function(clip) missing = true end)
  )");
  ASSERT_TRUE(StepUntil(
      engine, [&] { return check("loaded ~= nil"); }, Seconds(30)));
  run(R"(
    assert(loaded.name == "theme", loaded.name)
    local o = Engine.GameObject("music")
    o:AddComponent(Engine.AudioSource).clip = loaded
    sounds = o:AddComponent(AudioSourceManager)
    assert(near(sounds:GetTime("theme"), 3.5, 0.01), sounds:GetTime("theme"))
    sounds:Play("theme")
  )");
  engine.step();
  EXPECT_TRUE(check("sounds:isPlay('theme') and near(sounds:GetTime('theme'), 3.5, 0.01)"));
  EXPECT_GT(std::abs(AudioSystem::instance().lastMix()[200]), 0.0f);
  EXPECT_TRUE(check("missing == nil"));
  FileUtil::Instance().ResetForTests();
  std::filesystem::remove_all(dir);
}

// Guards against button clicks whose sound never reaches the mixer.
TEST_F(AudioLua, ButtonClicksPlayTheirSound) {
  run(R"(FunctionUtil.SetDefaultButtonAudio(tone("click", 0.2, 8000, 0.5)))");
  ui::GButton button;
  ui::EventContext click;
  button.DispatchEvent(ui::EventType::Click, click);
  engine.step();
  float peak = 0;
  for (float v : AudioSystem::instance().lastMix()) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.3f);
  EXPECT_NE(engine::GameObject::Find("UISound"), nullptr);
}

// Guards against a second clip of a taken name replacing the first, or the sources after it
// being indexed.
TEST_F(AudioLua, DuplicateClipNamesStopTheIndex) {
  LogCapture log;
  run(R"(
    local o = Engine.GameObject("dup")
    for _, name in ipairs({"a", "b", "a", "c"}) do o:AddComponent(Engine.AudioSource).clip = tone(name, 0.1, 8000, 0.1) end
    local first = o:GetComponents(Engine.AudioSource)[1]
    local m = o:AddComponent(AudioSourceManager)
    assert(m:GetAudioSource("a") == first and m:GetAudioSource("b") ~= nil)
    assert(m:GetAudioSource("c") == nil)
  )");
  EXPECT_EQ(log.count("two audio sources have clips named \"a\""), 1u);
}

// Guards against Lua-built mixers whose exposed volumes do not reach the mix, or clip data that
// does not come back as out values.
TEST_F(AudioLua, MixerGroupsFromLuaReachTheMix) {
  run(R"(
    local clip = Engine.AudioClip.Create("dc", 4800, 2, 48000, false)
    local data = {}
    for i = 1, 9600, 2 do data[i] = 0.8 data[i + 1] = -0.4 end
    assert(clip:SetData(data, 0))
    local ok, back = clip:GetData(4799)
    assert(ok and #back == 2 and near(back[1], 0.8) and near(back[2], -0.4))
    assert(select(1, clip:GetData(4801)) == false)
    mixer = Engine.AudioMixer.New("game")
    local music = mixer:AddGroup("Music")
    assert(mixer:ExposeVolume("musicVol", "Music"))
    assert(mixer:SetFloat("musicVol", -6.0206))
    local found, db = mixer:GetFloat("musicVol")
    assert(found and near(db, -6.0206))
    assert(select(1, mixer:GetFloat("other")) == false)
    assert(music.path == "Master/Music" and music.audioMixer == mixer)
    mixer.outputAudioMixerGroup.volume = -6.0206
    Engine.AudioListener.volume = 0.5
    local src = Engine.GameObject("dc"):AddComponent(Engine.AudioSource)
    src.clip = clip
    src.outputAudioMixerGroup = music
    src.loop = true
    src:Play()
  )");
  engine.step();
  const auto& mix = AudioSystem::instance().lastMix();
  ASSERT_FALSE(mix.empty());
  EXPECT_NEAR(mix[0], 0.8f * 0.25f * 0.5f, 1e-3f);
  EXPECT_NEAR(mix[1], -0.4f * 0.25f * 0.5f, 1e-3f);
  EXPECT_THAT(errorOf("Engine.AudioClip.Create('x', 0, 1, 8000, false)"), HasSubstr("lengthSamples"));
}

// Guards against voice text that does not round-trip, a format error that is not raised, noise
// that raises, or a raising callback that unwinds through the codec.
TEST_F(AudioLuaThreaded, VoiceClipsAsText) {
  run(R"(
    voice = tone("voice", 1, 8000, 0.4)
    text = FunctionUtil.GetStrFromClip3(voice, 4)
    assert(#text > 0 and text:match("^[A-Za-z0-9+/]+=*$"), text)
    local back = FunctionUtil.GetClipFromStr3(text, 8000)
    assert(back.name == "new" and back.channels == 1 and back.frequency == 8000 and back.samples == 8000, back.samples)
    assert(FunctionUtil.GetStrFromClip3(tone("short", 159 / 8000, 8000, 0.4), 0) == "")
    local noise = FunctionUtil.GetClipFromStr3("q83vEjRWeJq83vEjRWeJq83vEjRWeJ+/", 8000)
    assert(noise.samples % 160 == 0)
    FunctionUtil.GetStrFromClip2(voice, function(t) got = t error("boom in the callback") end, 0)
    FunctionUtil.GetClipFromStr2(text, 16000, function(c) clip2 = c end)
  )");
  for (const char* bad : {"FunctionUtil.GetClipFromStr3('not base64!', 8000)",
                          "FunctionUtil.GetClipFromStr2('@@@@', 8000, function() end)"})
    EXPECT_THAT(errorOf(bad), HasSubstr("the text is not Base64")) << bad;
  EXPECT_THAT(errorOf("FunctionUtil.GetClipFromStr3(text, 0)"), HasSubstr("frequency"));
  EXPECT_THAT(errorOf("FunctionUtil.GetStrFromClip3(nil, 4)"), HasSubstr("clip is nil"));
  ASSERT_TRUE(StepUntil(
      engine, [&] { return check("got ~= nil and clip2 ~= nil"); }, Seconds(30)));
  EXPECT_TRUE(check("got == text"));
  EXPECT_TRUE(check("clip2.samples == 8000 and clip2.frequency == 16000 and near(clip2.length, 0.5)"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("boom in the callback"));
}

// Guards against a headless microphone that Lua cannot find, or a recording that cannot be
// sent as a voice message.
TEST_F(AudioLua, MicrophoneRecordsAVoiceMessage) {
  const auto file = std::filesystem::temp_directory_path() / ("vm_mic_lua_" + std::to_string(::getpid()) + ".wav");
  {
    engine::audio::WavWriter w;
    std::string why;
    ASSERT_TRUE(w.open(file, 8000, 1, why));
    std::vector<float> v(8000);
    for (int i = 0; i < 8000; ++i) v[i] = 0.5f * std::sin(6.2831853f * 300 * i / 8000);
    w.write(v.data(), v.size());
  }
  engine::audio::Microphone::SetHeadlessSource(file);
  run(R"(
    local devices = Engine.Microphone.devices
    assert(#devices == 1 and devices[1] == "Headless microphone")
    rec = Engine.Microphone.Start(nil, false, 1, 8000)
    assert(rec and Engine.Microphone.IsRecording())
  )");
  for (int i = 0; i < 15; ++i) engine.step();
  run(R"(
    assert(Engine.Microphone.GetPosition() == 4000, Engine.Microphone.GetPosition())
    Engine.Microphone.End()
    assert(not Engine.Microphone.IsRecording() and Engine.Microphone.GetPosition() == 0)
    local heard = FunctionUtil.GetClipFromStr3(FunctionUtil.GetStrFromClip3(rec, 8), 8000)
    local ok, data = heard:GetData(0)
    local peak = 0
    for i = 1, 4000 do peak = math.max(peak, math.abs(data[i])) end
    assert(peak > 0.2 and peak < 0.8, peak)
  )");
  engine::audio::Microphone::SetHeadlessSource("");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vastmoor::testing
