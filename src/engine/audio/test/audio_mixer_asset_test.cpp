// Mixer assets from bundles: groups, volumes and exposed parameters as the file says, and every
// malformed file refused whole with its name.
#include <gtest/gtest.h>

#include "engine/assets/BundleError.h"
#include "engine/audio/AudioMixer.h"

namespace engine::audio {
namespace {

// Guards the file's groups, parents, volumes and exposed names reaching the mixer.
TEST(AudioMixerAsset, BuildsTheGroupsVolumesAndExposedParameters) {
  auto m = AudioMixer::FromJson("Assets/Game/Audio/Main.mixer.json", R"({
    "masterVolume": -2,
    "groups": [{"name": "Music", "volume": -6}, {"name": "Battle", "parent": "Music", "volume": -20},
               {"name": "Effects"}],
    "exposed": {"musicVolume": "Music", "effectsVolume": "Effects"}})",
                                 "main.ab");
  EXPECT_EQ(m->name(), "Main");
  // The three listed groups plus Master, which the mixer has without the file naming it.
  ASSERT_EQ(m->groups().size(), 4u);
  EXPECT_FLOAT_EQ(m->master()->volumeDb(), -2);
  AudioMixerGroup* battle = m->FindGroup("Battle");
  ASSERT_NE(battle, nullptr);
  EXPECT_EQ(battle->path(), "Master/Music/Battle");
  // Gains multiply from the group up through its parents, which is the same as adding decibels: -2
  // - 6 - 20 = -28 dB, a gain of about 0.04.
  EXPECT_NEAR(battle->effectiveGain(), DbToGain(-2) * DbToGain(-6) * DbToGain(-20), 1e-6);
  float db = 0;
  ASSERT_TRUE(m->GetFloat("musicVolume", db));
  EXPECT_FLOAT_EQ(db, -6);
  // Sets through the exposed name and reads back from the group, so a parameter that kept its own
  // copy of the volume would fail here.
  ASSERT_TRUE(m->SetFloat("effectsVolume", -3));
  EXPECT_FLOAT_EQ(m->FindGroup("Effects")->volumeDb(), -3);
  EXPECT_EQ(AudioMixer::FromJson("x/Empty.mixer.json", "{}", "e.ab")->groups().size(), 1u);  // Master only
}

// Guards a malformed mixer becoming a half-built one, or a crash.
TEST(AudioMixerAsset, MalformedFilesAreRefusedNamingTheFile) {
  // Each case pairs a file with a fragment its error must contain. The one with parent "B" does
  // list B, but after A: a parent has to come before its children. The volumes 40 and -200 fall on
  // either side of the allowed range.
  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {"[1]", "is not a JSON object"},
      {"{\"groups\": {}}", "\"groups\" must be an array"},
      {"{\"groups\": [{\"volume\": 1}]}", "each group needs a \"name\""},
      {"{\"groups\": [{\"name\": \"Master\"}]}", "group \"Master\" is named twice"},
      {"{\"groups\": [{\"name\": \"A\", \"parent\": \"B\"}, {\"name\": \"B\"}]}", "its parent \"B\" is not a group listed before it"},
      {"{\"groups\": [{\"name\": \"A\", \"volume\": \"loud\"}]}", "\"volume\" must be a number of decibels"},
      {"{\"groups\": [{\"name\": \"A\", \"volume\": 40}]}", "must be within -80..20 dB"},
      {"{\"masterVolume\": -200}", "must be within -80..20 dB"},
      {"{\"exposed\": {\"v\": \"Nowhere\"}}", "exposed parameter \"v\" must name a group of the mixer"},
      {"{\"exposed\": [\"Master\"]}", "\"exposed\" must map parameter names to group names"},
  };
  for (const auto& c : cases) {
    try {
      AudioMixer::FromJson("a/Bad.mixer.json", c.json, "bad.ab");
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the remaining cases still run.
      ADD_FAILURE() << c.json << " was accepted";
    } catch (const BundleError& e) {
      const std::string what = e.what();
      // rfind from position 0 can match only at the very start, so this checks that the message
      // begins with the bundle's name.
      EXPECT_EQ(what.rfind("bad.ab: mixer", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << c.json << ": " << what;
    }
  }
}

}  // namespace
}  // namespace engine::audio
