#pragma once
// A decoded image: RGBA8 pixels, rows from the top. Drawing uploads it (RGBA8 or RGB8, with
// mipmaps when asked) after each Apply.
#include <string>

#include "engine/assets/BundleError.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/Texture.h"

namespace engine {

class Texture2D : public Texture {
 public:
  // Larger images are refused before decoding.
  static constexpr long long kMaxPixels = 8192LL * 8192LL;

  Texture2D(std::string name, int width, int height, Bytes pixels);
  // A blank (transparent black) image; sizes are clamped to 1..kMaxSide.
  Texture2D(int width, int height, render::TextureFormat format = render::TextureFormat::RGBA8, bool mipmaps = true);
  Texture2D(const Texture2D& other);
  ~Texture2D() override;
  static constexpr int kMaxSide = 16384;

  // PNG or JPEG bytes; throws BundleError naming `file`.
  static Texture2D decode(std::string name, const Bytes& encoded, const std::string& file);

  int width() const override { return width_; }
  int height() const override { return height_; }
  render::TextureFormat format() const { return format_; }
  bool mipmaps() const { return mipmaps_; }
  const Bytes& pixels() const { return pixels_; }
  // RGBA of one pixel, x from the left and y from the top; zeros outside the image.
  std::uint32_t pixel(int x, int y) const;
  // Pixels as the scripts see them: y from the bottom; outside the image: clamped.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  // Sends changed pixels to the device at the next draw.
  void Apply() { dirty_ = true; }
  // Copies `source` (pixels, from the bottom left) of the active render texture, or of the
  // screen when none is active, to (destX, destY) from the bottom left; Apply uploads it.
  void ReadPixels(Rect source, int destX, int destY);
  render::Handle gpuTexture() override;

 private:
  void invalidate() override { dirty_ = true; }

  int width_;
  int height_;
  Bytes pixels_;
  render::TextureFormat format_ = render::TextureFormat::RGBA8;
  bool mipmaps_ = false;
  bool dirty_ = true;
  render::GpuName gpu_;
};

}  // namespace engine
