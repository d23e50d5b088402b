/*
 * Holds sound as interleaved float samples, either decoded from Ogg Vorbis bytes in memory or
 * created silent and filled by the caller. Decoding gives vorbisfile a set of callbacks that read
 * from a cursor over the bytes, then gathers its per-channel blocks into one array. Offsets passed
 * to the data accessors count samples per channel, not single values.
 */
#include "engine/assets/AudioClip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace engine {
namespace {

// Borrows the bytes, which must outlive the decoder. The position never passes the end, because
// reads are clamped and seeks are checked, so the remaining size cannot wrap below zero.
struct Reader {
  const Bytes* bytes;
  std::size_t pos = 0;
};

std::size_t readFn(void* dst, std::size_t size, std::size_t count, void* src) {
  auto* r = static_cast<Reader*>(src);
  if (size == 0) return 0;
  // Counts whole items only: with 10 bytes left and items of 4, a request for 5 gives 2 and
  // advances by 8.
  std::size_t n = std::min(count, (r->bytes->size() - r->pos) / size);
  std::memcpy(dst, r->bytes->data() + r->pos, n * size);
  r->pos += n * size;
  return n;
}

int seekFn(void* src, ogg_int64_t offset, int whence) {
  auto* r = static_cast<Reader*>(src);
  const auto size = static_cast<ogg_int64_t>(r->bytes->size());
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->pos) : size;
  ogg_int64_t to = base + offset;
  // Landing exactly on the end is allowed, and the next read then returns 0. A refused seek leaves
  // the position unchanged.
  if (to < 0 || to > size) return -1;
  r->pos = static_cast<std::size_t>(to);
  return 0;
}

long tellFn(void* src) { return static_cast<long>(static_cast<Reader*>(src)->pos); }

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> data)
    : Object(std::move(name)), channels_(channels), frequency_(frequency), data_(std::move(data)) {}

AudioClip AudioClip::decode(std::string name, const Bytes& encoded, const std::string& file) {
  const std::string where = file + ": audio clip \"" + name + "\"";
  Reader reader{&encoded};
  OggVorbis_File vf;
  // The null close callback leaves the bytes with the caller.
  ov_callbacks cb{readFn, seekFn, nullptr, tellFn};
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, cb) != 0) throw BundleError(where + " is not Ogg Vorbis");
  // Declared only after a successful open, so the decoder is cleared on every later exit,
  // including the throws.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&vf};
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels <= 0 || info->channels > 8 || info->rate <= 0 || info->rate > 384000)
    throw BundleError(where + " has a bad stream header");
  const int channels = info->channels;
  const int rate = static_cast<int>(info->rate);
  std::vector<float> data;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      if (n == OV_HOLE) continue;  // a gap in the stream, decoding goes on after it
      throw BundleError(where + " is corrupted");
    }
    // Chained streams that change the layout are not clips.
    vorbis_info* now = ov_info(&vf, -1);
    if (!now || now->channels != channels) throw BundleError(where + " changes its channel count");
    // n counts samples per channel, so the stored values are divided by the channels first.
    // Checking before the append stops an overlong clip from growing further.
    if (static_cast<long long>(data.size() / channels) + n > kMaxSamples) throw BundleError(where + " is too long");
    // The decoder gives one array per channel; this interleaves them, so stereo is stored as left
    // 0, right 0, left 1, right 1.
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) data.push_back(pcm[c][i]);
  }
  // Scripts know a clip by its file's name without folders and extension ("click").
  return AudioClip(std::filesystem::path(name).stem().string(), channels, rate, std::move(data));
}

std::unique_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream) {
  const std::string what = "AudioClip.Create(\"" + name + "\"): ";
  if (lengthSamples < 1) throw std::invalid_argument(what + "lengthSamples must be at least 1");
  if (channels < 1 || channels > 8) throw std::invalid_argument(what + "channels must be 1 to 8");
  if (frequency < 1 || frequency > 384000) throw std::invalid_argument(what + "frequency must be 1 to 384000");
  // Multiplied in 64 bits, as the largest int length times 8 channels would overflow an int. All
  // checks precede the allocation.
  if (static_cast<long long>(lengthSamples) * channels > kMaxCreateValues)
    throw std::invalid_argument(what + "the clip is too long");
  auto clip = std::make_unique<AudioClip>(std::move(name), channels, frequency,
                                          std::vector<float>(static_cast<std::size_t>(lengthSamples) * channels));
  clip->stream_ = stream;
  return clip;
}

// Writing wraps round to the start. In a stereo clip of 4 samples, offset 3 starts at value 6, so
// four values land at 6, 7, 0 and 1. Input beyond the clip's total size is ignored.
bool AudioClip::SetData(const std::vector<float>& values, int offsetSamples) {
  if (offsetSamples < 0 || offsetSamples >= samples()) return false;
  const std::size_t total = data_.size();
  const std::size_t n = std::min(values.size(), total);
  std::size_t at = static_cast<std::size_t>(offsetSamples) * channels_;
  for (std::size_t i = 0; i < n; ++i) {
    data_[at] = values[i];
    if (++at == total) at = 0;
  }
  return true;
}

bool AudioClip::GetData(std::vector<float>& out, int offsetSamples) const {
  // Unlike SetData, an offset equal to the length is accepted and gives an empty result.
  if (offsetSamples < 0 || offsetSamples > samples()) return false;
  out.assign(data_.begin() + static_cast<std::ptrdiff_t>(offsetSamples) * channels_, data_.end());
  return true;
}

}  // namespace engine
