#pragma once
// Decodes one video stream with FFmpeg on a thread of its own. The thread opens the source,
// decodes the first picture (a source is ready only once a picture came out of it), then keeps
// a few pictures ahead in a small queue, in stream order, starting over at the end of the
// stream (each run through is one pass). The main thread takes the picture it wants; the
// thread never touches engine objects. Audio streams are ignored.
//
// Sources reach FFmpeg through an AVIOContext of ours: a local path or "file://" + path is
// streamed from the file, a "jar:" address is read whole through the engine's package reader
// (readFileBytes); network addresses (http, https, ...) go to FFmpeg's own protocols when it
// has them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine::video {

struct VideoInfo {
  int width = 0;
  int height = 0;
  double frameRate = 0.0;
  std::int64_t frameCount = 0;  // from the container, else estimated from the duration
};

// One picture: RGBA8 rows from the bottom (as the graphics device takes them).
struct VideoFrame {
  int generation = 0;  // bumped by every Seek
  int pass = 0;        // runs through the stream since the last Seek
  std::int64_t index = 0;
  std::vector<std::uint8_t> rgba;
};

class VideoDecoder {
 public:
  enum class State { Opening, Ready, Failed };

  explicit VideoDecoder(std::string url);
  ~VideoDecoder();  // stops the thread and waits for it
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opening until the first picture is out or the source failed; waits up to `wait` for that.
  State state(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Valid once Ready.
  VideoInfo info();
  // The decoder's words for what failed (empty while nothing did).
  std::string error();
  // The number of pictures of one pass, once a pass ended (0 before).
  std::int64_t countedFrames();

  // Drops the queued pictures and goes on from picture `index` (pass 0 of a new generation,
  // which it returns).
  int Seek(std::int64_t index);
  // The picture (generation, pass, index), or the first one after it in stream order when that
  // one was skipped; earlier ones are dropped. Waits up to `wait`; null on timeout or failure.
  std::optional<VideoFrame> Take(int generation, int pass, std::int64_t index, std::chrono::milliseconds wait);

  static bool isNetworkUrl(const std::string& url);

 private:
  struct Impl;
  void run();
  bool acceptFrame(VideoFrame frame);  // false when told to stop or seek

  std::string url_;
  std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::Opening;
  VideoInfo info_;
  std::string error_;
  std::int64_t counted_ = 0;
  std::deque<VideoFrame> queue_;
  int generation_ = 0;
  std::int64_t seekTo_ = -1;  // a pending seek
  bool stop_ = false;
  std::atomic<bool> stopping_{false};  // read by FFmpeg's interrupt callback without the lock
  std::thread thread_;                 // last: started once the fields above exist
};

}  // namespace engine::video
