#pragma once
// The stored form of a navigation mesh (the bytes of a NavMeshData asset): the polygon mesh and
// its height detail as Recast builds them, with the area names and agent settings they were
// built for. The run-time tile is made from it at load, so a blob from another build of the
// navigation library still loads. Every index is checked on reading: a malformed blob is refused
// with a message, never handed to the navigation library.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"

namespace engine::nav {

// Areas are 0-31, as area masks have 32 bits. 0-2 are always there.
inline constexpr int kAreaCount = 32;
inline constexpr int kWalkableArea = 0;
inline constexpr int kNotWalkableArea = 1;
inline constexpr int kJumpArea = 2;
// Vertices per polygon (the navigation library's limit).
inline constexpr int kMaxVertsPerPoly = 6;
inline constexpr std::uint16_t kNoIndex = 0xffff;
// Coordinates stay within this of the origin and cells are at least kMinCell, so that the
// navigation library's quantised bounds never overflow.
inline constexpr float kMaxCoordinate = 1.0e6f;
inline constexpr float kMinCell = 0.01f;

struct NavAgentSettings {
  float radius = 0.5f;
  float height = 2.0f;
  float maxClimb = 0.4f;
  float maxSlope = 45.0f;  // degrees
};

struct NavMeshBlob {
  static constexpr char kMagic[8] = {'V', 'M', 'N', 'A', 'V', 'M', 'S', 'H'};
  static constexpr std::uint32_t kVersion = 1;

  // Names by area index; "" for an unnamed area. Index 0-2 are Walkable, Not Walkable, Jump.
  std::array<std::string, kAreaCount> areaNames;
  NavAgentSettings agent;
  float cellSize = 0.0f;
  float cellHeight = 0.0f;
  std::array<float, 3> bmin{};
  std::array<float, 3> bmax{};
  int vertsPerPoly = kMaxVertsPerPoly;

  // Vertices in cells from bmin (x, y, z per vertex).
  std::vector<std::uint16_t> verts;
  // Per polygon: vertsPerPoly vertex indices (kNoIndex past the last), then as many neighbour
  // entries: a polygon index, kNoIndex for none, or 0x8000 | side for a tile border.
  std::vector<std::uint16_t> polys;
  std::vector<std::uint8_t> areas;  // per polygon, an area index 0-31
  // Height detail per polygon: vertex base, vertex count, triangle base, triangle count.
  std::vector<std::uint32_t> detailMeshes;
  std::vector<float> detailVerts;        // world coordinates
  std::vector<std::uint8_t> detailTris;  // three local vertex indices and edge flags each

  NavMeshBlob();
  std::size_t vertCount() const { return verts.size() / 3; }
  std::size_t polyCount() const { return areas.size(); }

  Bytes write() const;
  // Throws BundleError starting with `file` for anything malformed.
  static NavMeshBlob read(const Bytes& bytes, const std::string& file);

  // The area of that name in this mesh (the three built-in names always), or -1.
  int areaFromName(const std::string& name) const;
};

// The built-in names of areas 0-2.
const char* builtinAreaName(int area);

}  // namespace engine::nav
