/*
 * Keeps a process-wide registry of placed Detour navigation meshes and answers nearest-point and
 * path queries on them. Adding a mesh builds a tile from the stored form, hands it to a mesh and
 * query object, and files both under a new id with their placement matrices. Queries carry world
 * points into each mesh's own space, run Detour there and carry the results back. Path queries
 * also rewrite polygon flags, so even a query changes shared state, and there is no locking.
 */
#include "engine/nav/NavMesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/assets/TextAsset.h"
#include "engine/math/Matrix4x4.h"

namespace engine::nav {
namespace {

// Detail heights may stray a little past the built bounds.
constexpr float kBoundsMargin = 1.0f;

// Detour objects come from its own allocator, so they must go back through its free functions and
// not through delete.
struct MeshFree {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryFree {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// The query holds a raw pointer to the mesh, so it is declared after it and destroyed first.
// Moving an Instance is fine, because both objects stay at their heap addresses.
struct Instance {
  std::unique_ptr<dtNavMesh, MeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryFree> query;
  std::array<std::string, kAreaCount> areaNames;
  std::array<float, 3> bmin{}, bmax{};  // in the mesh's own space
  Matrix4x4 toWorld;
  Matrix4x4 toLocal;
  Quaternion rotation;
  unsigned pathMask = ~0u;  // the area mask the polygon flags were last set for
};

// Ids start at 1 because 0 means none, and they are not reused after removal. The map visits
// meshes in the order they were added, and its entries stay put while others come and go.
struct Registry {
  std::map<int, Instance> meshes;
  int nextId = 1;
};

// Built on first use, so it does not depend on the initialisation order of other statics.
Registry& registry() {
  static Registry r;
  return r;
}

// Collects every polygon the query box touches.
class Collect : public dtPolyQuery {
 public:
  // Detour may deliver one query in several batches, so results are appended; use a fresh Collect
  // for each query.
  void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) found.push_back({refs[i], polys[i]->getArea()});
    (void)tile;
  }
  struct Found {
    dtPolyRef ref;
    unsigned char area;
  };
  std::vector<Found> found;
};

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Path queries pass polygons with flag 1: those whose area is in the mask, never Not Walkable.
// Samples pass any flag, so they keep their own mask test.
void setPathFlags(Instance& inst, unsigned mask) {
  // Changing the flags visits every polygon, so a repeated mask skips the walk.
  if (inst.pathMask == mask) return;
  inst.pathMask = mask;
  const dtNavMesh& mesh = *inst.mesh;
  for (int t = 0; t < mesh.getMaxTiles(); ++t) {
    const dtMeshTile* tile = mesh.getTile(t);
    // getTile returns slots, and an empty slot has no header.
    if (!tile || !tile->header) continue;
    const dtPolyRef base = mesh.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const unsigned area = tile->polys[i].getArea();
      // The range test must come before the shift, which is undefined once the count reaches the
      // width of the mask.
      const bool pass = area != kNotWalkableArea && area < kAreaCount && (mask & (1u << area));
      // A polygon reference is the tile's base combined with the polygon index. Blocked polygons
      // get 2 and not 0, because the default filter in SamplePosition skips polygons that have no
      // flag at all.
      inst.mesh->setPolyFlags(base | static_cast<dtPolyRef>(i), pass ? 1 : 2);
    }
  }
}

}  // namespace

// A handle goes stale when its mesh is removed by any route, so this looks the id up each time.
bool NavMeshDataInstance::valid() const { return id != 0 && registry().meshes.count(id) != 0; }
void NavMeshDataInstance::Remove() const { NavMesh::RemoveNavMeshData(*this); }

NavMeshDataInstance NavMesh::AddNavMeshData(const NavMeshData* data, Vector3 position, Quaternion rotation) {
  if (!data || !data->isAlive()) {
    Log::error("NavMesh.AddNavMeshData: no navigation mesh data");
    return {};
  }
  try {
    return AddNavMeshData(NavMeshBlob::read(data->bytes(), "\"" + data->name() + "\""), data->name(), position,
                          rotation);
  } catch (const BundleError& e) {
    Log::error(std::string("NavMesh.AddNavMeshData: ") + e.what());
    return {};
  }
}

NavMeshDataInstance NavMesh::AddNavMeshData(const NavMeshBlob& b, const std::string& label, Vector3 position,
                                            Quaternion rotation) {
  const int np = static_cast<int>(b.polyCount());
  std::vector<unsigned short> flags(static_cast<std::size_t>(np), 1);
  // Zeroed first, so optional inputs not set below, such as off-mesh connections, count as absent.
  dtNavMeshCreateParams p{};
  p.verts = b.verts.data();
  p.vertCount = static_cast<int>(b.vertCount());
  p.polys = b.polys.data();
  p.polyAreas = b.areas.data();
  p.polyFlags = flags.data();
  p.polyCount = np;
  p.nvp = b.vertsPerPoly;
  p.detailMeshes = b.detailMeshes.data();
  p.detailVerts = b.detailVerts.data();
  // Detail vertices are three floats each, so 12 floats make 4 vertices; detail triangles are four
  // bytes each, three indices and edge flags.
  p.detailVertsCount = static_cast<int>(b.detailVerts.size() / 3);
  p.detailTris = b.detailTris.data();
  p.detailTriCount = static_cast<int>(b.detailTris.size() / 4);
  p.walkableHeight = b.agent.height;
  p.walkableRadius = b.agent.radius;
  p.walkableClimb = b.agent.maxClimb;
  for (int i = 0; i < 3; ++i) {
    p.bmin[i] = b.bmin[i];
    p.bmax[i] = b.bmax[i];
  }
  p.cs = b.cellSize;
  p.ch = b.cellHeight;
  p.buildBvTree = true;
  unsigned char* tile = nullptr;
  int tileSize = 0;
  // Copies the arrays into a newly allocated tile, so neither the blob nor flags has to outlive
  // this call.
  if (!dtCreateNavMeshData(&p, &tile, &tileSize)) {
    Log::error("NavMesh.AddNavMeshData: \"" + label + "\": the navigation mesh could not be made");
    return {};
  }
  Instance inst;
  inst.mesh.reset(dtAllocNavMesh());
  // DT_TILE_FREE_DATA gives the tile to the mesh once init succeeds. Until then it belongs to this
  // function, hence the dtFree on failure.
  if (!inst.mesh || dtStatusFailed(inst.mesh->init(tile, tileSize, DT_TILE_FREE_DATA))) {
    dtFree(tile);
    Log::error("NavMesh.AddNavMeshData: \"" + label + "\": the navigation mesh could not be made");
    return {};
  }
  inst.query.reset(dtAllocNavMeshQuery());
  // 2048 caps the search nodes; a path search that runs out of them ends with a partial result.
  if (!inst.query || dtStatusFailed(inst.query->init(inst.mesh.get(), 2048))) {
    Log::error("NavMesh.AddNavMeshData: \"" + label + "\": out of memory for queries");
    return {};
  }
  inst.areaNames = b.areaNames;
  inst.bmin = b.bmin;
  inst.bmax = b.bmax;
  // Unit scale keeps the placement rigid, which the distance comparisons between meshes rely on.
  inst.toWorld = Matrix4x4::TRS(position, rotation, Vector3::one());
  inst.toLocal = inst.toWorld.inverse();
  inst.rotation = rotation;
  auto& r = registry();
  const int id = r.nextId++;
  r.meshes.emplace(id, std::move(inst));
  return {id};
}

// An id of 0 or one already removed matches nothing, so removing twice is harmless.
void NavMesh::RemoveNavMeshData(NavMeshDataInstance instance) { registry().meshes.erase(instance.id); }
void NavMesh::RemoveAllNavMeshData() { registry().meshes.clear(); }
int NavMesh::meshCount() { return static_cast<int>(registry().meshes.size()); }

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
  const float inf = std::numeric_limits<float>::infinity();
  // Reset before the arguments are checked, so an early return also leaves a clear miss and no
  // result from a former call.
  hit = NavMeshHit{};
  hit.position = {inf, inf, inf};
  hit.distance = inf;
  if (!(maxDistance > 0) || !std::isfinite(maxDistance) || areaMask == 0 || !std::isfinite(source.x) ||
      !std::isfinite(source.y) || !std::isfinite(source.z))
    return false;
  // As unsigned, -1 becomes all bits set, which is how AllAreas matches each area.
  const auto mask = static_cast<unsigned>(areaMask);

  dtQueryFilter filter;
  for (auto& [id, inst] : registry().meshes) {
    // Placement is rigid, so distances are the same in the mesh's own space.
    const Vector3 local = inst.toLocal.MultiplyPoint3x4(source);
    // The query box cut down to the mesh's bounds: the library walks every tile slot a box
    // spans, so a far or huge box must not reach it as it is.
    const float p[3] = {local.x, local.y, local.z};
    float center[3], extents[3];
    bool apart = false;
    for (int i = 0; i < 3; ++i) {
      // Squared distances from further away overflow in the library's searches.
      if (p[i] < inst.bmin[i] - kMaxCoordinate || p[i] > inst.bmax[i] + kMaxCoordinate) apart = true;
      // With bounds 0 to 10, a point at 12 and maxDistance 5, the range is 7 to 11: centre 9,
      // extent 2. A point at 20 gives 15 to 11, which is empty, so the mesh is skipped.
      const float lo = std::max(p[i] - maxDistance, inst.bmin[i] - kBoundsMargin);
      const float hi = std::min(p[i] + maxDistance, inst.bmax[i] + kBoundsMargin);
      if (!(lo <= hi)) apart = true;
      center[i] = (lo + hi) * 0.5f;
      extents[i] = (hi - lo) * 0.5f;
    }
    if (apart) continue;
    Collect c;
    if (dtStatusFailed(inst.query->queryPolygons(center, extents, &filter, &c))) continue;
    for (const auto& f : c.found) {
      if (f.area >= kAreaCount || !(mask & (1u << f.area))) continue;
      float closest[3];
      // Measures from the real point p, not from the centre of the trimmed box.
      if (dtStatusFailed(inst.query->closestPointOnPoly(f.ref, p, closest, nullptr))) continue;
      const Vector3 on{closest[0], closest[1], closest[2]};
      const float d = Vector3::Distance(on, local);
      // The box reaches further than the sphere at its corners, so the distance is tested again.
      // hit.distance carries over between meshes, which makes the result the nearest over all of
      // them; a tie keeps the earlier find.
      if (d <= maxDistance && d < hit.distance) {
        hit.hit = true;
        hit.distance = d;
        hit.position = inst.toWorld.MultiplyPoint3x4(on);
        hit.mask = static_cast<int>(1u << f.area);
      }
    }
  }
  if (!hit.hit) return false;
  hit.normal = Vector3::zero();
  return true;
}

// Works in four steps: choose the mesh nearest the source, find the target on that same mesh,
// search a corridor of polygons, then pull it tight into corners. A path does not cross from one
// mesh to another.
NavMesh::PathStatus NavMesh::CalculatePath(Vector3 source, Vector3 target, int areaMask, std::vector<Vector3>& corners,
                                           float searchExtent) {
  corners.clear();
  if (!finite(source) || !finite(target) || areaMask == 0 || !(searchExtent > 0) || !std::isfinite(searchExtent))
    return PathStatus::PathInvalid;
  const auto mask = static_cast<unsigned>(areaMask);
  dtQueryFilter filter;
  filter.setIncludeFlags(1);
  filter.setExcludeFlags(0);
  const float extents[3] = {searchExtent, 2 * searchExtent, searchExtent};

  // The mesh whose nearest point to the source is closest carries the path.
  Instance* best = nullptr;
  dtPolyRef startRef = 0;
  float start[3] = {};
  float bestDistance = std::numeric_limits<float>::infinity();
  for (auto& [id, inst] : registry().meshes) {
    // Must come before findNearestPoly, whose filter reads these flags; otherwise the start could
    // snap to an area outside the mask.
    setPathFlags(inst, mask);
    const Vector3 l = inst.toLocal.MultiplyPoint3x4(source);
    const float c[3] = {l.x, l.y, l.z};
    dtPolyRef ref = 0;
    float p[3];
    // Finding nothing still counts as success in Detour and leaves ref at 0, so both are tested
    // before p is used.
    if (dtStatusFailed(inst.query->findNearestPoly(c, extents, &filter, &ref, p)) || !ref) continue;
    const float d = Vector3::Distance({p[0], p[1], p[2]}, l);
    if (d < bestDistance) {
      bestDistance = d;
      best = &inst;
      startRef = ref;
      dtVcopy(start, p);
    }
  }
  if (!best) return PathStatus::PathInvalid;

  const Vector3 lt = best->toLocal.MultiplyPoint3x4(target);
  const float goalIn[3] = {lt.x, lt.y, lt.z};
  dtPolyRef endRef = 0;
  float end[3] = {};
  if (dtStatusFailed(best->query->findNearestPoly(goalIn, extents, &filter, &endRef, end)) || !endRef)
    return PathStatus::PathInvalid;

  constexpr int kMaxPolys = 512;
  std::vector<dtPolyRef> path(kMaxPolys);
  int count = 0;
  const dtStatus found = best->query->findPath(startRef, endRef, start, end, &filter, path.data(), &count, kMaxPolys);
  if (dtStatusFailed(found) || count == 0) return PathStatus::PathInvalid;
  // A corridor cut off at kMaxPolys need not carry the partial flag, but its last polygon is then
  // not endRef.
  bool partial = dtStatusDetail(found, DT_PARTIAL_RESULT) || path[static_cast<std::size_t>(count - 1)] != endRef;
  float goal[3];
  dtVcopy(goal, end);
  // The straight path has to end inside the corridor, so the goal moves to the point of the last
  // polygon closest to the wanted end.
  if (partial) best->query->closestPointOnPoly(path[static_cast<std::size_t>(count - 1)], end, goal, nullptr);

  std::vector<float> straight(3 * kMaxPolys);
  int cornerCount = 0;
  // Returns points only where the path has to bend, plus both ends, so open ground gives just two
  // corners.
  if (dtStatusFailed(best->query->findStraightPath(start, goal, path.data(), count, straight.data(), nullptr, nullptr,
                                                   &cornerCount, kMaxPolys)) ||
      cornerCount == 0)
    return PathStatus::PathInvalid;
  for (int i = 0; i < cornerCount; ++i) {
    // Three floats per corner: corner 2 starts at index 6.
    const float* v = &straight[static_cast<std::size_t>(3 * i)];
    corners.push_back(best->toWorld.MultiplyPoint3x4({v[0], v[1], v[2]}));
  }
  // A target off the mesh ends at its nearest mesh point: not the point asked for.
  const float dx = goal[0] - lt.x, dz = goal[2] - lt.z;
  // Height is left out, so a target above or below the mesh can still be complete. A target 0.5
  // units beside the edge gives 0.25, well over the limit, and is partial.
  if (dx * dx + dz * dz > 1e-6f) partial = true;
  return partial ? PathStatus::PathPartial : PathStatus::PathComplete;
}

int NavMesh::GetAreaFromName(const std::string& name) {
  for (int a = 0; a < 3; ++a)
    if (name == builtinAreaName(a)) return a;
  // Without this, an empty name would match the first area whose stored name is empty.
  if (name.empty()) return -1;
  // Meshes may give one name to different areas; the mesh added first decides.
  for (auto& [id, inst] : registry().meshes)
    for (int a = 3; a < kAreaCount; ++a)
      if (inst.areaNames[a] == name) return a;
  return -1;
}

}  // namespace engine::nav
