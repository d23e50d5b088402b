/*
 * Keeps an image in memory as four bytes a pixel, rows from the top, and makes a device texture
 * from it on demand. Encoded bytes come in through decode, while SetPixel and ReadPixels change
 * the memory copy alone. A change reaches the device once Apply or invalidate has set dirty_ and
 * gpuTexture is called, which then replaces the whole texture. Script-facing methods count y from
 * the bottom, so they turn it into a stored row with height_ - 1 - y.
 */
#include "engine/assets/Texture2D.h"

// Private to this file, so other parts of the program may carry their own copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/render/RenderSystem.h"

namespace engine {

Texture2D::Texture2D(std::string name, int width, int height, Bytes pixels)
    : Texture(std::move(name)), width_(width), height_(height), pixels_(std::move(pixels)) {}

Texture2D::Texture2D(int width, int height, render::TextureFormat format, bool mipmaps)
    : width_(std::clamp(width, 1, kMaxSide)),
      height_(std::clamp(height, 1, kMaxSide)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0),
      format_(format),
      mipmaps_(mipmaps) {
  // RGB8 still stores four bytes a pixel; alpha is held at 255 here and by both writers, so
  // GetPixel reports such an image as opaque.
  if (format_ == render::TextureFormat::RGB8)
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

// gpu_ and dirty_ keep their defaults, so the copy starts without a device texture and uploads its
// own; a shared handle would be released by both destructors.
Texture2D::Texture2D(const Texture2D& other)
    : Texture(other),
      width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      format_(other.format_),
      mipmaps_(other.mipmaps_) {}

Texture2D::~Texture2D() { render::RenderSystem::instance().releaseTexture(gpu_.take()); }

Color Texture2D::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // In an image 4 high, y = 0 reads stored row 3. The packed value has red in its top byte and
  // alpha in its lowest.
  std::uint32_t p = pixel(x, height_ - 1 - y);
  return Color32{std::uint8_t(p >> 24), std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)}.toColor();
}

void Texture2D::SetPixel(int x, int y, Color c) {
  // Writes outside the image are dropped, unlike reads in GetPixel, which take the nearest edge
  // pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Color32 b = Color32::From(c);
  auto* p = &pixels_[(static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4];
  p[0] = b.r;
  p[1] = b.g;
  p[2] = b.b;
  p[3] = format_ == render::TextureFormat::RGB8 ? 255 : b.a;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
  render::Pixels px = render::RenderSystem::instance().readActive(source);
  for (int row = 0; row < px.height; ++row) {
    int y = destY + row;
    // Clipping goes pixel by pixel, so a block that overlaps an edge still lands in part.
    if (y < 0 || y >= height_) continue;
    for (int col = 0; col < px.width; ++col) {
      int x = destX + col;
      if (x < 0 || x >= width_) continue;
      const auto* s = &px.rgba[(static_cast<std::size_t>(row) * px.width + col) * 4];
      auto* d = &pixels_[(static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4];
      std::memcpy(d, s, 4);
      if (format_ == render::TextureFormat::RGB8) d[3] = 255;
    }
  }
}

render::Handle Texture2D::gpuTexture() {
  if (gpu_.has() && !dirty_) return gpu_.get();
  auto& rs = render::RenderSystem::instance();
  rs.releaseTexture(gpu_.take());
  // The device wants rows from the bottom.
  Bytes flipped(pixels_.size());
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y)
    std::memcpy(&flipped[static_cast<std::size_t>(y) * stride],
                &pixels_[static_cast<std::size_t>(height_ - 1 - y) * stride], stride);
  render::TextureDesc d{width_, height_, format_, mipmaps_, filterMode(), wrapMode()};
  gpu_.set(rs.device().createTexture(d, flipped.data()));
  dirty_ = false;
  return gpu_.get();
}

Texture2D Texture2D::decode(std::string name, const Bytes& encoded, const std::string& file) {
  const std::string where = file + ": texture \"" + name + "\"";
  if (encoded.empty() || encoded.size() > INT_MAX) throw BundleError(where + " has no image data");
  const auto* data = encoded.data();
  const int len = static_cast<int>(encoded.size());
  int w = 0, h = 0, comp = 0;
  // Reads the dimensions only, so an oversized image is refused before its pixels are allocated.
  if (!stbi_info_from_memory(data, len, &w, &h, &comp))
    throw BundleError(where + " is not a PNG or JPEG image (" + stbi_failure_reason() + ")");
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) throw BundleError(where + " is too large");
  // The 4 makes stb_image return RGBA whatever the file holds, which the size below relies on;
  // comp is the file's own channel count.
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
