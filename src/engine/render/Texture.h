#pragma once
// What materials sample: images (Texture2D) and render textures. The device copy is made
// when first drawn and dropped with the object.
#include "engine/Object.h"
#include "engine/render/Device.h"

namespace engine::render {

// A device object made by the current device; a copy starts without one, and one made by an
// earlier device (tests switch devices) counts as none.
class GpuName {
 public:
  GpuName() = default;
  GpuName(const GpuName&) {}
  GpuName& operator=(const GpuName&) = delete;
  Handle get() const;
  void set(Handle h);
  bool has() const { return get() != 0; }
  // Takes the handle away: the caller destroys it.
  Handle take();

 private:
  Handle handle_ = 0;
  int generation_ = -1;
};

}  // namespace engine::render

namespace engine {

class Texture : public Object {
 public:
  explicit Texture(std::string name = {}) : Object(std::move(name)) {}
  Texture(const Texture&) = default;

  virtual int width() const = 0;
  virtual int height() const = 0;
  render::FilterMode filterMode() const { return filter_; }
  void setFilterMode(render::FilterMode f);
  render::WrapMode wrapMode() const { return wrap_; }
  void setWrapMode(render::WrapMode w);
  // The device texture, made or refreshed on demand; 0 when there is none to give.
  virtual render::Handle gpuTexture() = 0;

 protected:
  // Settings changed: the device copy is remade.
  virtual void invalidate() = 0;

 private:
  render::FilterMode filter_ = render::FilterMode::Bilinear;
  render::WrapMode wrap_ = render::WrapMode::Repeat;
};

}  // namespace engine
