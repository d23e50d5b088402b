// Guards the video player component: no play until asked, pictures that follow game time in
// order, the loop event at every loop, seeks, stopping, and the error event of a source that
// does not decode (never prepared, the picture untouched).
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/test/RenderTestSupport.h"
#include "engine/video/FfmpegLibrary.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/test/VideoClips.h"

using engine::video::VideoPlayer;

namespace {

int shownRed(const VideoPlayer& p) {
  const auto& px = p.texture()->pixels();
  return px.empty() ? -1 : px[0];
}

struct Counts {
  int prepared = 0, loops = 0, errors = 0;
  std::string lastError;
  void watch(VideoPlayer& p) {
    p.prepareCompleted.add([this](VideoPlayer*) { ++prepared; });
    p.loopPointReached.add([this](VideoPlayer*) { ++loops; });
    p.errorReceived.add([this](VideoPlayer*, const std::string& m) {
      ++errors;
      lastError = m;
    });
  }
};

class VideoPlayerThreaded : public ::testing::Test {
 protected:
  VideoPlayer* player(const std::string& url) {
    auto* go = engine::GameObject::Create("video");
    auto* p = go->AddComponent<VideoPlayer>();
    p->url = url;
    counts.watch(*p);
    return p;
  }
  engine::Engine engine;
  Counts counts;
};

}  // namespace

// Fault: a player starting on its own, or preparing without being asked.
TEST_F(VideoPlayerThreaded, DoesNothingUntilAsked) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  auto* p = player(clip);
  EXPECT_FALSE(p->playOnAwake);
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_FALSE(p->isPrepared());
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->frame(), -1);
  EXPECT_EQ(counts.prepared, 0);
  p->Prepare();
  engine.step();
  EXPECT_TRUE(p->isPrepared());
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(counts.prepared, 1);
  EXPECT_EQ(p->frame(), 0);
  EXPECT_EQ(p->frameCount(), 5u);
  EXPECT_DOUBLE_EQ(p->frameRate(), 10.0);
  EXPECT_DOUBLE_EQ(p->length(), 0.5);
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_EQ(p->frame(), 0);
  // Preparing a prepared player says so again.
  p->Prepare();
  engine.step();
  EXPECT_EQ(counts.prepared, 2);
}

// Fault: pictures not following game time, out of order, or the loop event missing a loop.
TEST_F(VideoPlayerThreaded, PlaysPicturesInOrderInGameTimeAndLoops) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  auto* p = player(clip);
  p->isLooping = true;
  p->Play();  // prepares first
  engine.step();
  ASSERT_TRUE(p->isPrepared()) << counts.lastError;
  ASSERT_TRUE(p->isPlaying());
  std::vector<std::int64_t> frames;
  std::vector<int> loopsAt;
  for (int step = 0; step < 45; ++step) {
    engine.step();
    frames.push_back(p->frame());
    loopsAt.push_back(counts.loops);
    EXPECT_NEAR(shownRed(*p), videotest::redOf(static_cast<int>(p->frame())), 12) << step;
  }
  // 10 pictures a second at 30 frames a second: each picture for 3 frames, 15 frames a loop.
  for (int step = 0; step < 45; ++step) {
    const int t = step + 1;  // frames since play
    EXPECT_EQ(frames[step], (t % 15) / 3) << step;
    EXPECT_EQ(loopsAt[step], t / 15) << step;
  }
  EXPECT_EQ(counts.loops, 3);
}

// Fault: a film without looping running on, or not stopping on its last picture.
TEST_F(VideoPlayerThreaded, WithoutLoopingStopsOnTheLastPicture) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  auto* p = player(clip);
  p->Play();
  for (int i = 0; i < 30; ++i) engine.step();
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(counts.loops, 1);
  EXPECT_EQ(p->frame(), 4);
  EXPECT_NEAR(shownRed(*p), videotest::redOf(4), 12);
}

// Fault: a seek not landing on the picture asked, or playing on from the wrong place.
TEST_F(VideoPlayerThreaded, SeekShowsThatPictureAndPlaysOnFromIt) {
  const auto clip = videotest::countingClip(8);
  ASSERT_FALSE(clip.empty());
  auto* p = player(clip);
  p->isLooping = true;
  p->Play();
  engine.step();
  for (int i = 0; i < 4; ++i) engine.step();
  p->setFrame(6);
  EXPECT_EQ(p->frame(), 6);
  EXPECT_NEAR(shownRed(*p), videotest::redOf(6), 12);
  EXPECT_NEAR(p->time(), 0.6, 1e-9);
  for (int i = 0; i < 3; ++i) engine.step();
  EXPECT_EQ(p->frame(), 7);
  p->Pause();
  EXPECT_TRUE(p->isPaused());
  for (int i = 0; i < 10; ++i) engine.step();
  EXPECT_EQ(p->frame(), 7);
  p->setFrame(1);
  EXPECT_NEAR(shownRed(*p), videotest::redOf(1), 12);
  p->Stop();
  EXPECT_FALSE(p->isPrepared());
  EXPECT_EQ(p->frame(), -1);
}

// Fault: a source that does not decode reported as prepared, or its error lost.
TEST_F(VideoPlayerThreaded, ASourceThatDoesNotDecodeRaisesTheErrorEventOnly) {
  const auto noise = videotest::clipDir() / "noise_player.mp4";
  std::ofstream(noise) << std::string(2048, '\x33');
  auto* p = player(noise.string());
  p->Play();
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_EQ(counts.errors, 1);
  EXPECT_NE(counts.lastError.find("cannot open"), std::string::npos) << counts.lastError;
  EXPECT_EQ(counts.prepared, 0);
  EXPECT_FALSE(p->isPrepared());
  EXPECT_FALSE(p->isPlaying());
  EXPECT_TRUE(p->texture()->pixels().empty());
}

// Guards the client without FFmpeg installed: a film raises the error event naming what is
// missing, and the run goes on (the library is only opened when a film is decoded).
TEST_F(VideoPlayerThreaded, WithoutFfmpegAFilmRaisesTheErrorEventWithTheReason) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  engine::video::useFfmpegFiles({"libavformat-vastmoor-absent.so.59"});
  auto* p = player(clip);
  p->Play();
  for (int i = 0; i < 5; ++i) engine.step();
  engine::video::useFfmpegFiles({});
  EXPECT_EQ(counts.errors, 1);
  EXPECT_NE(counts.lastError.find("FFmpeg is not available: "), std::string::npos) << counts.lastError;
  EXPECT_NE(counts.lastError.find("libavformat-vastmoor-absent.so.59"), std::string::npos) << counts.lastError;
  EXPECT_EQ(counts.prepared, 0);
  EXPECT_FALSE(p->isPlaying());
  ASSERT_NE(engine::video::ffmpeg(), nullptr) << engine::video::ffmpegWhy();  // the installed one opens
}

// Fault: a disabled player going on decoding.
TEST_F(VideoPlayerThreaded, DisablingStops) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  auto* p = player(clip);
  p->Play();
  engine.step();
  ASSERT_TRUE(p->isPlaying());
  p->setEnabled(false);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_FALSE(p->isPrepared());
}

namespace rendertest {

using VideoPlayerRender = RenderTest;

// Fault: pictures not reaching the target render texture.
TEST_F(VideoPlayerRender, PicturesLandInTheTargetTexture) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  auto* rt = target(16, 8, 0);
  auto* p = engine::GameObject::Create("video")->AddComponent<VideoPlayer>();
  p->url = clip;
  p->setTargetTexture(rt);
  p->Play();
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 8, 4), {0, 128, 0, 255}, 12)) << str(at(readBack(rt), 8, 4));
  for (int i = 0; i < 6; ++i) engine.step();  // picture 2
  EXPECT_EQ(p->frame(), 2);
  EXPECT_TRUE(near(at(readBack(rt), 8, 4), {40, 128, 0, 255}, 12)) << str(at(readBack(rt), 8, 4));
}

}  // namespace rendertest
