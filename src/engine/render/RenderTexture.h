#pragma once
// A texture cameras and Blit draw into, with an optional depth buffer. The device copy is
// made at Create (or first use). A size of 0 or beyond the device's limit is an error: the
// texture stays uncreated and whoever draws into it draws nothing.
#include "engine/render/Texture.h"

namespace engine {

class RenderTexture : public Texture {
 public:
  // depth: bits of the depth buffer (0: none; 16, 24 or 32: one).
  RenderTexture(int width, int height, int depth = 24, render::TextureFormat format = render::TextureFormat::RGBA8);
  RenderTexture(const RenderTexture& other);
  ~RenderTexture() override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  int depth() const { return depth_; }
  render::TextureFormat format() const { return format_; }
  // Changing the size of a created texture releases it first.
  void setWidth(int w);
  void setHeight(int h);

  // False (with an error line) when the size is outside 1..the device limit.
  bool Create();
  void Release();
  bool IsCreated() const;
  render::Handle gpuTexture() override;
  // The device target; 0 when it cannot be made.
  render::Handle gpuTarget();

  // Where ReadPixels reads and what Blit-less drawing targets; null is the screen.
  static RenderTexture* active();
  static void setActive(RenderTexture* rt);

  // A pooled texture of that size: reused when a released one matches, else new. Null (with
  // an error line) for a bad size. Release it back with ReleaseTemporary.
  static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                     render::TextureFormat format = render::TextureFormat::RGBA8);
  static void ReleaseTemporary(RenderTexture* rt);
  // Pooled textures not taken for `frames` frames are destroyed (called once per frame).
  static void trimTemporaries(int frames);
  static int temporaryCount();

 private:
  void invalidate() override { Release(); }

  int width_;
  int height_;
  int depth_;
  render::TextureFormat format_;
  render::GpuName color_;
  render::GpuName target_;
  bool failed_ = false;  // reported once per size
};

}  // namespace engine
