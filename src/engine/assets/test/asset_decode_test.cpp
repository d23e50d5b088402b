/*
 * Builds small bundles in memory from generated PNG and Ogg data, loads them by asset name and
 * compares the decoded fields with the numbers the generators were given. Each bundle also carries
 * a cut-off copy of the same data, whose load must give null and log both the bundle's path and
 * the asset's name. Materials and animation clips skip the bundle: their JSON goes straight to the
 * parse functions, which throw BundleError on bad values.
 */
#include <gtest/gtest.h>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::AssetType;

// PNG pixels must come out RGBA8, top row first, and a broken image must name its file.
TEST(AssetDecoding, TexturesDecodeAndBrokenOnesNameTheFile) {
  UnloadAll cleanup;
  engine::Bytes png = makePng(3, 2);
  // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Cutting at
  // 40 leaves the size readable but no pixel data, so the failure comes after a valid header.
  engine::Bytes broken(png.begin(), png.begin() + 40);
  AssetBundle* b =
      AssetBundle::LoadFromMemory(bundleBytes("tex.ab", {{"Assets/a.png", AssetType::Texture2D, png, {}},
                                                         {"Assets/b.png", AssetType::Texture2D, broken, {}}}),
                                  "mem/tex.ab");
  ASSERT_NE(b, nullptr);
  auto* t = b->LoadAsset<engine::Texture2D>("Assets/a.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width(), 3);
  EXPECT_EQ(t->height(), 2);
  EXPECT_EQ(t->pixels().size(), 3u * 2u * 4u);
  // The last pixel of the bottom row is (2, 1, 2 + 1, 255), packed with red in the highest byte.
  // An image decoded upside down would give 0x020002ff here.
  EXPECT_EQ(t->pixel(2, 1), 0x020103ffu);
  // The log is captured before the failing load, because the check after it searches the messages.
  coretest::QuietLog log;
  EXPECT_EQ(b->LoadAsset("Assets/b.png"), nullptr);
  EXPECT_TRUE(log.has("mem/tex.ab: Assets/b.png"));
}

// Vorbis clips must report their layout and length, and truncated ones must fail cleanly.
TEST(AssetDecoding, AudioClipsDecode) {
  UnloadAll cleanup;
  engine::Bytes ogg = makeOgg(2, 22050, 11025);
  // This must come before the bundle is built: taking the first 30 bytes of an empty clip would
  // run past its end.
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed; cannot make a clip";
  AssetBundle* b = AssetBundle::LoadFromMemory(
      bundleBytes("snd.ab",
                  {{"Assets/s.ogg", AssetType::AudioClip, ogg, {}},
                   {"Assets/cut.ogg", AssetType::AudioClip, engine::Bytes(ogg.begin(), ogg.begin() + 30), {}}}),
      "mem/snd.ab");
  ASSERT_NE(b, nullptr);
  auto* clip = b->LoadAsset<engine::AudioClip>("Assets/s.ogg");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->samples(), 11025);
  // 11025 frames at 22050 per second last 0.5 seconds; the count is per channel, so stereo does
  // not double it.
  EXPECT_NEAR(clip->length(), 0.5f, 1e-4f);
  // Vorbis is lossy, so the loudest sample is held to a band instead of an exact value. Silence
  // fails the lower bound and a full-scale signal the upper one.
  float peak = 0;
  for (float v : clip->data()) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 0.7f);
  coretest::QuietLog log;
  EXPECT_EQ(b->LoadAsset("Assets/cut.ogg"), nullptr);
  EXPECT_TRUE(log.has("mem/snd.ab: Assets/cut.ogg"));
}

// Material and clip entries must keep every property, and bad values must be refused.
TEST(AssetDecoding, MaterialsAndClips) {
  auto m = engine::Material::parse("m",
                                   R"({"shader": "Custom/Unit", "floats": {"_Frame": 3.5},
      "colors": {"_Color": [1, 0.5, 0]}, "textures": {"_MainTex": {"$asset": "Assets/a.png"}}})",
                                   "f");
  EXPECT_EQ(m.shader(), "Custom/Unit");
  EXPECT_FLOAT_EQ(m.GetFloat("_Frame"), 3.5f);
  EXPECT_FLOAT_EQ(m.GetColor("_Color").g, 0.5f);
  // The JSON gives three numbers for the colour, so alpha falls back to 1.
  EXPECT_FLOAT_EQ(m.GetColor("_Color").a, 1.0f);
  EXPECT_EQ(m.GetTexturePath("_MainTex"), "Assets/a.png");
  EXPECT_EQ(m.GetTexture("_MainTex"), nullptr);  // no bundle holds it

  auto c = engine::AnimationClip::parse("file", R"({"name": "walk", "length": 1.5, "frameRate": 24, "wrapMode": "Loop",
      "events": [{"time": 1.0, "functionName": "OnStep", "intParameter": 2}, {"time": 0.25, "functionName": "OnLift", "stringParameter": "l"}]})",
                                        "f");
  // The name inside the JSON wins over the "file" passed as the first argument.
  EXPECT_EQ(c.name(), "walk");
  EXPECT_EQ(c.wrapMode, engine::WrapMode::Loop);
  EXPECT_FLOAT_EQ(c.frameRate, 24);
  ASSERT_EQ(c.events.size(), 2u);
  // The JSON lists the event at 1.0 before the one at 0.25; parsing sorts them by time, so OnLift
  // comes first.
  EXPECT_EQ(c.events[0].functionName, "OnLift");
  EXPECT_EQ(c.events[1].intParameter, 2);

  // The last two integers lie one step outside the 32-bit range of -2147483648 to 2147483647, and
  // 1e300 is a valid double that does not fit a float. The first event lacks its function name.
  const char* badClips[] = {R"({"wrapMode": "Sometimes"})",
                            R"({"frameRate": 0})",
                            R"({"frameRate": 1e300})",
                            R"({"events": [{"time": 1}]})",
                            R"({"events": [{"time": 1, "functionName": "F", "intParameter": 1e20}]})",
                            R"({"events": [{"time": 1, "functionName": "F", "intParameter": 2.5}]})",
                            R"({"events": [{"time": 1, "functionName": "F", "intParameter": 2147483648}]})",
                            R"({"events": [{"time": 1, "functionName": "F", "intParameter": -2147483649}]})"};
  for (const char* text : badClips) {
    EXPECT_THROW(engine::AnimationClip::parse("c", text, "f"), engine::BundleError) << text;
  }
  // Refused here are a colour with a single component, a texture given as a bare string instead of
  // an $asset object, and a float given as text.
  const char* badMaterials[] = {R"({"colors": {"_C": [1]}})", R"({"textures": {"_T": "Assets/a.png"}})",
                                R"({"floats": {"_F": "x"}})"};
  for (const char* text : badMaterials) {
    EXPECT_THROW(engine::Material::parse("m", text, "f"), engine::BundleError) << text;
  }
}
