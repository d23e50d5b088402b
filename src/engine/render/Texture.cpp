/*
 * Ties a device handle to the generation of the device that made it, and invalidates a texture
 * only when a sampling setting changes.
 */
#include "engine/render/Texture.h"

#include "engine/render/RenderSystem.h"

namespace engine::render {

Handle GpuName::get() const { return generation_ == RenderSystem::instance().generation() ? handle_ : 0; }

void GpuName::set(Handle h) {
  handle_ = h;
  generation_ = RenderSystem::instance().generation();
}

// Goes through get(), so a handle from an earlier generation comes back as 0.
Handle GpuName::take() {
  Handle h = get();
  handle_ = 0;
  generation_ = -1;
  return h;
}

}  // namespace engine::render

namespace engine {

void Texture::setFilterMode(render::FilterMode f) {
  if (f == filter_) return;
  filter_ = f;
  invalidate();
}

void Texture::setWrapMode(render::WrapMode w) {
  if (w == wrap_) return;
  wrap_ = w;
  invalidate();
}

}  // namespace engine
