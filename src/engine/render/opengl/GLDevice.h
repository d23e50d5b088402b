#pragma once
// The OpenGL 3.3 core backend. 3.3 core rather than ES 3.0: Mesa's desktop drivers and every
// desktop GPU give it through EGL and SDL alike, and its shaders compile unchanged on both;
// the one ES-only target (phones) is not a target of this build.
// The context must be current on the calling (main) thread; whoever made it (the EGL
// surfaceless context here, a window backend later) hands in the surface frames land on.
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Device.h"

namespace engine::render {

// The frame buffer (colour and depth-stencil render buffers) that a surface draws into, made at
// the size asked and remade when it changes: the screen of off-screen runs, and what a window
// copies to its own back buffer when it presents. Used with the device's context current.
class FrameBufferSurface : public Surface {
 public:
  ~FrameBufferSurface() override;
  void bind(int width, int height) override;

 protected:
  // Deletes the buffers; a derived surface whose members hold the context calls it first.
  void release();
  unsigned frameBuffer() const { return fbo_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void resize(int width, int height);
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

class GLDevice final : public Device {
 public:
  // `surface` null: an off-screen frame buffer of the screen size stands in for the screen.
  // `makeCurrent(true)` makes the context current on the calling thread, false releases it
  // there (contexts whose thread never changes need none).
  explicit GLDevice(std::unique_ptr<Surface> surface = nullptr, std::shared_ptr<void> context = nullptr,
                    std::function<bool(bool)> makeCurrent = nullptr);
  ~GLDevice() override;

  bool drawsPixels() const override { return true; }
  void releaseCurrent() override {
    if (makeCurrent_) makeCurrent_(false);
  }
  bool makeCurrent() override { return !makeCurrent_ || makeCurrent_(true); }
  std::string description() const override;
  int maxTextureSize() const override { return maxTextureSize_; }
  Handle createMesh(const VertexData& data) override;
  void destroyMesh(Handle mesh) override;
  Handle createTexture(const TextureDesc& desc, const std::uint8_t* pixels) override;
  void destroyTexture(Handle texture) override;
  void setTextureMipLimit(int levels) override;
  Handle createTarget(Handle color, int width, int height, bool depth) override;
  void destroyTarget(Handle target) override;
  void bindTarget(Handle target, int width, int height) override;
  void setViewport(int x, int y, int width, int height) override;
  void clear(bool color, const float rgba[4], bool depth) override;
  Handle createProgram(const std::string& vertex, const std::string& fragment, std::string& error,
                       std::vector<UniformInfo>& uniforms) override;
  void destroyProgram(Handle program) override;
  void useProgram(Handle program) override;
  void setState(const PipelineState& state) override;
  void setFloats(int location, UniformType type, const float* values, int count) override;
  void setTexture(int location, int unit, Handle texture) override;
  void drawMesh(Handle mesh, int firstIndex, int indexCount) override;
  void drawFullscreen() override;
  Pixels readPixels(int x, int y, int width, int height) override;
  void copyToTexture(Handle texture, int dx, int dy, int x, int y, int width, int height) override;
  void present() override;

 private:
  struct Mesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
  };
  struct Target {
    unsigned fbo = 0, depth = 0;
  };
  // Slots of destroyed names are reused, so a mesh remade every frame does not grow the tables.
  template <class T>
  static Handle put(std::vector<T>& table, std::vector<Handle>& freed, T value);

  std::unique_ptr<Surface> surface_;
  std::shared_ptr<void> context_;  // keeps the context that the GL names live in
  std::function<bool(bool)> makeCurrent_;
  std::vector<Mesh> meshes_{1};
  std::vector<unsigned> textures_{1};
  std::vector<Target> targets_{1};
  std::vector<unsigned> programs_{1};
  std::vector<Handle> freeMeshes_, freeTextures_, freeTargets_, freePrograms_;
  Handle fullscreen_ = 0;
  unsigned currentProgram_ = 0;
  PipelineState state_;
  bool stateKnown_ = false;
  int maxTextureSize_ = 0;
  // Mipmapped textures and their smallest level, for the quality level's mip limit.
  std::unordered_map<Handle, int> mipmapped_;
  int mipLimit_ = 0;
};

}  // namespace engine::render
