// Guards the decoder thread: pictures in stream order, starting over at the end, seeks, and
// sources that cannot be decoded failing with the decoder's words instead of hanging.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/FileBytes.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/video/FfmpegLibrary.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/test/VideoClips.h"

using engine::video::VideoDecoder;
using namespace std::chrono_literals;

namespace {

int redAt(const engine::video::VideoFrame& f) { return f.rgba.empty() ? -1 : f.rgba[0]; }

}  // namespace

// Fault: pictures out of order, or the stream not starting over at its end.
TEST(VideoDecoderThreaded, GivesPicturesInOrderAndStartsOverAtTheEnd) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  VideoDecoder d(clip);
  ASSERT_EQ(d.state(5s), VideoDecoder::State::Ready) << d.error();
  const auto info = d.info();
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 16);
  EXPECT_DOUBLE_EQ(info.frameRate, 10.0);
  EXPECT_EQ(info.frameCount, 5);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 5; ++i) {
      auto f = d.Take(0, pass, i, 5s);
      ASSERT_TRUE(f) << pass << "/" << i;
      EXPECT_EQ(f->pass, pass);
      EXPECT_EQ(f->index, i);
      EXPECT_NEAR(redAt(*f), videotest::redOf(i), 12) << pass << "/" << i;
      EXPECT_EQ(f->rgba.size(), 32u * 16u * 4u);
    }
  EXPECT_EQ(d.countedFrames(), 5);
}

// Fault: a seek giving pictures of before the seek, or from the wrong place.
TEST(VideoDecoderThreaded, SeekGoesOnFromThePictureAsked) {
  const auto clip = videotest::countingClip(8);
  ASSERT_FALSE(clip.empty());
  VideoDecoder d(clip);
  ASSERT_EQ(d.state(5s), VideoDecoder::State::Ready) << d.error();
  ASSERT_TRUE(d.Take(0, 0, 0, 5s));
  for (int target : {6, 2, 0, 7}) {
    const int g = d.Seek(target);
    auto f = d.Take(g, 0, target, 5s);
    ASSERT_TRUE(f) << target;
    EXPECT_EQ(f->generation, g);
    EXPECT_EQ(f->index, target);
    EXPECT_NEAR(redAt(*f), videotest::redOf(target), 12) << target;
  }
  // Skipping ahead drops the pictures between.
  auto f = d.Take(4, 1, 3, 5s);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->index, 3);
  EXPECT_EQ(f->pass, 1);
}

// Fault: a source that does not decode hanging the player or failing without a reason.
TEST(VideoDecoderThreaded, SourcesThatDoNotDecodeFailWithTheReason) {
  const auto dir = videotest::clipDir();
  {
    std::ofstream(dir / "noise.mp4") << std::string(4096, '\x5a');
    std::ofstream(dir / "empty.mp4");
  }
  struct Case {
    std::string url;
    std::string says;
  } cases[] = {
      {(dir / "missing.mp4").string(), "cannot read"},
      {dir.string(), "cannot read"},
      {"", "cannot read"},
      {(dir / "noise.mp4").string(), "cannot open"},
      {(dir / "empty.mp4").string(), "cannot open"},
      {"nosuchproto://host/a.mp4", "no protocol"},
      {"jar:file:///none.apk!/assets/a.mp4", "cannot read"},
  };
  for (const auto& c : cases) {
    VideoDecoder d(c.url);
    EXPECT_EQ(d.state(5s), VideoDecoder::State::Failed) << c.url;
    EXPECT_NE(d.error().find(c.says), std::string::npos) << c.url << ": " << d.error();
    EXPECT_FALSE(d.Take(0, 0, 0, 10ms)) << c.url;
  }
}

// Fault: a client without FFmpeg (or with one lacking a function) crashing or hanging on a film
// instead of failing it with what is missing.
TEST(VideoDecoderThreaded, WithoutFfmpegEverySourceFailsNamingWhatIsMissing) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  struct BackToFfmpeg {
    ~BackToFfmpeg() { engine::video::useFfmpegFiles({}); }
  } restore;
  struct Case {
    const char* file;
    std::string says;
  } cases[] = {
      {"libavformat-vastmoor-absent.so.59", "FFmpeg is not available: libavformat-vastmoor-absent.so.59"},
      {"libz.so.1", "FFmpeg is not available: libz.so.1 has no avformat_alloc_context"},  // opens, lacks them
  };
  for (const auto& c : cases) {
    engine::video::useFfmpegFiles({c.file});
    for (const std::string& url : {clip, std::string("http://127.0.0.1:9/a.mp4")}) {
      VideoDecoder d(url);
      EXPECT_EQ(d.state(5s), VideoDecoder::State::Failed) << url;
      EXPECT_NE(d.error().find(c.says), std::string::npos) << url << ": " << d.error();
      EXPECT_FALSE(d.Take(0, 0, 0, 10ms)) << url;
    }
  }
  engine::video::useFfmpegFiles({});
  VideoDecoder d(clip);
  EXPECT_EQ(d.state(5s), VideoDecoder::State::Ready) << d.error();
}

// Fault: "jar:" addresses not read through the engine's package reader.
TEST(VideoDecoderThreaded, JarAddressesGoThroughThePackageReader) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  std::error_code ec;
  const auto bytes = engine::readFileBytes(clip, ec);
  ASSERT_TRUE(bytes);
  engine::setPackageFileReader([&](const std::string& path) -> std::optional<std::string> {
    if (path != "jar:file:///app.apk!/assets/video/a.mp4") return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  });
  {
    VideoDecoder d("jar:file:///app.apk!/assets/video/a.mp4");
    EXPECT_EQ(d.state(5s), VideoDecoder::State::Ready) << d.error();
    auto f = d.Take(0, 0, 2, 5s);
    ASSERT_TRUE(f);
    EXPECT_NEAR(redAt(*f), videotest::redOf(2), 12);
  }
  engine::setPackageFileReader({});
}

// Fault: a "file://" address read as a relative path.
TEST(VideoDecoderThreaded, FileAddressesAreLocalFiles) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  VideoDecoder d("file://" + clip);
  EXPECT_EQ(d.state(5s), VideoDecoder::State::Ready) << d.error();
  EXPECT_FALSE(VideoDecoder::isNetworkUrl("file://" + clip));
  EXPECT_TRUE(VideoDecoder::isNetworkUrl("https://example.org/a.mp4"));
  EXPECT_FALSE(VideoDecoder::isNetworkUrl("jar:file:///a.apk!/x.mp4"));
}

// Fault: network addresses not reaching FFmpeg's own protocols (nginx serves the clip).
TEST(VideoDecoderThreaded, HttpAddressesGoThroughFfmpeg) {
  const auto clip = videotest::countingClip(5);
  ASSERT_FALSE(clip.empty());
  engine::nettest::TempDir root;
  std::error_code ec;
  const auto bytes = engine::readFileBytes(clip, ec);
  ASSERT_TRUE(bytes);
  root.write("a.mp4", std::string(bytes->begin(), bytes->end()));
  engine::nettest::NginxPeer nginx;
  ASSERT_TRUE(nginx.start(root.path()));
  VideoDecoder d(nginx.url("/a.mp4"));
  ASSERT_EQ(d.state(10s), VideoDecoder::State::Ready) << d.error();
  auto f = d.Take(0, 0, 3, 5s);
  ASSERT_TRUE(f);
  EXPECT_NEAR(redAt(*f), videotest::redOf(3), 12);
  VideoDecoder missing(nginx.url("/none.mp4"));
  EXPECT_EQ(missing.state(10s), VideoDecoder::State::Failed);
  EXPECT_NE(missing.error().find("cannot open"), std::string::npos) << missing.error();
}
