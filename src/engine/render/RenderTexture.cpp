/*
 * Makes a texture's device copy on first use and lends out pooled textures for short jobs. Create,
 * gpuTexture and gpuTarget all lead to the one step that checks the size, makes the color texture
 * and then makes the target over it. A failure is remembered, so later uses return 0 without
 * trying or logging again until the width or height changes. The pool owns its textures and hands
 * out raw pointers; ReleaseTemporary only marks one free, and trimTemporaries destroys it later.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {

Ref<RenderTexture>& activeRef() {
  static Ref<RenderTexture> active;
  return active;
}

struct Pooled {
  // Held by pointer, so the address GetTemporary hands out stays valid when the vector grows or
  // drops other entries.
  std::unique_ptr<RenderTexture> rt;
  bool taken = false;
  int idleFrames = 0;
};

std::vector<Pooled>& pool() {
  static std::vector<Pooled> p;
  return p;
}

bool sizeOk(int w, int h, const char* what) {
  int limit = render::RenderSystem::instance().device().maxTextureSize();
  if (w >= 1 && h >= 1 && w <= limit && h <= limit) return true;
  Log::error(std::string(what) + ": a render texture of " + std::to_string(w) + " x " + std::to_string(h) +
             " is outside 1.." + std::to_string(limit) + " pixels a side");
  return false;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, render::TextureFormat format)
    : width_(width), height_(height), depth_(depth > 0 ? depth : 0), format_(format) {
  setWrapMode(render::WrapMode::Clamp);
}

// The device handles and failed_ are left out, so the copy makes its own device objects on first
// use and never shares the source's.
RenderTexture::RenderTexture(const RenderTexture& other)
    : Texture(other), width_(other.width_), height_(other.height_), depth_(other.depth_), format_(other.format_) {}

RenderTexture::~RenderTexture() { Release(); }

void RenderTexture::setWidth(int w) {
  if (w == width_) return;
  Release();
  width_ = w;
  failed_ = false;
}

void RenderTexture::setHeight(int h) {
  if (h == height_) return;
  Release();
  height_ = h;
  failed_ = false;
}

bool RenderTexture::Create() { return gpuTarget() != 0; }

void RenderTexture::Release() {
  auto& rs = render::RenderSystem::instance();
  // The target goes before the color texture it was made over.
  rs.releaseTarget(target_.take());
  rs.releaseTexture(color_.take());
}

bool RenderTexture::IsCreated() const { return target_.has(); }

render::Handle RenderTexture::gpuTexture() {
  // Making the target also makes the color texture, so sampling a texture nobody has drawn into
  // yet still creates it.
  gpuTarget();
  return color_.get();
}

render::Handle RenderTexture::gpuTarget() {
  if (target_.has()) return target_.get();
  if (failed_) return 0;
  if (!sizeOk(width_, height_, ("RenderTexture \"" + name() + "\"").c_str())) {
    failed_ = true;
    return 0;
  }
  auto& rs = render::RenderSystem::instance();
  Release();
  render::TextureDesc d{width_, height_, format_, false, filterMode(), wrapMode()};
  color_.set(rs.device().createTexture(d, nullptr));
  target_.set(rs.device().createTarget(color_.get(), width_, height_, depth_ > 0));
  if (!target_.has()) {
    Log::error("RenderTexture \"" + name() + "\": the device cannot draw into it");
    failed_ = true;
    Release();
  }
  return target_.get();
}

RenderTexture* RenderTexture::active() { return activeRef().get(); }
void RenderTexture::setActive(RenderTexture* rt) { activeRef() = rt; }

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, render::TextureFormat format) {
  if (!sizeOk(width, height, "RenderTexture.GetTemporary")) return nullptr;
  // A request for 16, 24 or 32 bits becomes 24 and one for 0 or less becomes 0, so pooled textures
  // match on having a depth buffer, not on its exact bits.
  int wantDepth = depth > 0 ? 24 : 0;
  for (auto& p : pool())
    if (!p.taken && p.rt->width() == width && p.rt->height() == height && p.rt->depth() == wantDepth &&
        p.rt->format() == format) {
      p.taken = true;
      p.idleFrames = 0;
      return p.rt.get();
    }
  auto rt = std::make_unique<RenderTexture>(width, height, wantDepth, format);
  rt->setName("TempBuffer " + std::to_string(pool().size()));
  pool().push_back({std::move(rt), true, 0});
  return pool().back().rt.get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* rt) {
  if (!rt) return;
  for (auto& p : pool())
    if (p.rt.get() == rt) {
      p.taken = false;
      p.idleFrames = 0;
      return;
    }
}

void RenderTexture::trimTemporaries(int frames) {
  auto& p = pool();
  for (auto& x : p)
    if (!x.taken) ++x.idleFrames;
  // With frames = 2, a released texture counts 1, 2, 3 over three calls and goes on the third.
  std::erase_if(p, [&](const Pooled& x) { return !x.taken && x.idleFrames > frames; });
}

int RenderTexture::temporaryCount() { return static_cast<int>(pool().size()); }

}  // namespace engine
