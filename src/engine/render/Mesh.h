#pragma once
// Geometry: vertex streams (positions, normals, UVs, colours), triangles per sub-mesh and
// bounds. Triangles wind clockwise seen from their front. The device copy is made at the
// first draw after a change.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Texture.h"

namespace engine {

class Mesh : public Object {
 public:
  explicit Mesh(std::string name = {}) : Object(std::move(name)) {}
  Mesh(const Mesh& other);
  ~Mesh() override;

  // The shared built-in meshes: "Cube", "Quad", "Plane", "Sphere"; null for other names.
  static Mesh* builtin(const std::string& name);
  static std::vector<std::string> builtinNames();

  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;  // empty, or one per vertex
  std::vector<Vector2> uv;       // empty, or one per vertex
  std::vector<Color> colors;     // empty, or one per vertex
  std::vector<Vector2> uv2;      // empty, or one per vertex: light-map coordinates

  // Skinning data from models: up to four bones per vertex, one bind pose per bone (mesh
  // space to the bone's space when bound) and each bone's path below the model's top node.
  struct BoneWeight {
    int boneIndex[4] = {0, 0, 0, 0};
    float weight[4] = {0, 0, 0, 0};
  };
  std::vector<BoneWeight> boneWeights;  // empty, or one per vertex
  std::vector<Matrix4x4> bindposes;
  std::vector<std::string> bonePaths;  // one per bind pose

  int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  // Grows or shrinks the list of sub-meshes (at least 1).
  void setSubMeshCount(int n);
  // Every triangle of every sub-mesh, in order.
  std::vector<int> triangles() const;
  void setTriangles(const std::vector<int>& triangles) { SetTriangles(triangles, 0); }
  const std::vector<std::uint32_t>& GetTriangles(int subMesh) const;
  // Indices outside the vertices are refused with an error line; false then.
  bool SetTriangles(const std::vector<int>& triangles, int subMesh);

  const Bounds& bounds() const { return bounds_; }
  void RecalculateBounds();
  void RecalculateNormals();
  void Clear();
  // Marks the streams changed (after editing the public vectors directly).
  void MarkChanged() { dirty_ = true; }

  int vertexCount() const { return static_cast<int>(vertices.size()); }
  int triangleCount() const;

  // Device mesh and each sub-mesh's index range in it.
  struct Range {
    int first;
    int count;
  };
  render::Handle gpuMesh();
  Range range(int subMesh) const;

 private:
  std::vector<std::vector<std::uint32_t>> subMeshes_{1};
  Bounds bounds_;
  bool dirty_ = true;
  std::vector<Range> ranges_;
  render::GpuName gpu_;
};

}  // namespace engine
