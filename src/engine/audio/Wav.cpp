/*
 * Turns WAVE bytes into interleaved floats, and floats into 16-bit WAVE files. ParseWav walks the
 * chunks, keeps what the format chunk says and returns at the first data chunk, so the format must
 * come first; bad input throws. Writing runs open, then writes, then close: open lays down a
 * 44-byte header, write appends and adds to bytes_, and patchHeader copies that count into the
 * header's two size fields.
 */
#include "engine/audio/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine::audio {
namespace {

// Little-endian whatever the host. The caller must have checked that at + 3 lies inside the view;
// the unsigned char casts keep bytes from 0x80 up from sign-extending.
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Counts values over all channels: 172,800,000 is 30 minutes of 48 kHz stereo, or 60 of mono.
constexpr std::size_t kMaxValues = 48000ull * 2 * 60 * 30;

}  // namespace

WavData ParseWav(std::string_view b, const std::string& origin) {
  auto fail = [&](const std::string& why) { return std::runtime_error(origin + ": " + why); };
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") throw fail("not a RIFF WAVE file");
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string_view id = b.substr(at, 4);
    const std::uint64_t size = u32(b, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > b.size()) throw fail("short fmt chunk");
      format = u16(b, body);
      channels = u16(b, body + 2);
      rate = static_cast<int>(u32(b, body + 4));
      bits = u16(b, body + 14);
      // The extensible tag keeps the real sample format in the first two bytes of its sub-format
      // field, at offset 24.
      if (format == 0xFFFE && size >= 26 && body + 26 <= b.size()) format = u16(b, body + 24);
    } else if (id == "data") {
      if (channels < 1 || channels > 8 || rate < 1 || rate > 384000) throw fail("bad or missing fmt chunk");
      const bool isFloat = format == 3 && bits == 32;
      if (!isFloat && !(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)))
        throw fail("unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
      const std::size_t width = static_cast<std::size_t>(bits / 8);
      // A streamed file may leave the size open (0 or too big): take what is there.
      std::size_t avail = std::min<std::uint64_t>(size == 0 ? b.size() - body : size, b.size() - body);
      std::size_t count = avail / width;
      // Drops a trailing partial frame: 11 bytes of 16-bit stereo make 5 values, of which 4 stay
      // as 2 frames.
      count -= count % static_cast<std::size_t>(channels);
      if (count > kMaxValues) throw fail("too long");
      WavData out;
      out.channels = channels;
      out.rate = rate;
      out.samples.resize(count);
      const char* p = b.data() + body;
      for (std::size_t i = 0; i < count; ++i, p += width) {
        float v;
        if (isFloat) {
          std::memcpy(&v, p, 4);
          // NaN or infinity becomes silence, since the clamp below would not remove a NaN.
          if (!std::isfinite(v)) v = 0;
        } else if (bits == 8) {
          v = (static_cast<unsigned char>(*p) - 128) / 128.0f;
        } else if (bits == 16) {
          v = static_cast<std::int16_t>(u16(b, static_cast<std::size_t>(p - b.data()))) / 32768.0f;
        } else if (bits == 24) {
          std::int32_t s = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8 |
                           static_cast<unsigned char>(p[2]) << 16;
          // Extends the 24-bit sign: 0xFFFFFF is 16777215, and less 16777216 it is -1.
          if (s & 0x800000) s -= 0x1000000;
          v = static_cast<float>(s) / 8388608.0f;
        } else {
          v = static_cast<float>(static_cast<std::int32_t>(u32(b, static_cast<std::size_t>(p - b.data()))) /
                                 2147483648.0);
        }
        out.samples[i] = std::clamp(v, -1.0f, 1.0f);
      }
      return out;
    }
    // A chunk of odd size is followed by a pad byte, so a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  throw fail("no data chunk");
}

WavData ReadWav(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseWav(bytes, file.string());
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::filesystem::path& file, int rate, int channels, std::string& why) {
  close();
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) {
    why = "cannot create " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  channels_ = channels;
  bytes_ = 0;
  unsigned char h[44] = {};
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto put16 = [&](int at, std::uint16_t v) {
    h[at] = static_cast<unsigned char>(v);
    h[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<std::uint16_t>(channels));
  put32(24, static_cast<std::uint32_t>(rate));
  put32(28, static_cast<std::uint32_t>(rate * channels * 2));
  put16(32, static_cast<std::uint16_t>(channels * 2));
  put16(34, 16);
  std::memcpy(h + 36, "data", 4);
  std::fwrite(h, 1, sizeof h, file_);
  // Fills the sizes in for an empty file (36 and 0) and leaves the position at the end, where
  // write goes on.
  patchHeader();
  return true;
}

void WavWriter::write(const float* values, std::size_t count) {
  if (!file_ || count == 0) return;
  scratch_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float v = std::clamp(values[i], -1.0f, 1.0f);
    // 0.5 becomes 16383.5, rounded to 16384, which ParseWav reads back as 0.5; full scale comes
    // back as 32767 / 32768.
    scratch_[i] = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
  }
  // Little-endian hosts only, as every target of this client is.
  bytes_ += std::fwrite(scratch_.data(), 2, count, file_) * 2;
}

void WavWriter::patchHeader() {
  if (!file_) return;
  // Capped so that adding 36 for the RIFF size cannot wrap past 32 bits.
  const std::uint32_t data = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_, 0xFFFFFFFFull - 36));
  unsigned char b[4];
  auto put = [&](long at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    std::fseek(file_, at, SEEK_SET);
    std::fwrite(b, 1, 4, file_);
  };
  put(4, data + 36);
  put(40, data);
  std::fseek(file_, 0, SEEK_END);
}

void WavWriter::close() {
  if (!file_) return;
  // Must come before fclose, as it seeks and writes in the open file. Clearing file_ afterwards
  // makes a second close, such as the destructor's, do nothing; bytes_ stays, so framesWritten
  // still answers.
  patchHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace engine::audio
