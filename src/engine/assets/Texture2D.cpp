#include "engine/assets/Texture2D.h"

// Private to this file, so other parts of the program may carry their own copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace engine {

Texture2D::Texture2D(std::string name, int width, int height, Bytes pixels)
    : Object(std::move(name)), width_(width), height_(height), pixels_(std::move(pixels)) {}

Texture2D Texture2D::decode(std::string name, const Bytes& encoded, const std::string& file) {
  const std::string where = file + ": texture \"" + name + "\"";
  if (encoded.empty() || encoded.size() > INT_MAX) throw BundleError(where + " has no image data");
  const auto* data = encoded.data();
  const int len = static_cast<int>(encoded.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp))
    throw BundleError(where + " is not a PNG or JPEG image (" + stbi_failure_reason() + ")");
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) throw BundleError(where + " is too large");
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(data, len, &w, &h, &comp, 4), stbi_image_free);
  if (!px) throw BundleError(where + " cannot be decoded (" + stbi_failure_reason() + ")");
  const auto size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  Bytes pixels(px.get(), px.get() + size);
  return Texture2D(std::move(name), w, h, std::move(pixels));
}

std::uint32_t Texture2D::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace engine
