// The device of runs without any GL device: every call succeeds and draws nothing, so the
// engine runs the same code with rendering off.
#include "engine/render/Device.h"

namespace engine::render {
namespace {

// Hands out handles from one counter shared by meshes, textures, targets and programs, starting at
// 1, so callers that test for 0 see success. It keeps no record of what it made, which is why the
// destroy calls have nothing to do. Callers can ask drawsPixels whether a picture is to be
// expected.
class NullDevice final : public Device {
 public:
  bool drawsPixels() const override { return false; }
  std::string description() const override { return "null (rendering off)"; }
  int maxTextureSize() const override { return 16384; }
  Handle createMesh(const VertexData&) override { return ++next_; }
  void destroyMesh(Handle) override {}
  Handle createTexture(const TextureDesc&, const std::uint8_t*) override { return ++next_; }
  void destroyTexture(Handle) override {}
  Handle createTarget(Handle, int, int, bool) override { return ++next_; }
  void destroyTarget(Handle) override {}
  void bindTarget(Handle, int, int) override {}
  void setViewport(int, int, int, int) override {}
  void clear(bool, const float*, bool) override {}
  // The error text and the uniform list stay as the caller passed them.
  Handle createProgram(const std::string&, const std::string&, std::string&, std::vector<UniformInfo>&) override {
    return ++next_;
  }
  void destroyProgram(Handle) override {}
  void useProgram(Handle) override {}
  void setState(const PipelineState&) override {}
  void setFloats(int, UniformType, const float*, int) override {}
  void setTexture(int, int, Handle) override {}
  void drawMesh(Handle, int, int) override {}
  void drawFullscreen() override {}
  // Gives zeroed pixels of the asked size, so code that indexes them stays in range: 4 by 2 gives
  // 4 * 2 * 4 = 32 bytes. A negative size counts as 0.
  Pixels readPixels(int, int, int width, int height) override {
    Pixels p;
    p.width = width > 0 ? width : 0;
    p.height = height > 0 ? height : 0;
    p.rgba.assign(static_cast<std::size_t>(p.width) * p.height * 4, 0);
    return p;
  }
  void copyToTexture(Handle, int, int, int, int, int, int) override {}
  void present() override {}

 private:
  Handle next_ = 0;
};

}  // namespace

std::unique_ptr<Device> createNullDevice() { return std::make_unique<NullDevice>(); }

}  // namespace engine::render
