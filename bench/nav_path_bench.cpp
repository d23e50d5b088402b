// What a path query costs through the engine: NavMesh::CalculatePath over 2,000 seeded start and
// end pairs on a 40 x 40 floor with 16 box obstacles, against Detour's own nearest-polygon, findPath
// and findStraightPath on the same stored mesh in the same run. Runs interleave; prints each run's
// cost per path and `ratio nav_path VALUE` (median engine/Detour; the goal is within 1.2x).
//   VM_NAV_BENCH_RUNS   runs of each side (default 5)
//   VM_NAV_BENCH_PATHS  paths per run (default 2000)
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <cstdio>
#include <random>
#include <vector>

#include "BenchUtil.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"

namespace {

using engine::Vector3;
using namespace engine::nav;

NavMeshBlob floorWithBoxes() {
  NavGeometry g;
  g.addPlane(engine::Matrix4x4::identity(), {0, 0, 0}, {40, 0, 40}, kWalkableArea);
  // Box centres fall at -15, -5, 5 and 15 on each axis. A height of 1.5 is half the box size,
  // which stands each box on the floor.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      g.addBox(engine::Matrix4x4::identity(), {-15.0f + 10.0f * i, 1.5f, -15.0f + 10.0f * j}, {3, 3, 3},
               kNotWalkableArea);
  NavBuildSettings s;
  std::array<std::string, kAreaCount> names{};
  return NavMeshBuilder::build(g, s, names, "bench");
}

struct Detour {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  explicit Detour(const NavMeshBlob& b) {
    // The default dtQueryFilter accepts only polygons with at least one flag set, so each gets 1;
    // with 0 no query would find anything.
    std::vector<unsigned short> flags(b.polyCount(), 1);
    dtNavMeshCreateParams p{};
    p.verts = b.verts.data();
    p.vertCount = static_cast<int>(b.vertCount());
    p.polys = b.polys.data();
    p.polyAreas = b.areas.data();
    p.polyFlags = flags.data();
    p.polyCount = static_cast<int>(b.polyCount());
    p.nvp = b.vertsPerPoly;
    p.detailMeshes = b.detailMeshes.data();
    p.detailVerts = b.detailVerts.data();
    // Three floats make a vertex, so 300 floats are 100 vertices. Detail triangles take four bytes
    // each.
    p.detailVertsCount = static_cast<int>(b.detailVerts.size() / 3);
    p.detailTris = b.detailTris.data();
    p.detailTriCount = static_cast<int>(b.detailTris.size() / 4);
    p.walkableHeight = b.agent.height;
    p.walkableRadius = b.agent.radius;
    p.walkableClimb = b.agent.maxClimb;
    for (int i = 0; i < 3; ++i) {
      p.bmin[i] = b.bmin[static_cast<std::size_t>(i)];
      p.bmax[i] = b.bmax[static_cast<std::size_t>(i)];
    }
    p.cs = b.cellSize;
    p.ch = b.cellHeight;
    // Lets findNearestPoly search a bounding volume tree instead of testing every polygon in the
    // tile.
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // Packs the arrays into one newly allocated buffer, so flags and the blob are not needed by
    // the mesh afterwards.
    dtCreateNavMeshData(&p, &data, &size);
    mesh = dtAllocNavMesh();
    // DT_TILE_FREE_DATA hands the buffer to the mesh, which is why the destructor does not free
    // it.
    mesh->init(data, size, DT_TILE_FREE_DATA);
    query = dtAllocNavMeshQuery();
    // 2048 is the limit on search nodes for one query.
    query->init(mesh, 2048);
  }
  ~Detour() {
    // The query holds a pointer to the mesh, so it goes first.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
  // Returns the number of corners. If an end has no polygon nearby, its reference stays 0,
  // findPath fails with n at 0, and the result is 0.
  std::size_t path(Vector3 from, Vector3 to) const {
    dtQueryFilter filter;
    // Half extents: the search box is 4 wide, 8 high and 4 deep around the point.
    const float ext[3] = {2, 4, 2};
    const float a[3] = {from.x, from.y, from.z}, z[3] = {to.x, to.y, to.z};
    dtPolyRef sa = 0, sz = 0;
    float pa[3], pz[3];
    query->findNearestPoly(a, ext, &filter, &sa, pa);
    query->findNearestPoly(z, ext, &filter, &sz, pz);
    dtPolyRef polys[512];
    int n = 0;
    query->findPath(sa, sz, pa, pz, &filter, polys, &n, 512);
    float straight[3 * 512];
    int ns = 0;
    query->findStraightPath(pa, pz, polys, n, straight, nullptr, nullptr, &ns, 512);
    return static_cast<std::size_t>(ns);
  }
};

}  // namespace

int main() {
  const long runs = benchutil::envLong("VM_NAV_BENCH_RUNS", 5);
  const long paths = benchutil::envLong("VM_NAV_BENCH_PATHS", 2000);
  const NavMeshBlob blob = floorWithBoxes();
  NavMesh::AddNavMeshData(blob, "bench");
  const Detour detour(blob);
  // The fixed seed repeats the same pairs on each launch, and both sides walk the same list.
  // Braced initialisation evaluates left to right, so the order of draws is fixed as well.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-19.0f, 19.0f);
  std::vector<std::pair<Vector3, Vector3>> pairs;
  for (long i = 0; i < paths; ++i) pairs.push_back({{coord(rng), 0, coord(rng)}, {coord(rng), 0, coord(rng)}});

  std::vector<double> ratios;
  // Adding up the corner counts and printing them keeps the compiler from dropping work whose
  // result is unused.
  std::size_t sink = 0;
  std::vector<Vector3> corners;
  for (long r = 0; r < runs; ++r) {
    auto t0 = benchutil::Clock::now();
    for (const auto& [a, b] : pairs) {
      NavMesh::CalculatePath(a, b, NavMesh::AllAreas, corners, 2.0f);
      sink += corners.size();
    }
    const double engineS = benchutil::seconds(benchutil::Clock::now() - t0);
    t0 = benchutil::Clock::now();
    for (const auto& [a, b] : pairs) sink += detour.path(a, b);
    const double detourS = benchutil::seconds(benchutil::Clock::now() - t0);
    // Seconds per run become microseconds per path: 0.01 s over 2,000 paths prints as 5.00.
    std::printf("run %ld: engine %.2f us/path, Detour %.2f us/path\n", r + 1, engineS / paths * 1e6,
                detourS / paths * 1e6);
    // Both times come from the same pass, so a slow spell of the machine tends to cancel out; 6 us
    // against 5 us gives 1.2.
    ratios.push_back(engineS / detourS);
  }
  std::printf("(corners seen: %zu)\n", sink);
  benchutil::printRatio("nav_path", ratios);
  NavMesh::RemoveAllNavMeshData();
  return 0;
}
