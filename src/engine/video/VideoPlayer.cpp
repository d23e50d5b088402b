/*
 * Plays a film in game time. While a source opens, Update polls the decoder; after that, advance
 * adds the frame's time to time_, turns it into a picture index, and show takes that picture and
 * stores it in the texture. Pictures are asked for by generation_, which a seek replaces, and
 * pass_, which counts loops since the last open or seek. Stop drops the decoder and also serves as
 * the failure path, so code that calls show or raises an event must check decoder_ again before
 * using it.
 */
#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/Time.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/video/VideoDecoder.h"

namespace engine::video {

void VideoTexture::set(int width, int height, std::vector<std::uint8_t> rgba) {
  width_ = width;
  height_ = height;
  rgba_ = std::move(rgba);
  dirty_ = true;
}

// Until the first set the size is zero and the handle is 0. After that the GPU texture is rebuilt
// at the first draw that follows a new picture, so several pictures set between two draws cost one
// upload.
render::Handle VideoTexture::gpuTexture() {
  if (gpu_.has() && !dirty_) return gpu_.get();
  if (width_ <= 0 || height_ <= 0) return 0;
  auto& rs = render::RenderSystem::instance();
  rs.releaseTexture(gpu_.take());
  render::TextureDesc d{width_, height_, render::TextureFormat::RGBA8, false, filterMode(), render::WrapMode::Clamp};
  gpu_.set(rs.device().createTexture(d, rgba_.data()));
  dirty_ = false;
  return gpu_.get();
}

VideoPlayer::VideoPlayer() : texture_(std::make_unique<VideoTexture>()) {}

// The events are not in the list, so the copy starts without handlers. It gets a texture of its
// own, since a shared one would be overwritten by both players.
VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Cloneable<VideoPlayer>(other),
      url(other.url),
      source(other.source),
      playOnAwake(other.playOnAwake),
      isLooping(other.isLooping),
      renderMode(other.renderMode),
      sendFrameReadyEvents(other.sendFrameReadyEvents),
      target_(other.target_),
      texture_(std::make_unique<VideoTexture>()) {}

VideoPlayer::~VideoPlayer() = default;

RenderTexture* VideoPlayer::targetTexture() const { return target_.get(); }

// show copies a picture only when it is new, so without the copy here a paused player would leave
// the new target unchanged.
void VideoPlayer::setTargetTexture(RenderTexture* rt) {
  target_ = rt;
  // A new target shows the current picture at once.
  if (rt && shown_ >= 0 && renderMode == VideoRenderMode::RenderTexture)
    render::RenderSystem::instance().blit(texture_.get(), rt);
}

double VideoPlayer::frameRate() const { return prepared_ ? fps_ : 0.0; }
std::uint64_t VideoPlayer::frameCount() const { return prepared_ ? static_cast<std::uint64_t>(frames_) : 0; }
double VideoPlayer::length() const { return prepared_ && fps_ > 0 ? static_cast<double>(frames_) / fps_ : 0.0; }
int VideoPlayer::width() const { return prepared_ ? width_ : 0; }
int VideoPlayer::height() const { return prepared_ ? height_ : 0; }

void VideoPlayer::open() {
  // The old decoder is destroyed before the next is built, so the two never exist together.
  // playWhenPrepared_ is left alone because Play sets it just before it gets here.
  decoder_.reset();
  decoder_ = std::make_unique<VideoDecoder>(url);
  openedUrl_ = url;
  preparing_ = true;
  prepared_ = false;
  announcePrepared_ = false;
  generation_ = 0;
  pass_ = 0;
  shown_ = -1;
  time_ = 0.0;
}

void VideoPlayer::Prepare() {
  // The same url is not opened twice: while it is still opening this call changes nothing.
  if (decoder_ && openedUrl_ == url) {
    if (prepared_) announcePrepared_ = true;
    return;
  }
  open();
}

void VideoPlayer::Play() {
  if (!prepared_) {
    playWhenPrepared_ = true;
    Prepare();
    return;
  }
  playing_ = true;
  paused_ = false;
}

void VideoPlayer::Pause() {
  // Cancels a Play that is still waiting for the source to open.
  playWhenPrepared_ = false;
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

// The texture is not cleared, so the last picture stays in it although frame() goes back to -1.
void VideoPlayer::Stop() {
  decoder_.reset();
  openedUrl_.clear();
  preparing_ = prepared_ = playing_ = paused_ = playWhenPrepared_ = announcePrepared_ = false;
  time_ = 0.0;
  shown_ = -1;
}

void VideoPlayer::setFrame(std::int64_t index) {
  if (!prepared_ || !decoder_) return;
  // The inner max keeps the upper bound from dropping below 0 when no pictures are counted, as
  // clamp needs ordered bounds.
  index = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(frames_ - 1, 0));
  generation_ = decoder_->Seek(index);
  pass_ = 0;
  time_ = static_cast<double>(index) / fps_;
  // If the picture comes too late, frame() then gives -1 and not the index from before the seek.
  shown_ = -1;
  show(index);
}

void VideoPlayer::setTime(double t) {
  if (!prepared_ || !std::isfinite(t)) return;
  t = std::clamp(t, 0.0, length());
  setFrame(static_cast<std::int64_t>(std::floor(t * fps_ + 1e-6)));
  // setFrame moves time_ to the start of the picture. At 10 pictures a second, 0.25 shows picture
  // 2 and sets 0.2; this puts 0.25 back.
  time_ = t;
}

void VideoPlayer::Awake() {
  if (playOnAwake) Play();
}

void VideoPlayer::finishPreparing() {
  const VideoInfo info = decoder_->info();
  fps_ = info.frameRate;
  frames_ = info.frameCount;
  width_ = info.width;
  height_ = info.height;
  preparing_ = false;
  prepared_ = true;
  // Comes before prepareCompleted so that handlers already find the first picture.
  show(0);
  if (!decoder_) return;  // the first picture failed
  const bool play = playWhenPrepared_;
  playWhenPrepared_ = false;
  prepareCompleted(this);
  // A handler may have called Stop, which clears prepared_; the film must not start then.
  if (play && prepared_) {
    playing_ = true;
    paused_ = false;
  }
}

void VideoPlayer::show(std::int64_t index) {
  auto f = decoder_->Take(generation_, pass_, index, std::chrono::milliseconds(kWaitMs));
  if (!f) {
    if (decoder_->state() != VideoDecoder::State::Failed) return;  // late: the picture stays
    // Copied first because Stop destroys the decoder. Stop comes before the event, so handlers see
    // an unprepared player.
    const std::string why = decoder_->error();
    Stop();
    errorReceived(this, why);
    return;
  }
  texture_->set(width_, height_, std::move(f->rgba));
  shown_ = f->index;
  if (renderMode == VideoRenderMode::RenderTexture && target_)
    render::RenderSystem::instance().blit(texture_.get(), target_.get());
  if (sendFrameReadyEvents) frameReady(this, shown_);
}

void VideoPlayer::advance(double dt) {
  // Once the decoder has a count of its own, it replaces the announced one, and length() changes
  // with it.
  if (const auto counted = decoder_->countedFrames(); counted > 0) frames_ = counted;
  const double len = length();
  // With a length of 0 the loop below would subtract nothing and never end for a looping film.
  if (len <= 0.0) return;
  time_ += dt;
  bool wrapped = false;
  // One long frame can pass the end more than once. With 5 pictures at 10 a second, a dt of 1.2
  // from time 0 raises loopPointReached twice and leaves 0.2, picture 2. The small tolerance lets
  // a sum of steps that rounds to just under the length count as the end.
  while (time_ >= len - 1e-9) {
    if (!isLooping) {
      time_ = len;
      playing_ = false;
      if (shown_ != frames_ - 1) show(frames_ - 1);
      loopPointReached(this);
      return;
    }
    time_ -= len;
    ++pass_;
    wrapped = true;
    loopPointReached(this);
    if (!decoder_ || !playing_) return;  // the callback stopped or paused it
  }
  // The 1e-6 absorbs rounding: 2.9999999 gives picture 3, not 2.
  const auto index =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(time_ * fps_ + 1e-6)), 0, frames_ - 1);
  // After a wrap the index can equal shown_, yet the picture belongs to a new pass and must still
  // be taken.
  if (wrapped || index != shown_) show(index);
}

void VideoPlayer::Update() {
  if (preparing_) {
    const bool network = VideoDecoder::isNetworkUrl(openedUrl_);
    // A network source is only polled, so that a slow server does not hold up the frame; a local
    // one may block for up to kWaitMs.
    const auto st = decoder_->state(std::chrono::milliseconds(network ? 0 : kWaitMs));
    if (st == VideoDecoder::State::Opening) return;
    if (st == VideoDecoder::State::Failed) {
      const std::string why = decoder_->error();
      Stop();
      errorReceived(this, why);
      return;
    }
    finishPreparing();
    return;
  }
  if (announcePrepared_) {
    // Cleared before the event, so a handler that calls Prepare gets another announcement at the
    // next update.
    announcePrepared_ = false;
    prepareCompleted(this);
  }
  if (playing_ && decoder_) advance(Time::current().deltaTime());
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::OnDestroy() { decoder_.reset(); }

void VideoPlayer::Register() {
  ComponentRegistry::Register(
      "VideoPlayer", [] { return std::make_unique<VideoPlayer>(); },
      [](Component& c, const ComponentFields& f) {
        auto& p = static_cast<VideoPlayer&>(c);
        // Each field falls back to the player's present value, so one left out of the description
        // changes nothing.
        p.url = f.getString("url", p.url);
        p.playOnAwake = f.getBool("playOnAwake", p.playOnAwake);
        p.isLooping = f.getBool("isLooping", p.isLooping);
        p.sendFrameReadyEvents = f.getBool("sendFrameReadyEvents", p.sendFrameReadyEvents);
        const int mode = f.getInt("renderMode", static_cast<int>(p.renderMode));
        if (mode < 0 || mode > 4) f.fail("renderMode", "must be 0 to 4");
        p.renderMode = static_cast<VideoRenderMode>(mode);
      });
}

}  // namespace engine::video
