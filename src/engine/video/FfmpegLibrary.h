#pragma once
// Opening FFmpeg, without its headers (they are Ffmpeg.h's, for the code that calls it).
#include <initializer_list>
#include <string>

namespace engine::video {

struct FfmpegApi;

// FFmpeg's functions, opened on the first call (from any thread); null when FFmpeg cannot be
// opened, and then ffmpegWhy() says why ("FFmpeg is not available: ...").
const FfmpegApi* ffmpeg();
std::string ffmpegWhy();

// Tests: the table comes from these files from now on (a file that does not exist stands for
// FFmpeg not being installed); an empty list goes back to FFmpeg's own. Not while a film decodes.
void useFfmpegFiles(std::initializer_list<const char*> files);

}  // namespace engine::video
