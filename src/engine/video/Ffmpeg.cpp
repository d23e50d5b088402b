#include "engine/video/Ffmpeg.h"

namespace engine::video {
namespace {

// The files of the major versions the build compiled against, so that a rebuild against
// another FFmpeg opens the matching ones.
constexpr const char* kFormatFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kCodecFile = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kScaleFile = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char* kUtilFile = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

platform::LibrarySlot& slot() {
  static platform::LibrarySlot s{"FFmpeg", {kFormatFile, kCodecFile, kScaleFile, kUtilFile}};
  return s;
}

platform::SharedLibrary& library() { return slot().get(); }

}  // namespace

const FfmpegApi* ffmpeg() {
  return library().table<FfmpegApi>(
      [](platform::SharedLibrary& l, FfmpegApi& t) { VM_FFMPEG_FUNCTIONS(VM_SHARED_FUNCTION_BIND) });
}

std::string ffmpegWhy() { return library().why(); }

void useFfmpegFiles(std::initializer_list<const char*> files) { slot().use(files); }

}  // namespace engine::video
