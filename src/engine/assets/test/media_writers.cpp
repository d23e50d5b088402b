// Test media: PNGs through stb_image_write, Ogg Vorbis through libvorbisenc, which the
// engine does not link, so it is opened at run time.
#include <dlfcn.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>

#include "engine/assets/test/assets_test_support.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace assetstest {
namespace {

void appendBytes(void* ctx, void* data, int size) {
  auto* out = static_cast<engine::Bytes*>(ctx);
  auto* p = static_cast<unsigned char*>(data);
  out->insert(out->end(), p, p + size);
}

// Table of the encoder's functions, filled at run time. decltype takes only a function's type from
// the header, so naming it here creates no link dependency.
struct Vorbis {
  void* lib = nullptr;
#define VM_FN(name) decltype(&::name) name = nullptr;
// This list is expanded twice, with two meanings of VM_FN: here to declare the pointers, in the
// constructor to look them up. A function added to it gets both.
#define VM_FNS                                                                                                         \
  VM_FN(vorbis_info_init)                                                                                              \
  VM_FN(vorbis_encode_init_vbr)                                                                                        \
  VM_FN(vorbis_comment_init)                                                                                           \
  VM_FN(vorbis_analysis_init) VM_FN(vorbis_block_init) VM_FN(vorbis_analysis_headerout) VM_FN(vorbis_analysis_buffer)  \
      VM_FN(vorbis_analysis_wrote) VM_FN(vorbis_analysis_blockout) VM_FN(vorbis_analysis)                              \
          VM_FN(vorbis_bitrate_addblock) VM_FN(vorbis_bitrate_flushpacket) VM_FN(vorbis_block_clear)                   \
              VM_FN(vorbis_dsp_clear) VM_FN(vorbis_comment_clear) VM_FN(vorbis_info_clear) VM_FN(ogg_stream_init)      \
                  VM_FN(ogg_stream_packetin) VM_FN(ogg_stream_pageout) VM_FN(ogg_stream_flush) VM_FN(ogg_stream_clear) \
                      VM_FN(ogg_page_eos)
  VM_FNS
#undef VM_FN
  bool ok = false;

  Vorbis() {
    // The handle stays open, since the pointers lead into the library. dlsym also searches its
    // dependencies, which is how the ogg_ functions are found through it.
    lib = dlopen("libvorbisenc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    ok = true;
#define VM_FN(name)                                              \
  name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  ok = ok && name != nullptr;
    VM_FNS
#undef VM_FN
  }
};

Vorbis& vorbis() {
  static Vorbis v;
  return v;
}

}  // namespace

// Pixels differ by position: (3, 2) is 3, 2, 5 with full alpha. Channels keep the low 8 bits, so
// blue at (200, 100) is 300 - 256 = 44.
engine::Bytes makePng(int w, int h) {
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = static_cast<unsigned char>(x + y);
      p[3] = 255;
    }
  engine::Bytes out;
  stbi_write_png_to_func(appendBytes, &out, w, h, 4, px.data(), w * 4);
  return out;
}

// Encodes a test tone to a whole Ogg file, or returns nothing when the library is absent or
// refuses the settings.
engine::Bytes makeOgg(int channels, int rate, int frames) {
  Vorbis& v = vorbis();
  if (!v.ok) return {};
  engine::Bytes out;
  vorbis_info vi;
  v.vorbis_info_init(&vi);
  if (v.vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) return {};
  vorbis_comment vc;
  v.vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  v.vorbis_analysis_init(&vd, &vi);
  v.vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  v.ogg_stream_init(&os, 1);
  ogg_packet hdr, comm, code;
  v.vorbis_analysis_headerout(&vd, &vc, &hdr, &comm, &code);
  // The three header packets must open the stream in this order.
  v.ogg_stream_packetin(&os, &hdr);
  v.ogg_stream_packetin(&os, &comm);
  v.ogg_stream_packetin(&os, &code);
  ogg_page og;
  // og points into memory of the stream, so its bytes are copied before the next libogg call. The
  // flush below forces the headers out, because Vorbis wants audio to start on a fresh page.
  auto page = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  while (v.ogg_stream_flush(&os, &og)) page();
  int written = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next round has n = 0.
    const int n = std::min(1024, frames - written);
    if (n > 0) {
      float** buf = v.vorbis_analysis_buffer(&vd, n);
      // written + i carries the phase across blocks, and channel c has c + 1 times the pitch of
      // channel 0.
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = 0.5f * std::sin(static_cast<float>(written + i) * 0.05f * static_cast<float>(c + 1));
      v.vorbis_analysis_wrote(&vd, n);
      written += n;
    } else {
      // Zero frames tells the encoder that input has ended, so it marks the last packet.
      v.vorbis_analysis_wrote(&vd, 0);
    }
    while (v.vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is asked for here: under bitrate management the finished packets come from
      // vorbis_bitrate_flushpacket.
      v.vorbis_analysis(&vb, nullptr);
      v.vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (v.vorbis_bitrate_flushpacket(&vd, &op)) {
        v.ogg_stream_packetin(&os, &op);
        while (v.ogg_stream_pageout(&os, &og)) {
          page();
          if (v.ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Ends the loop even if no page with the end mark came out after the last input.
    if (n <= 0 && !eos) {
      while (v.ogg_stream_flush(&os, &og)) page();
      eos = true;
    }
  }
  // The info goes last, since the encoder state refers to it.
  v.ogg_stream_clear(&os);
  v.vorbis_block_clear(&vb);
  v.vorbis_dsp_clear(&vd);
  v.vorbis_comment_clear(&vc);
  v.vorbis_info_clear(&vi);
  return out;
}

}  // namespace assetstest
