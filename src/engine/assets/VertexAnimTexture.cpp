/*
 * Converts baked vertex animations between their stored bytes, a float array and a device texture.
 * decode checks the header, the counts and every float before it builds an object, and encode
 * writes the same layout back. The array holds all position rows and then all normal rows, four
 * floats a texel, so normal is position read frameCount_ rows further on. gpuTexture uploads the
 * array as it stands, without a flip, and keeps the handle until invalidate sets dirty_.
 */
#include "engine/assets/VertexAnimTexture.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/render/RenderSystem.h"

namespace engine {
namespace {

constexpr char kMagic[4] = {'V', 'M', 'V', 'A'};
constexpr std::size_t kHeader = 20;

// Built byte by byte, so the result does not depend on the host's byte order. The caller makes
// sure that four bytes are there.
std::uint32_t u32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

float f32(const Bytes& b, std::size_t at) {
  const std::uint32_t bits = u32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putFloat(Bytes& b, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put32(b, bits);
}

}  // namespace

VertexAnimTexture::VertexAnimTexture(std::string name, int vertexCount, int frameCount, float frameRate,
                                     std::vector<float> texels)
    : Texture(std::move(name)),
      vertexCount_(vertexCount),
      frameCount_(frameCount),
      frameRate_(frameRate),
      texels_(std::move(texels)) {
  // Neighbouring texels belong to different vertices or frames, so filtering between them would
  // mix unrelated values.
  setFilterMode(render::FilterMode::Point);
  setWrapMode(render::WrapMode::Clamp);
}

VertexAnimTexture::VertexAnimTexture(const VertexAnimTexture& o)
    : Texture(o), vertexCount_(o.vertexCount_), frameCount_(o.frameCount_), frameRate_(o.frameRate_), texels_(o.texels_) {}

VertexAnimTexture::~VertexAnimTexture() { render::RenderSystem::instance().releaseTexture(gpu_.take()); }

VertexAnimTexture VertexAnimTexture::decode(std::string name, const Bytes& b, const std::string& file) {
  const std::string where = file + ": vertex animation \"" + name + "\"";
  // The size test comes first, as the compare and the header reads below need those 20 bytes.
  if (b.size() < kHeader || std::memcmp(b.data(), kMagic, 4) != 0)
    throw BundleError(where + " is not a baked vertex animation (no \"VMVA\" header)");
  if (u32(b, 4) != 1) throw BundleError(where + ": version " + std::to_string(u32(b, 4)) + " (1 only)");
  const std::uint32_t vertices = u32(b, 8), frames = u32(b, 12);
  const float rate = f32(b, 16);
  if (vertices < 1 || vertices > kMaxVertices)
    throw BundleError(where + ": " + std::to_string(vertices) + " vertices (1 to " + std::to_string(kMaxVertices) +
                      ")");
  if (frames < 1 || frames > kMaxFrames)
    throw BundleError(where + ": " + std::to_string(frames) + " frames (1 to " + std::to_string(kMaxFrames) + ")");
  // A finite rate above 0 also keeps the division in length() well defined.
  if (!std::isfinite(rate) || rate <= 0.0f || rate > 1000.0f)
    throw BundleError(where + ": frame rate must be above 0 and at most 1000");
  // Eight floats are one position and one normal texel. With 3 vertices and 2 frames that is 48
  // floats, so the file must be 20 + 192 = 212 bytes; the exact match keeps the reads in the loop
  // within the buffer.
  const std::size_t count = std::size_t{vertices} * frames * 8;  // at most 8192 * 4096 * 8
  if (b.size() != kHeader + count * 4)
    throw BundleError(where + ": " + std::to_string(b.size()) + " bytes where its counts need " +
                      std::to_string(kHeader + count * 4));
  std::vector<float> texels(count);
  for (std::size_t i = 0; i < count; ++i) {
    texels[i] = f32(b, kHeader + i * 4);
    if (!std::isfinite(texels[i])) throw BundleError(where + ": value " + std::to_string(i) + " is not finite");
  }
  return VertexAnimTexture(std::move(name), static_cast<int>(vertices), static_cast<int>(frames), rate,
                           std::move(texels));
}

Bytes VertexAnimTexture::encode() const {
  Bytes b(kMagic, kMagic + 4);
  b.reserve(kHeader + texels_.size() * 4);
  put32(b, 1);
  put32(b, static_cast<std::uint32_t>(vertexCount_));
  put32(b, static_cast<std::uint32_t>(frameCount_));
  putFloat(b, frameRate_);
  for (float f : texels_) putFloat(b, f);
  return b;
}

// The time between first and last frame: 31 frames at 30 a second give 1 second, and a single
// frame gives 0.
float VertexAnimTexture::length() const { return static_cast<float>(frameCount_ - 1) / frameRate_; }

void VertexAnimTexture::position(int frame, int vertex, float out[3]) const {
  // With 3 vertices, frame 1 and vertex 2 start at float (1 * 3 + 2) * 4 = 20. Indices are not
  // checked, so the caller keeps them in range.
  const float* t = &texels_[(static_cast<std::size_t>(frame) * vertexCount_ + vertex) * 4];
  out[0] = t[0], out[1] = t[1], out[2] = t[2];
}

void VertexAnimTexture::normal(int frame, int vertex, float out[3]) const {
  position(frame + frameCount_, vertex, out);
}

render::Handle VertexAnimTexture::gpuTexture() {
  if (gpu_.has() && !dirty_) return gpu_.get();
  auto& rs = render::RenderSystem::instance();
  rs.releaseTexture(gpu_.take());
  // The upload takes its size from the counts, so an array of another length gives handle 0
  // instead of a read past its end. The old texture is already released by then.
  if (texels_.size() != static_cast<std::size_t>(vertexCount_) * frameCount_ * 8) return 0;
  render::TextureDesc d{vertexCount_, frameCount_ * 2, render::TextureFormat::RGBA32F, false,
                        render::FilterMode::Point, render::WrapMode::Clamp};
  gpu_.set(rs.device().createTexture(d, reinterpret_cast<const std::uint8_t*>(texels_.data())));
  dirty_ = false;
  return gpu_.get();
}

}  // namespace engine
