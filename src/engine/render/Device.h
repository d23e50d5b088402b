#pragma once
// The graphics device: the one interface between the neutral renderer and a backend.
// The OpenGL backend (opengl/) is the real one; the null backend (null/) draws nothing and
// is what runs when there is no GL device at all. Handles are small integers, 0 is none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::render {

using Handle = std::uint32_t;

// RGBA32F holds four floats a texel (baked vertex animation): read exactly, never filtered.
enum class TextureFormat { RGBA8, RGB8, RGBA32F };
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class WrapMode { Repeat = 0, Clamp = 1, Mirror = 2 };

struct TextureDesc {
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::RGBA8;
  bool mipmaps = false;
  FilterMode filter = FilterMode::Bilinear;
  WrapMode wrap = WrapMode::Repeat;
};

// Vertex streams of one mesh: positions are required, the others may be empty.
struct VertexData {
  const float* positions = nullptr;  // 3 per vertex
  const float* normals = nullptr;    // 3 per vertex
  const float* uvs = nullptr;        // 2 per vertex
  const float* colors = nullptr;     // 4 per vertex
  const float* uvs2 = nullptr;       // 2 per vertex: the light-map set
  const float* boneIndices = nullptr;  // 4 per vertex (skinned meshes)
  const float* boneWeights = nullptr;  // 4 per vertex
  int vertexCount = 0;
  const std::uint32_t* indices = nullptr;
  int indexCount = 0;
};

enum class ZTest { Less, LEqual, Always };
enum class CullFace { Off, Back, Front };
enum class BlendMode { Off, Alpha, Additive };

struct PipelineState {
  bool zwrite = true;
  ZTest ztest = ZTest::LEqual;
  CullFace cull = CullFace::Back;
  BlendMode blend = BlendMode::Off;
  bool operator==(const PipelineState&) const = default;
};

enum class UniformType { Float, Vec2, Vec3, Vec4, Mat4, Sampler2D, Other };

struct UniformInfo {
  std::string name;  // without "[0]" for arrays
  UniformType type = UniformType::Other;
  int location = -1;
  int count = 1;
};

// What a render target reads back: RGBA8, rows from the bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Where the frame lands when no render texture is bound: an off-screen frame buffer of the
// screen size for headless runs; a window's own frame buffer when a window backend sets one.
class Surface {
 public:
  virtual ~Surface() = default;
  // Called with the device's context current.
  virtual void bind(int width, int height) = 0;
  virtual void present() {}
};

class Device {
 public:
  virtual ~Device() = default;

  // False for the null backend: nothing is drawn and read-backs are black.
  virtual bool drawsPixels() const = 0;
  // A device started on another thread is let go there and taken on by the thread that draws.
  virtual void releaseCurrent() {}
  virtual bool makeCurrent() { return true; }
  virtual std::string description() const = 0;
  virtual int maxTextureSize() const = 0;

  virtual Handle createMesh(const VertexData& data) = 0;
  virtual void destroyMesh(Handle mesh) = 0;

  // Pixels are RGBA8 rows from the bottom whatever the stored format (RGBA32F: four floats a
  // texel instead); null leaves them undefined.
  virtual Handle createTexture(const TextureDesc& desc, const std::uint8_t* pixels) = 0;
  virtual void destroyTexture(Handle texture) = 0;
  // Mip levels skipped when mipmapped textures are sampled (the quality level's texture limit);
  // applies to textures made before and after. Cheap when the limit is unchanged.
  virtual void setTextureMipLimit(int /*levels*/) {}

  // A frame buffer drawing into `color` (a texture of w x h), with a depth buffer if asked.
  virtual Handle createTarget(Handle color, int width, int height, bool depth) = 0;
  virtual void destroyTarget(Handle target) = 0;
  // 0 binds the screen surface at the screen size.
  virtual void bindTarget(Handle target, int width, int height) = 0;
  virtual void setViewport(int x, int y, int width, int height) = 0;
  virtual void clear(bool color, const float rgba[4], bool depth) = 0;

  // A linked program and its active uniforms; 0 and the compiler's words in `error` on failure.
  virtual Handle createProgram(const std::string& vertex, const std::string& fragment, std::string& error,
                               std::vector<UniformInfo>& uniforms) = 0;
  virtual void destroyProgram(Handle program) = 0;
  virtual void useProgram(Handle program) = 0;
  virtual void setState(const PipelineState& state) = 0;
  virtual void setFloats(int location, UniformType type, const float* values, int count) = 0;
  virtual void setTexture(int location, int unit, Handle texture) = 0;

  virtual void drawMesh(Handle mesh, int firstIndex, int indexCount) = 0;
  // Draws one full-target triangle pair in clip space with uv 0..1 (for Blit).
  virtual void drawFullscreen() = 0;

  // Reads a rectangle of the bound target (bottom-left origin).
  virtual Pixels readPixels(int x, int y, int width, int height) = 0;
  // Copies a rectangle of the bound target into a texture at (dx, dy).
  virtual void copyToTexture(Handle texture, int dx, int dy, int x, int y, int width, int height) = 0;

  // End of frame: a window surface shows it.
  virtual void present() = 0;
};

// The backends. createOpenGL gives null (and says why in `why`) when no context can be made.
std::unique_ptr<Device> createNullDevice();
std::unique_ptr<Device> createOffscreenOpenGL(std::string& why);

}  // namespace engine::render
