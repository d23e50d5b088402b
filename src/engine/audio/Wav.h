#pragma once
// RIFF WAVE files: reading 8, 16, 24 and 32-bit integer and 32-bit float PCM, writing 16-bit PCM.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio {

struct WavData {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved, -1..1
  int frames() const { return channels > 0 ? static_cast<int>(samples.size() / channels) : 0; }
};

// Throws std::runtime_error naming `origin` and what is wrong.
WavData ParseWav(std::string_view bytes, const std::string& origin);
WavData ReadWav(const std::filesystem::path& file);

// Writes as it goes; the header's sizes are completed by close() (and the destructor).
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False, with why, when the file cannot be created.
  bool open(const std::filesystem::path& file, int rate, int channels, std::string& why);
  bool isOpen() const { return file_ != nullptr; }
  // Interleaved values, clamped to -1..1.
  void write(const float* values, std::size_t count);
  void close();
  std::uint64_t framesWritten() const { return channels_ ? bytes_ / 2 / channels_ : 0; }

 private:
  void patchHeader();

  std::FILE* file_ = nullptr;
  int channels_ = 0;
  std::uint64_t bytes_ = 0;
  std::vector<std::int16_t> scratch_;
};

}  // namespace engine::audio
