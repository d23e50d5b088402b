#pragma once
// The video player component. Prepare opens `url` on a decoder thread (VideoDecoder); the
// player learns the outcome at its next update, on the main thread: prepareCompleted once the
// first picture is out, or errorReceived with the decoder's words (and it is never prepared).
// Play starts (preparing first when needed); the picture shown follows `time`, which advances
// with the scaled game time of the frames, so a headless run at a fixed step shows the same
// pictures on every run (the player waits for a picture of a local source instead of skipping
// it). At the end of the film loopPointReached fires; with isLooping it starts over, else it
// stops on the last picture. Pictures go to `texture` and, in RenderTexture mode, are copied
// into targetTexture. Audio tracks are ignored. Main thread only.
//
// Description type "VideoPlayer": "url", "playOnAwake", "isLooping", "renderMode",
// "sendFrameReadyEvents", each optional.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/render/Texture.h"

namespace engine {

class RenderTexture;

namespace video {

class VideoDecoder;

enum class VideoSource { VideoClip = 0, Url = 1 };
enum class VideoRenderMode {
  CameraFarPlane = 0,
  CameraNearPlane = 1,
  RenderTexture = 2,
  MaterialOverride = 3,
  APIOnly = 4
};

// The current picture of a player, uploaded when drawn.
class VideoTexture : public Texture {
 public:
  VideoTexture() : Texture("VideoTexture") {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  // RGBA8 rows from the bottom.
  void set(int width, int height, std::vector<std::uint8_t> rgba);
  const std::vector<std::uint8_t>& pixels() const { return rgba_; }
  render::Handle gpuTexture() override;

 private:
  void invalidate() override { dirty_ = true; }
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
  bool dirty_ = true;
  render::GpuName gpu_;
};

class VideoPlayer : public Cloneable<VideoPlayer> {
 public:
  VideoPlayer();
  // A copy keeps the settings, not the decoder.
  VideoPlayer(const VideoPlayer& other);
  ~VideoPlayer() override;

  std::string url;
  VideoSource source = VideoSource::Url;
  // Starts when the object wakes; off unless asked.
  bool playOnAwake = false;
  bool isLooping = false;
  VideoRenderMode renderMode = VideoRenderMode::RenderTexture;
  bool sendFrameReadyEvents = false;
  // How long Update may wait for a picture of a local source (or for it to open).
  static constexpr int kWaitMs = 5000;

  RenderTexture* targetTexture() const;
  void setTargetTexture(RenderTexture* rt);
  // The current picture (empty before the first).
  VideoTexture* texture() const { return texture_.get(); }

  void Prepare();
  void Play();
  void Pause();
  // Stops and lets the source go: the next Play or Prepare opens it again.
  void Stop();
  bool isPrepared() const { return prepared_; }
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return prepared_ && !playing_ && paused_; }

  // The picture shown (-1 before the first); setting it seeks there.
  std::int64_t frame() const { return shown_; }
  void setFrame(std::int64_t index);
  double time() const { return time_; }
  void setTime(double t);
  double frameRate() const;
  std::uint64_t frameCount() const;
  double length() const;
  int width() const;
  int height() const;

  // Arguments: the player; errorReceived adds the decoder's message, frameReady the picture.
  Event<VideoPlayer*> prepareCompleted;
  Event<VideoPlayer*> loopPointReached;
  Event<VideoPlayer*, const std::string&> errorReceived;
  Event<VideoPlayer*, std::int64_t> frameReady;

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void Register();

 private:
  void open();
  void finishPreparing();
  void show(std::int64_t index);
  void advance(double dt);

  Ref<RenderTexture> target_;
  std::unique_ptr<VideoTexture> texture_;
  std::unique_ptr<VideoDecoder> decoder_;
  std::string openedUrl_;
  bool preparing_ = false;
  bool prepared_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool playWhenPrepared_ = false;
  bool announcePrepared_ = false;  // Prepare on a prepared player says so again
  int generation_ = 0;
  int pass_ = 0;
  std::int64_t shown_ = -1;
  double time_ = 0.0;
  double fps_ = 0.0;
  std::int64_t frames_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace video
}  // namespace engine
