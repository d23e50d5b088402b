#include "engine/render/Screenshot.h"

// Private to this file, so other parts of the program may carry their own copy.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>
#include <vector>

#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"

namespace engine::render {

bool WriteScreenshot(const std::string& path, std::string& error) {
  auto* active = RenderTexture::active();
  RenderTexture::setActive(nullptr);
  Pixels px = RenderSystem::instance().readScreen();
  RenderTexture::setActive(active);
  if (px.width <= 0 || px.height <= 0) {
    error = "the screen has no pixels";
    return false;
  }
  // PNG rows run from the top.
  const std::size_t stride = static_cast<std::size_t>(px.width) * 4;
  std::vector<unsigned char> rows(px.rgba.size());
  for (int y = 0; y < px.height; ++y)
    std::memcpy(&rows[static_cast<std::size_t>(y) * stride],
                &px.rgba[static_cast<std::size_t>(px.height - 1 - y) * stride], stride);
  for (std::size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // the screen is opaque
  if (!stbi_write_png(path.c_str(), px.width, px.height, 4, rows.data(), static_cast<int>(stride))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace engine::render
