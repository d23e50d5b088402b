/*
 * Bakes level geometry into a navigation mesh with Recast. buildFromDescription reads the JSON
 * settings, collects world-space triangles in a NavGeometry from scene and template files and from
 * inline meshes, and passes them to build. There they become voxels, then walkable regions,
 * outlines, polygons and height detail, each stage working on the result of earlier ones. Area
 * numbers stay the engine's own until build shifts them for Recast, and they are shifted back when
 * the blob is filled. Bad input and failed stages both end in a BundleError that names the source.
 */
#include "engine/nav/NavMeshBuilder.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace engine::nav {
namespace {

using nlohmann::json;

// Recast objects come from its own allocators and must go back through the matching free function.
// As deleters of unique_ptr these also run when a later stage throws.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using Compact = std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using Contours = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using Detail = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Recast keeps area 0 for "not walkable"; ours are one lower than its.
std::uint8_t recastArea(int area) { return area == kNotWalkableArea ? RC_NULL_AREA : static_cast<std::uint8_t>(area + 1); }

Vector3 readVector(const json& v, const std::string& at, const char* key) {
  if (!v.is_array() || v.size() != 3) throw BundleError(at + ": \"" + key + "\" must be [x, y, z]");
  Vector3 out;
  float* f[3] = {&out.x, &out.y, &out.z};
  for (int i = 0; i < 3; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
      throw BundleError(at + ": \"" + key + "\" must be [x, y, z] of numbers");
    *f[i] = v[i].get<float>();
  }
  return out;
}

// A number is accepted whether or not the area has a name. A name needs the lookup; with an empty
// lookup every name is refused.
int readArea(const json& v, const NavMeshBuilder::AreaLookup& areas, const std::string& at) {
  if (v.is_number_integer()) {
    const auto a = v.get<long long>();
    if (a < 0 || a >= kAreaCount) throw BundleError(at + ": area " + std::to_string(a) + " is not 0-31");
    return static_cast<int>(a);
  }
  if (v.is_string()) {
    const int a = areas ? areas(v.get<std::string>()) : -1;
    if (a < 0) throw BundleError(at + ": no area is named \"" + v.get<std::string>() + "\"");
    return a;
  }
  throw BundleError(at + ": \"area\" must be an area number or name");
}

// Vertices as [[x, y, z], ...] and indices as [i, j, k, ...].
void readMesh(const json& fields, const std::string& at, std::vector<Vector3>& points, std::vector<int>& indices) {
  auto v = fields.find("vertices");
  auto t = fields.find("triangles");
  // "indices" is read only when "triangles" is absent.
  if (t == fields.end()) t = fields.find("indices");
  if (v == fields.end() || !v->is_array()) throw BundleError(at + ": \"vertices\" must be an array of [x, y, z]");
  if (t == fields.end() || !t->is_array() || t->size() % 3 != 0)
    throw BundleError(at + ": \"triangles\" must be an array of vertex indices, three per triangle");
  // The points come first because the indices are checked against their number. Both output
  // vectors must be empty on entry, or an index would count from someone else's points.
  for (const auto& p : *v) points.push_back(readVector(p, at, "vertices"));
  for (const auto& i : *t) {
    if (!i.is_number_integer() || i.get<long long>() < 0 || i.get<long long>() >= static_cast<long long>(points.size()))
      throw BundleError(at + ": triangle index " + i.dump() + " names no vertex");
    indices.push_back(static_cast<int>(i.get<long long>()));
  }
}

// Goes down the object tree, multiplying each object's transform onto its parent's, so shapes land
// in world space. An object may carry several sources, and each adds its own triangles.
void walk(NavGeometry& g, const std::vector<ObjectNode>& nodes, const Matrix4x4& parent, const std::string& file,
          const NavMeshBuilder::AreaLookup& areas) {
  for (const auto& n : nodes) {
    if (!n.active) continue;  // inactive objects are not baked, nor anything under them
    const Matrix4x4 world = parent * Matrix4x4::TRS(n.position, n.rotation, n.scale);
    for (const auto& c : n.components) {
      if (c.type != "NavMeshSource") continue;
      const NavSourceShape s = NavMeshBuilder::parseSource(c.fields, areas, file + ": \"" + n.name + "\": NavMeshSource");
      switch (s.kind) {
        case NavSourceShape::Kind::Box: g.addBox(world, s.center, s.size, s.area); break;
        case NavSourceShape::Kind::Plane: g.addPlane(world, s.center, s.size, s.area); break;
        case NavSourceShape::Kind::Mesh: g.addTriangles(world, s.vertices, s.triangles, s.area); break;
      }
    }
    walk(g, n.children, world, file, areas);
  }
}

}  // namespace

// Appends to what is already there, so several shapes can share one geometry. The indices are
// moved up by the number of vertices present before: after one box of 8, index 0 of the next shape
// becomes 8. One area is stored per triangle, which keeps areas in step with tris.
void NavGeometry::addTriangles(const Matrix4x4& toWorld, const std::vector<Vector3>& points,
                               const std::vector<int>& indices, int area) {
  const int base = static_cast<int>(verts.size() / 3);
  for (const Vector3& p : points) {
    const Vector3 w = toWorld.MultiplyPoint3x4(p);
    verts.insert(verts.end(), {w.x, w.y, w.z});
  }
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    tris.insert(tris.end(), {base + indices[i], base + indices[i + 1], base + indices[i + 2]});
    areas.push_back(static_cast<std::uint8_t>(area));
  }
}

void NavGeometry::addBox(const Matrix4x4& toWorld, Vector3 center, Vector3 size, int area) {
  const Vector3 h = size * 0.5f;
  std::vector<Vector3> p;
  // The bits of i choose the corner's sides: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
  // +x, -y, +z.
  for (int i = 0; i < 8; ++i)
    p.push_back(center + Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
  // Each face as a quad, wound so that Recast sees its normal pointing out of the box.
  static const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {1, 3, 7, 5}, {0, 4, 6, 2}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  // The centre in world space, as the outward test below compares transformed points.
  const Vector3 c = toWorld.MultiplyPoint3x4(center);
  std::vector<int> idx;
  for (const auto& f : faces) {
    int q[4] = {f[0], f[1], f[2], f[3]};
    // A mirroring transform flips the winding; the face's outward side decides.
    const Vector3 a = toWorld.MultiplyPoint3x4(p[q[0]]), b = toWorld.MultiplyPoint3x4(p[q[1]]),
                  d = toWorld.MultiplyPoint3x4(p[q[2]]);
    const Vector3 n = Vector3::Cross(b - a, d - a);
    // A negative product means the normal points towards the centre. Swapping the second and
    // fourth corners reverses the winding and keeps the same quad: 2, 6, 7, 3 becomes 2, 3, 7, 6.
    if (Vector3::Dot(n, a - c) < 0) std::swap(q[1], q[3]);
    idx.insert(idx.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  }
  addTriangles(toWorld, p, idx, area);
}

// A flat rectangle at the height of center; size.y has no effect.
void NavGeometry::addPlane(const Matrix4x4& toWorld, Vector3 center, Vector3 size, int area) {
  const float hx = size.x * 0.5f, hz = size.z * 0.5f;
  const std::vector<Vector3> p = {center + Vector3{-hx, 0, -hz}, center + Vector3{-hx, 0, hz},
                                  center + Vector3{hx, 0, hz}, center + Vector3{hx, 0, -hz}};
  std::vector<int> idx = {0, 1, 2, 0, 2, 3};
  const Vector3 a = toWorld.MultiplyPoint3x4(p[0]), b = toWorld.MultiplyPoint3x4(p[1]),
                d = toWorld.MultiplyPoint3x4(p[2]);
  // The plane's own up direction decides the winding, not the world's. A plane rotated upside down
  // therefore still faces down, and the slope test in build makes it unwalkable.
  const Vector3 up = toWorld.MultiplyVector(Vector3::up());
  if (Vector3::Dot(Vector3::Cross(b - a, d - a), up) < 0) idx = {0, 2, 1, 0, 3, 2};
  addTriangles(toWorld, p, idx, area);
}

// Fields that are absent keep the defaults of NavSourceShape. Unknown names are refused, so a
// misspelt field is reported instead of silently leaving a default in place.
NavSourceShape NavMeshBuilder::parseSource(const json& fields, const AreaLookup& areas, const std::string& at) {
  NavSourceShape s;
  if (!fields.is_object()) throw BundleError(at + ": the fields must be an object");
  static const std::set<std::string> known = {"shape", "center", "size", "area", "vertices", "triangles", "indices"};
  for (const auto& [k, v] : fields.items())
    if (!known.count(k)) throw BundleError(at + ": unknown field \"" + k + "\"");
  if (auto sh = fields.find("shape"); sh != fields.end()) {
    const std::string name = sh->is_string() ? sh->get<std::string>() : "";
    if (name == "box")
      s.kind = NavSourceShape::Kind::Box;
    else if (name == "plane")
      s.kind = NavSourceShape::Kind::Plane;
    else if (name == "mesh")
      s.kind = NavSourceShape::Kind::Mesh;
    else
      throw BundleError(at + ": \"shape\" must be \"box\", \"plane\" or \"mesh\"");
  }
  if (auto c = fields.find("center"); c != fields.end()) s.center = readVector(*c, at, "center");
  if (auto z = fields.find("size"); z != fields.end()) s.size = readVector(*z, at, "size");
  if (auto a = fields.find("area"); a != fields.end()) s.area = readArea(*a, areas, at);
  // Mesh data is required for this shape and refused for the others. center and size do not move
  // or scale a mesh; walk uses its vertices as they are.
  if (s.kind == NavSourceShape::Kind::Mesh)
    readMesh(fields, at, s.vertices, s.triangles);
  else if (fields.contains("vertices") || fields.contains("triangles") || fields.contains("indices"))
    throw BundleError(at + ": \"vertices\" and \"triangles\" belong to the shape \"mesh\"");
  return s;
}

// Roots start from the identity, so their own transforms are taken as world transforms. Repeated
// calls add to the same geometry.
void NavMeshBuilder::addDescription(NavGeometry& geometry, const ObjectDescription& desc, const AreaLookup& areas) {
  walk(geometry, desc.roots(), Matrix4x4::identity(), desc.file(), areas);
}

NavMeshBlob NavMeshBuilder::build(const NavGeometry& g, const NavBuildSettings& s,
                                  const std::array<std::string, kAreaCount>& areaNames, const std::string& label) {
  // Returns the error instead of throwing it, so that each throw stays visible where it happens.
  auto fail = [&](const std::string& why) -> BundleError { return BundleError(label + ": navigation mesh: " + why); };
  const auto& ag = s.agent;
  // The comparisons are negated so that NaN fails them; infinity would pass and is tested
  // separately.
  if (!(s.cellSize >= kMinCell) || !(s.cellHeight >= kMinCell) || !std::isfinite(s.cellSize) ||
      !std::isfinite(s.cellHeight))
    throw fail("\"cellSize\" and \"cellHeight\" must be at least " + std::to_string(kMinCell));
  if (!(ag.radius >= 0) || !(ag.height > 0) || !(ag.maxClimb >= 0) || !(ag.maxSlope >= 0 && ag.maxSlope < 90) ||
      !std::isfinite(ag.radius) || !std::isfinite(ag.height) || !std::isfinite(ag.maxClimb))
    throw fail("the agent needs a radius and a climb of at least 0, a height above 0 and a slope of 0-90 degrees");
  if (g.triangleCount() == 0) throw fail("no geometry to build from (no NavMeshSource and no triangles)");
  for (float f : g.verts)
    if (!std::isfinite(f) || std::fabs(f) > kMaxCoordinate) throw fail("a vertex lies beyond 1000000 units");
  // Keeps the number of coordinates, three per vertex, within the int that Recast indexes with.
  if (g.verts.size() / 3 > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3))
    throw fail("too many vertices");

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = ag.maxSlope;
  // Settings in units become whole cells, rounded to the cautious side: height and radius up,
  // climb down. With cellHeight 0.25 a climb of 0.4 is 1.6 cells and becomes 1, so steps above
  // 0.25 are too high. Recast needs a height of at least 3 cells.
  cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(ag.height / cfg.ch)));
  cfg.walkableClimb = static_cast<int>(std::floor(ag.maxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(ag.radius / cfg.cs));
  // Border edges are split at about 12 units whatever the cell size: 24 cells at a cellSize of
  // 0.5.
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Both are areas in cells: isolated regions below 64 are dropped, and those below 400 are merged
  // into a neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = kMaxVertsPerPoly;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  const int nv = static_cast<int>(g.verts.size() / 3), nt = static_cast<int>(g.triangleCount());
  rcCalcBounds(g.verts.data(), nv, cfg.bmin, cfg.bmax);
  // Room above the highest surface for the agent to stand.
  cfg.bmax[1] += ag.height;
  // Recast puts a surface on the top of its voxel. With the grid almost a cell lower, a surface at
  // a multiple of cellHeight from the lowest point (flat floors, crates) ends up where it is.
  cfg.bmin[1] -= cfg.ch * 0.999f;
  // Checked before the grid is allocated, as its memory grows with the product of both sides.
  // Halving cellSize makes four times as many columns.
  const double cellsX = std::ceil((cfg.bmax[0] - cfg.bmin[0]) / cfg.cs), cellsZ = std::ceil((cfg.bmax[2] - cfg.bmin[2]) / cfg.cs);
  if (cellsX > NavBuildSettings::kMaxCells || cellsZ > NavBuildSettings::kMaxCells)
    throw fail("the geometry spans " + std::to_string(static_cast<long long>(cellsX)) + " x " +
               std::to_string(static_cast<long long>(cellsZ)) + " cells of " + std::to_string(cfg.cs) +
               "; at most " + std::to_string(NavBuildSettings::kMaxCells) + " a side: raise \"cellSize\"");
  // Vertex heights are stored as 16-bit cell counts from bmin, hence a limit on the vertical
  // cells.
  if ((cfg.bmax[1] - cfg.bmin[1]) / cfg.ch > 65000) throw fail("the geometry is too tall for \"cellHeight\"");
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Recast rounds to the nearest cell, so geometry thinner than half a cell would give a side of
  // 0.
  cfg.width = std::max(cfg.width, 1);
  cfg.height = std::max(cfg.height, 1);

  rcContext ctx(false);
  // A copy, because the next call writes into it and the geometry is const.
  std::vector<std::uint8_t> areas(g.areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) areas[i] = recastArea(g.areas[i]);
  // Sets triangles that are too steep to unwalkable and leaves the areas of the others alone.
  // Unwalkable triangles are still rasterised below, so they act as obstacles.
  rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, g.tris.data(), nt, areas.data());

  Heightfield solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    throw fail("out of memory for the voxel grid");
  if (!rcRasterizeTriangles(&ctx, g.verts.data(), nv, g.tris.data(), areas.data(), nt, *solid, cfg.walkableClimb))
    throw fail("could not rasterise the triangles");
  // The order matters. The first filter makes low obstacles such as kerbs walkable when they can
  // be stepped onto; the next two take away ledges and places without headroom, and must have the
  // last word over what the first allowed.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  Compact chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    throw fail("could not build the compact height field");
  // The compact form holds what the later stages need, so the voxels are freed early to lower the
  // memory peak.
  solid.reset();
  // Pulls the walkable area back from walls and edges by the agent's radius, so that paths can
  // treat the agent as a point. It has to come before the regions, which are made from what
  // remains.
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
    throw fail("could not erode the walkable area by the agent's radius");
  // The regions are grown from the distance field, so it must be built first. The border size is 0
  // because the whole mesh is one tile.
  if (!rcBuildDistanceField(&ctx, *chf) || !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    throw fail("could not build the regions");
  Contours cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    throw fail("could not build the contours");
  PolyMesh pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
    throw fail("could not build the polygons (more than 65534 vertices? raise \"cellSize\")");
  // Recast can succeed and still produce nothing, for example when all the ground is too steep or
  // too narrow.
  if (pmesh->npolys == 0) throw fail("nothing is walkable for this agent");
  if (pmesh->npolys >= 0x8000 || pmesh->nverts >= kNoIndex) throw fail("too many polygons: raise \"cellSize\"");
  Detail dmesh(rcAllocPolyMeshDetail());
  // Takes the compact field as well, since the polygons alone have lost the true surface heights
  // between their corners.
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    throw fail("could not build the height detail");

  NavMeshBlob b;
  b.areaNames = areaNames;
  b.agent = ag;
  b.cellSize = pmesh->cs;
  b.cellHeight = pmesh->ch;
  for (int i = 0; i < 3; ++i) {
    // The polygon mesh's own bounds are used, because its vertices are cell counts from that
    // corner.
    b.bmin[i] = pmesh->bmin[i];
    b.bmax[i] = pmesh->bmax[i];
  }
  b.vertsPerPoly = pmesh->nvp;
  b.verts.assign(pmesh->verts, pmesh->verts + pmesh->nverts * 3);
  b.polys.assign(pmesh->polys, pmesh->polys + pmesh->npolys * pmesh->nvp * 2);
  b.areas.resize(pmesh->npolys);
  for (int i = 0; i < pmesh->npolys; ++i) {
    const int a = pmesh->areas[i];
    // Undoes the shift made for Recast: Jump is 2, goes in as 3 and comes back as 2. A value
    // outside 1-32 becomes Walkable.
    b.areas[i] = static_cast<std::uint8_t>(a >= 1 && a <= kAreaCount ? a - 1 : kWalkableArea);
  }
  b.detailMeshes.assign(dmesh->meshes, dmesh->meshes + dmesh->nmeshes * 4);
  b.detailVerts.assign(dmesh->verts, dmesh->verts + dmesh->nverts * 3);
  b.detailTris.assign(dmesh->tris, dmesh->tris + dmesh->ntris * 4);
  // What the loader will accept, checked here so that a bad build never leaves the packer.
  NavMeshBlob::read(b.write(), label);
  return b;
}

// The only file access is through read, which gets each source path as written in the description.
Bytes NavMeshBuilder::buildFromDescription(std::string_view text, const std::string& file, const SourceReader& read) {
  auto fail = [&](const std::string& why) -> BundleError { return BundleError(file + ": " + why); };
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw fail("is not a JSON object");
  static const std::set<std::string> known = {"format", "areas", "agent", "cellSize", "cellHeight", "sources", "triangles"};
  for (const auto& [k, v] : doc.items())
    if (!known.count(k)) throw fail("unknown member \"" + k + "\"");
  if (auto f = doc.find("format"); f == doc.end() || !f->is_number_integer() || f->get<long long>() != 1)
    throw fail("\"format\" must be 1");

  NavMeshBlob names;  // holds the built-in names
  std::array<std::string, kAreaCount> areaNames = names.areaNames;
  if (auto a = doc.find("areas"); a != doc.end()) {
    if (!a->is_object()) throw fail("\"areas\" must be an object of area numbers (3-31) to names");
    // Seeded with the three built-in names, so a custom area cannot take one of them.
    std::set<std::string> seen(areaNames.begin(), areaNames.begin() + 3);
    for (const auto& [k, v] : a->items()) {
      int area = -1;
      // The same rule as in NavMeshBlob::read, so that area keys accepted here also load: "3"
      // passes, "03" and "32" do not.
      if (!k.empty() && k.size() <= 2 && k.find_first_not_of("0123456789") == std::string::npos) area = std::stoi(k);
      if (area < 3 || area >= kAreaCount || std::to_string(area) != k) throw fail("area \"" + k + "\" is not 3-31");
      if (!v.is_string() || v.get<std::string>().empty()) throw fail("area " + k + " needs a name");
      if (!seen.insert(v.get<std::string>()).second) throw fail("area name \"" + v.get<std::string>() + "\" is used twice");
      areaNames[area] = v.get<std::string>();
    }
  }
  // Refers to areaNames, so it sees the names filled in above and must not outlive this call.
  const AreaLookup lookup = [&areaNames](const std::string& n) {
    for (int i = 0; i < kAreaCount; ++i)
      if (!areaNames[i].empty() && areaNames[i] == n) return i;
    return -1;
  };

  NavBuildSettings s;
  // Writes out only when the key is present, which leaves the default otherwise. Ranges are left
  // to build.
  auto number = [&](const json& obj, const char* key, float& out) {
    if (auto it = obj.find(key); it != obj.end()) {
      if (!it->is_number() || !std::isfinite(it->get<double>())) throw fail(std::string("\"") + key + "\" must be a number");
      out = it->get<float>();
    }
  };
  if (auto ag = doc.find("agent"); ag != doc.end()) {
    if (!ag->is_object()) throw fail("\"agent\" must be an object");
    for (const auto& [k, v] : ag->items())
      if (k != "radius" && k != "height" && k != "maxClimb" && k != "maxSlope") throw fail("unknown agent member \"" + k + "\"");
    number(*ag, "radius", s.agent.radius);
    number(*ag, "height", s.agent.height);
    number(*ag, "maxClimb", s.agent.maxClimb);
    number(*ag, "maxSlope", s.agent.maxSlope);
  }
  number(doc, "cellSize", s.cellSize);
  number(doc, "cellHeight", s.cellHeight);

  NavGeometry g;
  if (auto src = doc.find("sources"); src != doc.end()) {
    if (!src->is_array()) throw fail("\"sources\" must be an array of scene and template files");
    for (const auto& p : *src) {
      if (!p.is_string()) throw fail("each source is a file name");
      const std::string path = p.get<std::string>();
      std::string lower = path;
      // Just the suffix test uses the lowered copy. The cast to unsigned char is needed because
      // tolower is undefined for negative values.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto ends = [&](const std::string& e) {
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
      };
      ObjectDescription::Kind kind;
      if (ends(".scene.json"))
        kind = ObjectDescription::Kind::Scene;
      else if (ends(".prefab.json"))
        kind = ObjectDescription::Kind::Template;
      else
        throw fail("source \"" + path + "\" is neither NAME.scene.json nor NAME.prefab.json");
      const Bytes bytes = read(path);
      // A view into bytes, which must stay alive until the parse on the next line is done.
      const std::string_view t(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      addDescription(g, ObjectDescription::parse(t, "\"" + path + "\"", kind), lookup);
    }
  }
  if (auto tr = doc.find("triangles"); tr != doc.end()) {
    if (!tr->is_array()) throw fail("\"triangles\" must be an array of meshes");
    for (std::size_t i = 0; i < tr->size(); ++i) {
      const json& m = (*tr)[i];
      const std::string at = file + ": triangles " + std::to_string(i);
      if (!m.is_object()) throw BundleError(at + " must be an object");
      for (const auto& [k, v] : m.items())
        if (k != "area" && k != "vertices" && k != "indices" && k != "triangles")
          throw BundleError(at + ": unknown member \"" + k + "\"");
      // Fresh vectors for each mesh, as readMesh checks indices against the points it finds there;
      // addTriangles then shifts them into the shared list.
      std::vector<Vector3> pts;
      std::vector<int> idx;
      readMesh(m, at, pts, idx);
      int area = kWalkableArea;
      if (auto a = m.find("area"); a != m.end()) area = readArea(*a, lookup, at);
      // Inline meshes have no object to place them, so their vertices are already world
      // coordinates.
      g.addTriangles(Matrix4x4::identity(), pts, idx, area);
    }
  }
  // With neither sources nor triangles the geometry is empty, and build refuses it.
  return build(g, s, areaNames, file).write();
}

}  // namespace engine::nav
