#pragma once
// FFmpeg (libavformat, libavcodec, libswscale, libavutil) is opened the first time a film is
// decoded, on the decoder's thread: linked in, its libraries and theirs (well over a hundred)
// would load at every start of the client. Types, constants and inline helpers (av_q2d,
// AVERROR) come from its headers; its functions only through this table.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "engine/platform/SharedLibrary.h"
#include "engine/video/FfmpegLibrary.h"

// clang-format off
#define VM_FFMPEG_FUNCTIONS(X)                                                                                \
  X(avformat_alloc_context) X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input)       \
  X(av_find_best_stream) X(av_read_frame) X(av_seek_frame) X(av_guess_frame_rate)                             \
  X(avio_alloc_context) X(avio_context_free) X(avio_find_protocol_name)                                       \
  X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2)         \
  X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_flush_buffers)                                    \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_frame_alloc) X(av_frame_free)                  \
  X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)                                                     \
  X(av_malloc) X(av_free) X(av_freep) X(av_strerror)
// clang-format on

namespace engine::video {

struct FfmpegApi {
  VM_FFMPEG_FUNCTIONS(VM_SHARED_FUNCTION_FIELD)
};

}  // namespace engine::video
