#pragma once
// Test clips made at test time with the ffmpeg tool (never checked in). Picture n of a "counting"
// clip is a flat colour with red = 20 * n, so a read-back tells which picture is shown.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace videotest {

// One folder per test process, removed when the process ends.
inline std::filesystem::path clipDir() {
  struct Dir {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("vm_video_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Dir dir;
  return dir.path;
}

// `frames` pictures at `fps` of w x h; empty when ffmpeg failed.
inline std::string countingClip(int frames, int fps = 10, int w = 32, int h = 16, const std::string& ext = "mp4") {
  const auto path = clipDir() / ("count_" + std::to_string(frames) + "_" + std::to_string(fps) + "_" +
                                 std::to_string(w) + "x" + std::to_string(h) + "." + ext);
  if (std::filesystem::exists(path)) return path.string();
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=black:s=" + std::to_string(w) +
                          "x" + std::to_string(h) + ":r=" + std::to_string(fps) +
                          ",format=rgb24,geq=r='min(255\\,N*20)':g=128:b=0\" -frames:v " + std::to_string(frames) +
                          " -c:v mpeg4 -q:v 1 -pix_fmt yuv420p \"" + path.string() + "\"";
  if (std::system(cmd.c_str()) != 0) return {};
  return path.string();
}

// The red of picture n.
inline int redOf(int n) { return n * 20 > 255 ? 255 : n * 20; }

}  // namespace videotest
