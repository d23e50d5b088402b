#include "engine/nav/NavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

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

struct MeshFree {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryFree {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

struct Instance {
  std::unique_ptr<dtNavMesh, MeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryFree> query;
  std::array<std::string, kAreaCount> areaNames;
  Matrix4x4 toWorld;
  Matrix4x4 toLocal;
  Quaternion rotation;
};

struct Registry {
  std::map<int, Instance> meshes;
  int nextId = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Collects every polygon the query box touches.
class Collect : public dtPolyQuery {
 public:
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

}  // namespace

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
  if (!dtCreateNavMeshData(&p, &tile, &tileSize)) {
    Log::error("NavMesh.AddNavMeshData: \"" + label + "\": the navigation mesh could not be made");
    return {};
  }
  Instance inst;
  inst.mesh.reset(dtAllocNavMesh());
  if (!inst.mesh || dtStatusFailed(inst.mesh->init(tile, tileSize, DT_TILE_FREE_DATA))) {
    dtFree(tile);
    Log::error("NavMesh.AddNavMeshData: \"" + label + "\": the navigation mesh could not be made");
    return {};
  }
  inst.query.reset(dtAllocNavMeshQuery());
  if (!inst.query || dtStatusFailed(inst.query->init(inst.mesh.get(), 2048))) {
    Log::error("NavMesh.AddNavMeshData: \"" + label + "\": out of memory for queries");
    return {};
  }
  inst.areaNames = b.areaNames;
  inst.toWorld = Matrix4x4::TRS(position, rotation, Vector3::one());
  inst.toLocal = inst.toWorld.inverse();
  inst.rotation = rotation;
  auto& r = registry();
  const int id = r.nextId++;
  r.meshes.emplace(id, std::move(inst));
  return {id};
}

void NavMesh::RemoveNavMeshData(NavMeshDataInstance instance) { registry().meshes.erase(instance.id); }
void NavMesh::RemoveAllNavMeshData() { registry().meshes.clear(); }
int NavMesh::meshCount() { return static_cast<int>(registry().meshes.size()); }

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
  const float inf = std::numeric_limits<float>::infinity();
  hit = NavMeshHit{};
  hit.position = {inf, inf, inf};
  hit.distance = inf;
  if (!(maxDistance > 0) || !std::isfinite(maxDistance) || areaMask == 0 || !std::isfinite(source.x) ||
      !std::isfinite(source.y) || !std::isfinite(source.z))
    return false;
  const auto mask = static_cast<unsigned>(areaMask);
  const float extents[3] = {maxDistance, maxDistance, maxDistance};
  dtQueryFilter filter;
  for (auto& [id, inst] : registry().meshes) {
    // Placement is rigid, so distances are the same in the mesh's own space.
    const Vector3 local = inst.toLocal.MultiplyPoint3x4(source);
    const float center[3] = {local.x, local.y, local.z};
    Collect c;
    if (dtStatusFailed(inst.query->queryPolygons(center, extents, &filter, &c))) continue;
    for (const auto& f : c.found) {
      if (f.area >= kAreaCount || !(mask & (1u << f.area))) continue;
      float closest[3];
      if (dtStatusFailed(inst.query->closestPointOnPoly(f.ref, center, closest, nullptr))) continue;
      const Vector3 p{closest[0], closest[1], closest[2]};
      const float d = Vector3::Distance(p, local);
      if (d <= maxDistance && d < hit.distance) {
        hit.hit = true;
        hit.distance = d;
        hit.position = inst.toWorld.MultiplyPoint3x4(p);
        hit.mask = static_cast<int>(1u << f.area);
      }
    }
  }
  if (!hit.hit) return false;
  hit.normal = Vector3::zero();
  return true;
}

int NavMesh::GetAreaFromName(const std::string& name) {
  for (int a = 0; a < 3; ++a)
    if (name == builtinAreaName(a)) return a;
  if (name.empty()) return -1;
  for (auto& [id, inst] : registry().meshes)
    for (int a = 3; a < kAreaCount; ++a)
      if (inst.areaNames[a] == name) return a;
  return -1;
}

}  // namespace engine::nav
