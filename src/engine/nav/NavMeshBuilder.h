#pragma once
// Builds navigation meshes with Recast from world-space triangles: raw triangles, and the box,
// plane and mesh shapes that scene and template descriptions mark with a "NavMeshSource"
// component. The packer runs it for ".navmesh.json" build descriptions; the result is the
// stored form that NavMesh loads. Needs no engine, so it runs anywhere.
#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/ObjectDescription.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/nav/NavMeshBlob.h"

namespace engine::nav {

struct NavBuildSettings {
  NavAgentSettings agent;
  float cellSize = 0.2f;    // horizontal voxel size, world units
  float cellHeight = 0.1f;  // vertical voxel size
  // The voxel grid's largest side; a larger area needs a larger cellSize.
  static constexpr int kMaxCells = 2048;
};

// Triangles in world space, each with an area index 0-31.
struct NavGeometry {
  std::vector<float> verts;  // x, y, z per vertex
  std::vector<int> tris;     // three vertex indices per triangle
  std::vector<std::uint8_t> areas;

  std::size_t triangleCount() const { return areas.size(); }
  // Triangles of points in the space that toWorld maps from; indices name points.
  void addTriangles(const Matrix4x4& toWorld, const std::vector<Vector3>& points, const std::vector<int>& indices,
                    int area);
  // The six faces of a box of `size` around `center`, faces outwards.
  void addBox(const Matrix4x4& toWorld, Vector3 center, Vector3 size, int area);
  // A rectangle of size.x by size.z in the XZ plane through `center`, facing +Y.
  void addPlane(const Matrix4x4& toWorld, Vector3 center, Vector3 size, int area);
};

// What a "NavMeshSource" component describes.
struct NavSourceShape {
  enum class Kind { Box, Plane, Mesh };
  Kind kind = Kind::Box;
  Vector3 center;
  Vector3 size = Vector3::one();
  int area = kWalkableArea;
  std::vector<Vector3> vertices;  // mesh only
  std::vector<int> triangles;     // mesh only
};

class NavMeshBuilder {
 public:
  using AreaLookup = std::function<int(const std::string& name)>;  // -1 for an unknown name
  using SourceReader = std::function<Bytes(const std::string& path)>;

  // The fields of a "NavMeshSource" component: "shape" ("box", "plane" or "mesh"), "center",
  // "size", "area" (0-31 or a name), and for meshes "vertices" and "triangles". Throws
  // BundleError starting with `at`.
  static NavSourceShape parseSource(const nlohmann::json& fields, const AreaLookup& areas, const std::string& at);

  // The shapes of every active object of the description that carries a "NavMeshSource".
  static void addDescription(NavGeometry& geometry, const ObjectDescription& desc, const AreaLookup& areas);

  // Throws BundleError starting with `label` when nothing walkable results or a step fails.
  static NavMeshBlob build(const NavGeometry& geometry, const NavBuildSettings& settings,
                           const std::array<std::string, kAreaCount>& areaNames, const std::string& label);

  // A build description (JSON, see docs/formats.md) to the bytes of a NavMeshData asset.
  // Description files it names are read through `read`, relative to the content folder.
  static Bytes buildFromDescription(std::string_view json, const std::string& file, const SourceReader& read);
};

}  // namespace engine::nav
