#pragma once
// A baked vertex-animation texture: the skinned pose of every vertex at every frame of a
// model's clips laid end to end on one time axis. The device copy is an RGBA32F texture
// `vertexCount` texels wide and 2 x `frameCount` rows high: row f holds frame f's positions
// (xyz, 1), row frameCount + f its normals (xyz, 0), both in mesh space. The unit shader
// reads it by gl_VertexID.
//
// Stored form, little-endian: "VMVA", uint32 version 1, uint32 vertexCount, uint32
// frameCount, float32 frameRate, then frameCount x vertexCount x 4 position floats and as
// many normal floats; nothing after them.
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"
#include "engine/render/Texture.h"

namespace engine {

class VertexAnimTexture : public Texture {
 public:
  static constexpr int kMaxVertices = 8192;  // texels a row
  static constexpr int kMaxFrames = 4096;    // two rows each

  VertexAnimTexture(std::string name, int vertexCount, int frameCount, float frameRate, std::vector<float> texels);
  VertexAnimTexture(const VertexAnimTexture& other);
  ~VertexAnimTexture() override;

  // Throws BundleError naming `file` for anything malformed.
  static VertexAnimTexture decode(std::string name, const Bytes& bytes, const std::string& file);
  Bytes encode() const;

  int vertexCount() const { return vertexCount_; }
  int frameCount() const { return frameCount_; }
  float frameRate() const { return frameRate_; }
  // Seconds the frames span: (frameCount - 1) / frameRate.
  float length() const;
  // The baked position or normal of a vertex at a frame.
  void position(int frame, int vertex, float out[3]) const;
  void normal(int frame, int vertex, float out[3]) const;
  const std::vector<float>& texels() const { return texels_; }

  int width() const override { return vertexCount_; }
  int height() const override { return frameCount_ * 2; }
  render::Handle gpuTexture() override;

 private:
  void invalidate() override { dirty_ = true; }

  int vertexCount_;
  int frameCount_;
  float frameRate_;
  std::vector<float> texels_;  // rows from the bottom: positions, then normals
  bool dirty_ = true;
  render::GpuName gpu_;
};

}  // namespace engine
