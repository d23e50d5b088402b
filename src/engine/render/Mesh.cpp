/*
 * Builds triangle geometry in memory and turns it into one device mesh on demand. The methods that
 * change triangles, normals or the sub-mesh list set dirty_, and so does MarkChanged. The next
 * gpuMesh call then joins the sub-meshes into a single index list, notes where each one starts,
 * and uploads the result. The ranges describe that last upload, so they have meaning only after
 * gpuMesh has run. The built-in shapes are made at their first request and shared by every caller.
 */
#include "engine/render/Mesh.h"

#include <cmath>
#include <map>
#include <memory>

#include "engine/Log.h"
#include "engine/math/Mathf.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {

// Adds a quad a-b-c-d (clockwise seen from the front) with its normal and uvs.
void quad(Mesh& m, std::vector<int>& tris, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
  // Indices count from the vertices already present, so several quads can share one mesh: for the
  // cube's second face base is 4 and the triangles are 4 5 6 and 4 6 7.
  int base = m.vertexCount();
  for (Vector3 v : {a, b, c, d}) {
    m.vertices.push_back(v);
    m.normals.push_back(n);
  }
  m.uv.insert(m.uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

std::unique_ptr<Mesh> makeQuad() {
  auto m = std::make_unique<Mesh>("Quad");
  std::vector<int> t;
  // Faces -Z (towards a camera looking along +Z).
  quad(*m, t, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
  m->setTriangles(t);
  return m;
}

std::unique_ptr<Mesh> makePlane() {
  // 10 x 10 units in XZ, facing up, in 10 x 10 cells.
  auto m = std::make_unique<Mesh>("Plane");
  std::vector<int> t;
  const int n = 10;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      m->vertices.push_back({x - 5.0f, 0, z - 5.0f});
      m->normals.push_back({0, 1, 0});
      m->uv.push_back({x / float(n), z / float(n)});
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // A row holds n + 1 = 11 vertices, so the one in the next row is i + 11. Cell x = 2, z = 1
      // starts at 13 and gives 13 24 25 and 13 25 14.
      int i = z * (n + 1) + x;
      t.insert(t.end(), {i, i + n + 1, i + n + 2, i, i + n + 2, i + 1});
    }
  m->setTriangles(t);
  return m;
}

std::unique_ptr<Mesh> makeCube() {
  auto m = std::make_unique<Mesh>("Cube");
  std::vector<int> t;
  const float h = 0.5f;
  quad(*m, t, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});  // front
  quad(*m, t, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});       // back
  quad(*m, t, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});  // left
  quad(*m, t, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});       // right
  quad(*m, t, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});       // top
  quad(*m, t, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});  // bottom
  m->setTriangles(t);
  return m;
}

// Makes 17 rows of 25 vertices at radius 0.5. The last column repeats the first one's positions
// with u = 1, so the texture runs to its edge instead of wrapping back inside the last segment.
std::unique_ptr<Mesh> makeSphere() {
  auto m = std::make_unique<Mesh>("Sphere");
  std::vector<int> t;
  const int rings = 16, segments = 24;
  for (int r = 0; r <= rings; ++r) {
    float phi = Mathf::PI * r / rings;  // 0 at the top
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * Mathf::PI * s / segments;
      Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      m->vertices.push_back(n * 0.5f);
      m->normals.push_back(n);
      m->uv.push_back({s / float(segments), 1.0f - r / float(rings)});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // b lies one row of 25 below a: ring 1, segment 2 gives a = 27 and b = 52, so the triangles
      // are 27 28 53 and 27 53 52.
      int a = r * (segments + 1) + s, b = a + segments + 1;
      t.insert(t.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  m->setTriangles(t);
  return m;
}

}  // namespace

// Leaves out gpu_ and ranges_, and dirty_ starts true, so the copy uploads its own device mesh and
// two objects never release the same handle.
Mesh::Mesh(const Mesh& other)
    : Object(other),
      vertices(other.vertices),
      normals(other.normals),
      uv(other.uv),
      colors(other.colors),
      uv2(other.uv2),
      boneWeights(other.boneWeights),
      bindposes(other.bindposes),
      bonePaths(other.bonePaths),
      subMeshes_(other.subMeshes_),
      bounds_(other.bounds_) {}

Mesh::~Mesh() { render::RenderSystem::instance().releaseMesh(gpu_.take()); }

// The static map owns the meshes, so an edit through the returned pointer shows everywhere the
// shape is used. Unknown names are not stored.
Mesh* Mesh::builtin(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Mesh>> meshes;
  if (auto it = meshes.find(name); it != meshes.end()) return it->second.get();
  std::unique_ptr<Mesh> m;
  if (name == "Cube")
    m = makeCube();
  else if (name == "Quad")
    m = makeQuad();
  else if (name == "Plane")
    m = makePlane();
  else if (name == "Sphere")
    m = makeSphere();
  if (!m) return nullptr;
  return (meshes[name] = std::move(m)).get();
}

std::vector<std::string> Mesh::builtinNames() { return {"Cube", "Plane", "Quad", "Sphere"}; }

// New sub-meshes start empty; shrinking drops the triangles of those cut off. Zero or a negative
// count gives one.
void Mesh::setSubMeshCount(int n) {
  subMeshes_.resize(static_cast<std::size_t>(std::max(n, 1)));
  dirty_ = true;
}

std::vector<int> Mesh::triangles() const {
  std::vector<int> out;
  for (const auto& s : subMeshes_) out.insert(out.end(), s.begin(), s.end());
  return out;
}

const std::vector<std::uint32_t>& Mesh::GetTriangles(int subMesh) const {
  static const std::vector<std::uint32_t> none;
  return subMesh >= 0 && subMesh < subMeshCount() ? subMeshes_[static_cast<std::size_t>(subMesh)] : none;
}

// Checks the whole list before storing anything, so a refused list leaves the old triangles in
// place. The vertices must be filled first, since indices are tested against their present count.
bool Mesh::SetTriangles(const std::vector<int>& tris, int subMesh) {
  if (subMesh < 0 || subMesh >= subMeshCount()) {
    Log::error("Mesh \"" + name() + "\": no sub-mesh " + std::to_string(subMesh));
    return false;
  }
  if (tris.size() % 3 != 0) {
    Log::error("Mesh \"" + name() + "\": the triangle list's length must be a multiple of 3");
    return false;
  }
  for (int i : tris)
    if (i < 0 || i >= vertexCount()) {
      Log::error("Mesh \"" + name() + "\": triangle index " + std::to_string(i) + " is outside the " +
                 std::to_string(vertexCount()) + " vertices");
      return false;
    }
  subMeshes_[static_cast<std::size_t>(subMesh)].assign(tris.begin(), tris.end());
  RecalculateBounds();
  dirty_ = true;
  return true;
}

// Covers all vertices, also those no triangle uses.
void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds_ = {};
    return;
  }
  Vector3 lo = vertices[0], hi = vertices[0];
  for (const Vector3& v : vertices) {
    lo = Vector3::Min(lo, v);
    hi = Vector3::Max(hi, v);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), Vector3{});
  for (const auto& s : subMeshes_)
    for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
      Vector3 a = vertices[s[i]], b = vertices[s[i + 1]], c = vertices[s[i + 2]];
      // The cross product is left at its full length, twice the triangle's area, so larger
      // triangles weigh more in a shared vertex's normal. For the built-in quad it gives (0, 0,
      // -1), the side from which the winding is clockwise.
      Vector3 n = Vector3::Cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) normals[s[i + k]] += n;
    }
  for (auto& n : normals) n = n.normalized();
  dirty_ = true;
}

void Mesh::Clear() {
  vertices.clear();
  normals.clear();
  uv.clear();
  colors.clear();
  uv2.clear();
  boneWeights.clear();
  bindposes.clear();
  bonePaths.clear();
  // One empty sub-mesh stays, which keeps the count at 1 or more and lets setTriangles work
  // straight after.
  subMeshes_.assign(1, {});
  bounds_ = {};
  dirty_ = true;
}

int Mesh::triangleCount() const {
  std::size_t n = 0;
  for (const auto& s : subMeshes_) n += s.size();
  return static_cast<int>(n / 3);
}

// An index outside the last upload gives an empty range, which draws nothing.
Mesh::Range Mesh::range(int subMesh) const {
  if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= ranges_.size()) return {0, 0};
  return ranges_[static_cast<std::size_t>(subMesh)];
}

render::Handle Mesh::gpuMesh() {
  if (gpu_.has() && !dirty_) return gpu_.get();
  auto& rs = render::RenderSystem::instance();
  rs.releaseMesh(gpu_.take());
  std::vector<std::uint32_t> indices;
  ranges_.clear();
  const std::size_t n = vertices.size();
  for (const auto& s : subMeshes_) {
    // The count is filled in below, after filtering: sub-meshes of 6 and 3 valid indices give {0,
    // 6} and {6, 3}.
    ranges_.push_back({static_cast<int>(indices.size()), 0});
    for (std::uint32_t i : s)
      if (i < n) indices.push_back(i);  // the streams may have shrunk since
    ranges_.back().count = static_cast<int>(indices.size()) - ranges_.back().first;
  }
  std::vector<float> colorData;
  for (const Color& c : colors) colorData.insert(colorData.end(), {c.r, c.g, c.b, c.a});
  std::vector<float> boneIndex, boneWeight;
  // Bone data is sent only when there is one entry per vertex. Indices become floats because the
  // device takes both streams as floats.
  if (boneWeights.size() == n && n) {
    boneIndex.reserve(n * 4);
    boneWeight.reserve(n * 4);
    for (const auto& bw : boneWeights)
      for (int k = 0; k < 4; ++k) {
        boneIndex.push_back(static_cast<float>(bw.boneIndex[k]));
        boneWeight.push_back(bw.weight[k]);
      }
  }
  render::VertexData d;
  d.boneIndices = boneIndex.empty() ? nullptr : boneIndex.data();
  d.boneWeights = boneWeight.empty() ? nullptr : boneWeight.data();
  d.positions = n ? &vertices[0].x : nullptr;
  // An optional stream whose length differs from the vertex count goes as null, so the device
  // never reads past its end.
  d.normals = normals.size() == n && n ? &normals[0].x : nullptr;
  d.uvs = uv.size() == n && n ? &uv[0].x : nullptr;
  d.colors = colors.size() == n && n ? colorData.data() : nullptr;
  d.uvs2 = uv2.size() == n && n ? &uv2[0].x : nullptr;
  d.vertexCount = static_cast<int>(n);
  d.indices = indices.data();
  d.indexCount = static_cast<int>(indices.size());
  gpu_.set(rs.device().createMesh(d));
  dirty_ = false;
  return gpu_.get();
}

}  // namespace engine
