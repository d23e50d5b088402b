#pragma once
// A decoded image: RGBA8 pixels, rows from the top.
#include <string>

#include "engine/Object.h"
#include "engine/assets/BundleError.h"

namespace engine {

class Texture2D : public Object {
 public:
  // Larger images are refused before decoding.
  static constexpr long long kMaxPixels = 8192LL * 8192LL;

  Texture2D(std::string name, int width, int height, Bytes pixels);

  // PNG or JPEG bytes; throws BundleError naming `file`.
  static Texture2D decode(std::string name, const Bytes& encoded, const std::string& file);

  int width() const { return width_; }
  int height() const { return height_; }
  const Bytes& pixels() const { return pixels_; }
  // RGBA of one pixel, x from the left and y from the top; zeros outside the image.
  std::uint32_t pixel(int x, int y) const;

 private:
  int width_;
  int height_;
  Bytes pixels_;
};

}  // namespace engine
