#include "engine/video/Ffmpeg.h"

#include <atomic>
#include <deque>
#include <memory>

namespace engine::video {
namespace {

// The files of the major versions the build compiled against, so that a rebuild against
// another FFmpeg opens the matching ones.
constexpr const char* kFormatFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kCodecFile = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kScaleFile = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char* kUtilFile = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

platform::SharedLibrary& ffmpegLibrary() {
  static platform::SharedLibrary lib{"FFmpeg", {kFormatFile, kCodecFile, kScaleFile, kUtilFile}};
  return lib;
}

// A table handed out stays valid to the end, so libraries a test switched away from are kept.
std::deque<std::unique_ptr<platform::SharedLibrary>>& testLibraries() {
  static std::deque<std::unique_ptr<platform::SharedLibrary>> libs;
  return libs;
}
std::atomic<platform::SharedLibrary*> g_library{nullptr};

platform::SharedLibrary& library() {
  platform::SharedLibrary* l = g_library.load(std::memory_order_acquire);
  return l ? *l : ffmpegLibrary();
}

}  // namespace

const FfmpegApi* ffmpeg() {
  return library().table<FfmpegApi>(
      [](platform::SharedLibrary& l, FfmpegApi& t) { VM_FFMPEG_FUNCTIONS(VM_SHARED_FUNCTION_BIND) });
}

std::string ffmpegWhy() { return library().why(); }

void useFfmpegFiles(std::initializer_list<const char*> files) {
  if (files.size() == 0) {
    g_library.store(nullptr, std::memory_order_release);
    return;
  }
  testLibraries().push_back(std::make_unique<platform::SharedLibrary>("FFmpeg", files));
  g_library.store(testLibraries().back().get(), std::memory_order_release);
}

}  // namespace engine::video
