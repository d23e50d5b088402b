/*
 * Runs a decode loop on a worker thread and hands its pictures to the caller through a bounded
 * queue. The worker opens the source, then repeatedly waits for room, pulls a picture, numbers it,
 * converts it to RGBA and queues it. One mutex and one condition variable cover the queue, the
 * state and the pending seek, and serve both directions: the caller wakes the worker by taking or
 * seeking, the worker wakes the caller with a picture or a failure. Decoding itself runs without
 * the lock, so each picture is checked against the current generation before it is queued.
 */
#include "engine/video/VideoDecoder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "engine/FileBytes.h"

#include "engine/video/Ffmpeg.h"

namespace engine::video {

namespace {

// Pictures decoded ahead of the one shown: enough to ride over a slow frame, small enough
// for large videos (each is width x height x 4 bytes).
constexpr std::size_t kQueued = 4;
constexpr int kIoBuffer = 64 * 1024;

std::string avError(const FfmpegApi& av, int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av.av_strerror(code, buf, sizeof buf);
  return buf;
}

// What the AVIOContext reads: a local file streamed from disk, or the bytes of a package entry
// (the package reader hands out whole entries).
struct Source {
  // Exactly one of file and data is used; size and pos describe either, so seeking works the same
  // for both.
  std::FILE* file = nullptr;
  std::vector<std::uint8_t> data;
  std::int64_t size = 0;
  std::int64_t pos = 0;
  ~Source() {
    if (file) std::fclose(file);
  }
};

// FFmpeg expects an explicit end code, not 0, when nothing is left. A short read is fine: with 10
// bytes of data and pos at 8, a request for 64 gives 2, and the next call gives the end.
int readBytes(void* opaque, std::uint8_t* buf, int size) {
  auto* s = static_cast<Source*>(opaque);
  if (s->file) {
    const std::size_t n = std::fread(buf, 1, static_cast<std::size_t>(size), s->file);
    if (n == 0) return std::ferror(s->file) ? AVERROR(EIO) : AVERROR_EOF;
    s->pos += static_cast<std::int64_t>(n);
    return static_cast<int>(n);
  }
  const auto left = s->size - s->pos;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<std::int64_t>(left, size));
  std::memcpy(buf, s->data.data() + s->pos, static_cast<std::size_t>(n));
  s->pos += n;
  return n;
}

std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence) {
  auto* s = static_cast<Source*>(opaque);
  std::int64_t to;
  // FFmpeg may add the force flag to any mode, so it is masked off first. The size query must
  // answer without moving the position.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return s->size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = s->pos + offset; break;
    case SEEK_END: to = s->size + offset; break;
    default: return -1;
  }
  // Landing exactly at the end is allowed; the next read then reports the end. The file is moved
  // by absolute offset, and pos changes only after that worked, so the two stay in step.
  if (to < 0 || to > s->size) return -1;
  if (s->file && fseeko(s->file, static_cast<off_t>(to), SEEK_SET) != 0) return -1;
  s->pos = to;
  return to;
}

}  // namespace

// Holds what FFmpeg allocated for one source. A failed open() may leave it half filled, which the
// destructor handles because these free functions accept null. It must not move once opened, since
// FFmpeg keeps pointers to it and to its source.
struct VideoDecoder::Impl {
  Impl(const FfmpegApi& api, const std::atomic<bool>& stopping) : av(api), stop(stopping) {}
  const FfmpegApi& av;
  Source source;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};
  std::int64_t startTs = 0;
  double fps = 0.0;
  bool draining = false;  // the demuxer ended: the decoder gives out what it still holds
  std::int64_t lastIndex = -1;
  const std::atomic<bool>& stop;  // a blocking network read gives up when the decoder goes

  ~Impl() {
    av.sws_freeContext(sws);
    av.av_frame_free(&frame);
    av.av_packet_free(&packet);
    av.avcodec_free_context(&codec);
    // The demuxer goes before the I/O context it reads through, and the source is destroyed after
    // this body, so its file outlives both.
    av.avformat_close_input(&fmt);
    // FFmpeg may have replaced the buffer handed over in open(), so the one the context holds now
    // is freed. Freeing the context does not free it.
    if (io) av.av_freep(&io->buffer);
    av.avio_context_free(&io);
  }

  std::string open(const std::string& url) {
    fmt = av.avformat_alloc_context();
    if (!fmt) return "out of memory";
    fmt->interrupt_callback.callback = [](void* self) { return static_cast<Impl*>(self)->stop.load() ? 1 : 0; };
    fmt->interrupt_callback.opaque = this;
    std::string target;
    if (isNetworkUrl(url)) {
      if (!av.avio_find_protocol_name(url.c_str())) return "this FFmpeg has no protocol for " + url;
      target = url;
    } else {
      std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
      if (isPackagePath(path)) {
        std::error_code ec;
        auto data = readFileBytes(path, ec);
        if (!data) return "cannot read " + path + ": " + ec.message();
        source.data = std::move(*data);
        source.size = static_cast<std::int64_t>(source.data.size());
      } else {
        std::error_code ec;
        // On Linux fopen accepts a directory for reading and only the first read fails, so it is
        // refused here with a clear message.
        if (std::filesystem::is_directory(path, ec)) return "cannot read " + path + ": " + std::strerror(EISDIR);
        source.file = std::fopen(path.c_str(), "rb");
        if (!source.file) return "cannot read " + path + ": " + std::strerror(errno);
        if (fseeko(source.file, 0, SEEK_END) != 0) return "cannot read " + path + ": " + std::strerror(errno);
        source.size = static_cast<std::int64_t>(ftello(source.file));
        std::rewind(source.file);
      }
      auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBuffer));
      io = buffer ? av.avio_alloc_context(buffer, kIoBuffer, 0, &source, readBytes, nullptr, seekBytes) : nullptr;
      if (!io) {
        // The context takes over the buffer only when it was created; otherwise it still has to be
        // freed here.
        av.av_free(buffer);
        return "out of memory";
      }
      fmt->pb = io;
      // Tells FFmpeg that the I/O context belongs to the caller, so closing the input leaves it
      // for the destructor.
      fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // For local sources the name is null, as the data comes through pb.
    int rc = av.avformat_open_input(&fmt, target.empty() ? nullptr : target.c_str(), nullptr, nullptr);
    if (rc < 0) return "cannot open " + url + ": " + avError(av, rc);  // fmt is freed on failure
    if ((rc = av.avformat_find_stream_info(fmt, nullptr)) < 0) return "no stream information: " + avError(av, rc);
    const AVCodec* dec = nullptr;
    stream = av.av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
    if (stream < 0 || !dec) return "no video stream that can be decoded in " + url;
    AVStream* st = fmt->streams[stream];
    codec = av.avcodec_alloc_context3(dec);
    if (!codec) return "out of memory";
    if ((rc = av.avcodec_parameters_to_context(codec, st->codecpar)) < 0) return avError(av, rc);
    // One thread: the pictures come out in the same order and at the same pace on every run.
    codec->thread_count = 1;
    if ((rc = av.avcodec_open2(codec, dec, nullptr)) < 0) return "cannot open the decoder: " + avError(av, rc);
    packet = av.av_packet_alloc();
    frame = av.av_frame_alloc();
    if (!packet || !frame) return "out of memory";
    timeBase = st->time_base;
    // Streams need not begin at timestamp 0. Indices and seeks are counted from this start.
    startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const AVRational rate = av.av_guess_frame_rate(fmt, st, nullptr);
    // The rate must be positive, because seek() divides by it.
    fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
    if (codec->width <= 0 || codec->height <= 0) return "the video has no picture size";
    return {};
  }

  VideoInfo info() const {
    VideoInfo i;
    i.width = codec->width;
    i.height = codec->height;
    i.frameRate = fps;
    const AVStream* st = fmt->streams[stream];
    // Stream duration is in time base units and container duration in AV_TIME_BASE units, so each
    // is turned into seconds first. Ten seconds at 25 pictures a second give 250.
    if (st->nb_frames > 0) {
      i.frameCount = st->nb_frames;
    } else if (st->duration != AV_NOPTS_VALUE) {
      i.frameCount = std::llround(static_cast<double>(st->duration) * av_q2d(timeBase) * fps);
    } else if (fmt->duration != AV_NOPTS_VALUE) {
      i.frameCount = std::llround(static_cast<double>(fmt->duration) / AV_TIME_BASE * fps);
    }
    i.frameCount = std::max<std::int64_t>(i.frameCount, 1);
    return i;
  }

  // 1: a picture is in `frame`; 0: the stream ended; negative: an error.
  int next() {
    for (;;) {
      int rc = av.avcodec_receive_frame(codec, frame);
      if (rc == 0) return 1;
      if (rc == AVERROR_EOF) return 0;
      if (rc != AVERROR(EAGAIN)) return rc;
      if (draining) return 0;
      rc = av.av_read_frame(fmt, packet);
      if (rc == AVERROR_EOF) {
        draining = true;
        // A null packet makes the decoder give out the pictures it still holds back. Without it
        // the last ones of a stream could be lost.
        av.avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (rc < 0) return rc;
      // Packets of other streams are read and dropped. A damaged packet is not fatal: decoding
      // goes on with the next one.
      if (packet->stream_index == stream) rc = av.avcodec_send_packet(codec, packet);
      av.av_packet_unref(packet);
      if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) return rc;
    }
  }

  // Indices strictly increase within a pass, even with missing or repeated timestamps. At 25
  // pictures a second, 0.4 s after the start gives 10; a second picture with that timestamp gets
  // 11.
  std::int64_t indexOf(const AVFrame* f) {
    std::int64_t index = lastIndex + 1;
    if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
      const double t = static_cast<double>(f->best_effort_timestamp - startTs) * av_q2d(timeBase);
      index = std::max(index, static_cast<std::int64_t>(std::llround(t * fps)));
    }
    lastIndex = index;
    return index;
  }

  // Converts the picture in `frame`; an empty result is an error.
  std::vector<std::uint8_t> convert() {
    const int w = codec->width, h = codec->height;
    if (frame->width != w || frame->height != h) return {};
    // The scaler is reused while size and format stay the same, and replaced when they change.
    sws = av.sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    // Written from the last row up: the device takes rows from the bottom.
    std::uint8_t* dst[4] = {out.data() + static_cast<std::size_t>(h - 1) * w * 4, nullptr, nullptr, nullptr};
    // A negative stride walks upwards. For a 4 x 2 picture the first source row goes to byte 16
    // and the second to byte 0.
    int dstStride[4] = {-w * 4, 0, 0, 0};
    if (av.sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride) != h) return {};
    return out;
  }

  // Lands on a key frame at or before the wanted picture, so the caller must drop pictures until
  // it reaches the index. Picture 50 at 25 a second is 2 s, or 2000 in a time base of 1/1000.
  bool seek(std::int64_t index) {
    const double seconds = static_cast<double>(index) / fps;
    const auto ts = startTs + static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
    int rc = av.av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) rc = av.av_seek_frame(fmt, stream, startTs, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    // Drops pictures from the old position and ends draining, after which the decoder would refuse
    // new packets.
    av.avcodec_flush_buffers(codec);
    draining = false;
    lastIndex = -1;
    return rc >= 0;
  }
};

bool VideoDecoder::isNetworkUrl(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = url.substr(0, colon);
  return scheme != "file" && scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") == std::string::npos;
}

VideoDecoder::VideoDecoder(std::string url) : url_(std::move(url)), thread_([this] { run(); }) {}

VideoDecoder::~VideoDecoder() {
  // Set first so that a blocking FFmpeg read gives up. The second flag is changed under the mutex,
  // so the worker cannot miss the wakeup between testing its condition and going to sleep.
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

VideoDecoder::State VideoDecoder::state(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, wait, [this] { return state_ != State::Opening; });
  return state_;
}

VideoInfo VideoDecoder::info() {
  std::lock_guard lock(mutex_);
  return info_;
}

std::string VideoDecoder::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

std::int64_t VideoDecoder::countedFrames() {
  std::lock_guard lock(mutex_);
  return counted_;
}

// Only records the request; the worker carries it out later. A newer call replaces one still
// pending, and a negative index means 0.
int VideoDecoder::Seek(std::int64_t index) {
  std::lock_guard lock(mutex_);
  ++generation_;
  seekTo_ = std::max<std::int64_t>(index, 0);
  queue_.clear();
  cv_.notify_all();
  return generation_;
}

std::optional<VideoFrame> VideoDecoder::Take(int generation, int pass, std::int64_t index,
                                             std::chrono::milliseconds wait) {
  // Fixed once, so repeated wakeups do not stretch the total wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!queue_.empty()) {
      const VideoFrame& f = queue_.front();
      // Pass is compared before index: a request for pass 1, index 0 drops pass 0, index 249. Each
      // removal makes room, so the worker is notified.
      if (f.generation < generation || std::tie(f.pass, f.index) < std::tie(pass, index)) {
        queue_.pop_front();
        cv_.notify_all();
        continue;
      }
      break;
    }
    if (!queue_.empty() && queue_.front().generation == generation) {
      VideoFrame f = std::move(queue_.front());
      queue_.pop_front();
      cv_.notify_all();
      return f;
    }
    // Checked after the queue, so a picture decoded before a failure can still be taken.
    if (state_ == State::Failed || stop_) return std::nullopt;
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && queue_.empty()) return std::nullopt;
  }
}

bool VideoDecoder::acceptFrame(VideoFrame frame) {
  std::lock_guard lock(mutex_);
  // The picture was decoded without the lock, so a seek or stop may have come in meanwhile and
  // made it stale.
  if (stop_ || seekTo_ >= 0 || frame.generation != generation_) return false;
  queue_.push_back(std::move(frame));
  cv_.notify_all();
  return true;
}

void VideoDecoder::run() {
  auto fail = [this](std::string why) {
    std::lock_guard lock(mutex_);
    state_ = State::Failed;
    error_ = std::move(why);
    cv_.notify_all();
  };
  const FfmpegApi* av = ffmpeg();
  if (!av) return fail(ffmpegWhy());
  // Lives on the worker's stack, so every return below also releases the FFmpeg objects on this
  // thread.
  Impl d(*av, stopping_);
  if (std::string why = d.open(url_); !why.empty()) return fail(why);

  int generation = 0, pass = 0;
  std::int64_t skipBelow = 0;
  bool ready = false;
  bool pictureThisPass = false;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stop_ || seekTo_ >= 0 || queue_.size() < kQueued; });
      if (stop_) return;
      // A seek is served even when the queue is full. Generation and target are copied together
      // under the lock, so pictures carry the number that Seek() returned.
      if (seekTo_ >= 0) {
        skipBelow = seekTo_;
        generation = generation_;
        seekTo_ = -1;
        pass = 0;
        pictureThisPass = false;
        // Seeking may read from disk or network, so callers must not be kept waiting on the mutex.
        lock.unlock();
        if (!d.seek(skipBelow)) return fail("cannot seek in " + url_);
        continue;
      }
    }
    const int rc = d.next();
    if (rc < 0) return fail(ready ? "decoding failed: " + avError(*av, rc) : "no picture could be decoded: " + avError(*av, rc));
    if (rc == 0) {
      // Without this a stream that yields nothing would be restarted forever.
      if (!pictureThisPass) return fail("no picture could be decoded from " + url_);
      {
        std::lock_guard lock(mutex_);
        // Only a first pass begun at picture 0 sets the count.
        if (pass == 0 && skipBelow == 0) counted_ = d.lastIndex + 1;
      }
      ++pass;
      skipBelow = 0;
      pictureThisPass = false;
      if (!d.seek(0)) return fail("cannot go back to the start of " + url_);
      continue;
    }
    // Set before the skip test, so a seek beyond the last picture is no failure: that pass drops
    // all it decodes and the next starts at 0.
    pictureThisPass = true;
    const std::int64_t index = d.indexOf(d.frame);
    if (index < skipBelow) continue;
    VideoFrame f{generation, pass, index, d.convert()};
    if (f.rgba.empty()) return fail("cannot convert the pictures of " + url_);
    if (!ready) {
      std::lock_guard lock(mutex_);
      // Read only after a picture came out, and stored together with the state under one lock, so
      // a caller that sees Ready also sees the info.
      info_ = d.info();
      state_ = State::Ready;
      ready = true;
    }
    acceptFrame(std::move(f));
  }
}

}  // namespace engine::video
