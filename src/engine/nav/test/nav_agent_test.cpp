#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/nav/NavMeshComponents.h"
#include "engine/nav/NavMeshObstacle.h"

namespace {

using engine::Matrix4x4;
using engine::Vector3;
using namespace engine::nav;
using ::testing::HasSubstr;

struct QuietLog {
  std::vector<std::string> lines;
  QuietLog() {
    engine::Log::setSink([this](engine::LogType, std::string_view l) { lines.emplace_back(l); });
  }
  ~QuietLog() { engine::Log::resetSink(); }
  std::string all() const {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
  }
};

// A floor of 20 x 20 around the origin with a tall box of 4 x 4 in its middle, and an island
// of 4 x 4 at x 14-18 that no path reaches.
NavGeometry floorWithWall() {
  NavGeometry g;
  g.addPlane(Matrix4x4::identity(), {0, 0, 0}, {20, 0, 20}, kWalkableArea);
  g.addBox(Matrix4x4::identity(), {0, 1.5f, 0}, {4, 3, 4}, kNotWalkableArea);
  g.addPlane(Matrix4x4::identity(), {16, 0, 0}, {4, 0, 4}, kWalkableArea);
  return g;
}

NavMeshBlob buildBlob(const NavGeometry& g) {
  NavBuildSettings s;
  s.agent.radius = 0.5f;
  std::array<std::string, kAreaCount> names{};
  for (int a = 0; a < 3; ++a) names[static_cast<std::size_t>(a)] = builtinAreaName(a);
  return NavMeshBuilder::build(g, s, names, "test");
}

// Detour's own answer on the same stored mesh: nearest polygons, findPath, findStraightPath.
std::vector<Vector3> detourPath(const NavMeshBlob& b, Vector3 from, Vector3 to) {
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
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  EXPECT_TRUE(dtCreateNavMeshData(&p, &data, &size));
  dtNavMesh* mesh = dtAllocNavMesh();
  EXPECT_TRUE(dtStatusSucceed(mesh->init(data, size, DT_TILE_FREE_DATA)));
  dtNavMeshQuery* q = dtAllocNavMeshQuery();
  EXPECT_TRUE(dtStatusSucceed(q->init(mesh, 2048)));
  dtQueryFilter filter;
  const float ext[3] = {5, 10, 5};
  const float a[3] = {from.x, from.y, from.z}, z[3] = {to.x, to.y, to.z};
  dtPolyRef sa = 0, sz = 0;
  float pa[3], pz[3];
  q->findNearestPoly(a, ext, &filter, &sa, pa);
  q->findNearestPoly(z, ext, &filter, &sz, pz);
  dtPolyRef path[512];
  int n = 0;
  q->findPath(sa, sz, pa, pz, &filter, path, &n, 512);
  float straight[3 * 512];
  int ns = 0;
  q->findStraightPath(pa, pz, path, n, straight, nullptr, nullptr, &ns, 512);
  std::vector<Vector3> out;
  for (int i = 0; i < ns; ++i) out.push_back({straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]});
  dtFreeNavMeshQuery(q);
  dtFreeNavMesh(mesh);
  return out;
}

// Whether the segment a-b passes over the inside of the square |x| < h, |z| < h.
bool crossesSquare(Vector3 a, Vector3 b, float h) {
  for (int i = 0; i <= 200; ++i) {
    const Vector3 p = a + (b - a) * (static_cast<float>(i) / 200.0f);
    if (std::fabs(p.x) < h && std::fabs(p.z) < h) return true;
  }
  return false;
}

class NavAgentTest : public ::testing::Test {
 protected:
  ~NavAgentTest() override { NavMesh::RemoveAllNavMeshData(); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) eng.step();
  }
  QuietLog log;
  engine::Engine eng;
};

// Guards against a path that cuts through an obstacle or differs from Detour's own query on the same mesh.
TEST_F(NavAgentTest, PathGoesAroundTheObstacleAsDetourFindsIt) {
  const NavMeshBlob blob = buildBlob(floorWithWall());
  ASSERT_TRUE(NavMesh::AddNavMeshData(blob, "test").valid());
  struct Case {
    Vector3 from, to;
  } cases[] = {{{-8, 0, 0.2f}, {8, 0, -0.3f}}, {{0, 0, -8}, {0.5f, 0, 8}}, {{-7, 0, -7}, {7, 0, 7}}};
  for (const auto& c : cases) {
    std::vector<Vector3> corners;
    EXPECT_EQ(NavMesh::CalculatePath(c.from, c.to, NavMesh::AllAreas, corners, 5.0f),
              NavMesh::PathStatus::PathComplete);
    const std::vector<Vector3> want = detourPath(blob, c.from, c.to);
    ASSERT_EQ(corners.size(), want.size());
    ASSERT_GE(corners.size(), 3u) << "a straight line would cross the box";
    for (std::size_t i = 0; i < corners.size(); ++i) EXPECT_LT(Vector3::Distance(corners[i], want[i]), 1e-4f);
    for (std::size_t i = 0; i + 1 < corners.size(); ++i)
      EXPECT_FALSE(crossesSquare(corners[i], corners[i + 1], 1.9f)) << "segment " << i;
    EXPECT_NEAR(corners.back().x, c.to.x, 1e-3f);
    EXPECT_NEAR(corners.back().z, c.to.z, 1e-3f);
  }
}

// Guards against an unreachable or off-mesh target giving no path, or a path that ends anywhere but the
// reachable point nearest it.
TEST_F(NavAgentTest, UnreachableTargetsEndAtTheNearestReachablePoint) {
  ASSERT_TRUE(NavMesh::AddNavMeshData(buildBlob(floorWithWall()), "test").valid());
  struct Case {
    Vector3 to;
    NavMesh::PathStatus status;
    float nearest;  // the distance from the target to the nearest reachable point (the floor's edge, x 9.2 once the
                    // radius of 0.5 is eroded in whole cells of 0.2 and Recast's border)
  } cases[] = {
      {{16, 0, 0}, NavMesh::PathStatus::PathPartial, 6.8f},     // on the island: the floor's edge facing it
      {{11.5f, 0, 3}, NavMesh::PathStatus::PathPartial, 2.3f},  // off the mesh beside the floor
      {{60, 0, 0}, NavMesh::PathStatus::PathInvalid, 0},        // far from every mesh
      {{NAN, 0, 0}, NavMesh::PathStatus::PathInvalid, 0},       // not a point
  };
  for (const auto& c : cases) {
    std::vector<Vector3> corners;
    EXPECT_EQ(NavMesh::CalculatePath({-8, 0, 0}, c.to, NavMesh::AllAreas, corners, 5.0f), c.status) << c.to.x;
    if (c.status == NavMesh::PathStatus::PathInvalid) {
      EXPECT_TRUE(corners.empty());
      continue;
    }
    ASSERT_FALSE(corners.empty());
    // Detour picks the polygon nearest by its edges; the point on it is within a cell or so of the best.
    EXPECT_NEAR(corners.back().x, 9.2f, 0.05f) << c.to.x;
    EXPECT_LT(std::hypot(corners.back().x - c.to.x, corners.back().z - c.to.z), c.nearest + 0.1f) << c.to.x;
  }
  std::vector<Vector3> corners;
  EXPECT_EQ(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, 1 << 3, corners, 5.0f), NavMesh::PathStatus::PathInvalid)
      << "no polygon in the mask";
}

// Guards against an agent that never arrives, overshoots, stops short of the exact end, walks while stopped
// or reports its path state wrongly.
TEST_F(NavAgentTest, AgentWalksThePathToItsEnd) {
  ASSERT_TRUE(NavMesh::AddNavMeshData(buildBlob(floorWithWall()), "test").valid());
  auto* go = engine::GameObject::Create("Walker");
  go->transform()->setPosition({-8, 0, 0});
  auto* agent = go->AddComponent<NavMeshAgent>();
  EXPECT_FALSE(agent->hasPath());
  ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
  EXPECT_TRUE(agent->pathPending());
  EXPECT_TRUE(std::isinf(agent->remainingDistance()));
  steps(1);
  EXPECT_FALSE(agent->pathPending());
  EXPECT_TRUE(agent->hasPath());
  EXPECT_GE(agent->pathCorners().size(), 3u);
  EXPECT_NEAR(agent->destination().x, 8, 1e-3f);
  const float total = agent->remainingDistance();
  EXPECT_GT(total, 16.0f);

  agent->setIsStopped(true);
  const Vector3 held = go->transform()->position();
  steps(10);
  EXPECT_EQ(go->transform()->position(), held);
  agent->setIsStopped(false);

  float least = total;
  for (int i = 0; i < 600 && agent->remainingDistance() > 0; ++i) {
    steps(1);
    const Vector3 p = go->transform()->position();
    EXPECT_FALSE(std::fabs(p.x) < 1.9f && std::fabs(p.z) < 1.9f) << "inside the box at step " << i;
    EXPECT_LE(agent->remainingDistance(), least + 1e-4f);
    least = agent->remainingDistance();
  }
  EXPECT_EQ(agent->remainingDistance(), 0.0f);
  EXPECT_LT(Vector3::Distance(go->transform()->position(), agent->destination()), 1e-4f);
  // Speed 3.5 over about 17 units: at least about 5 seconds of game time went by.
  EXPECT_GT(eng.time().timeAsDouble(), total / agent->speed);
}

// Guards against bad destinations or warps changing the agent, or passing without a clear error line.
TEST_F(NavAgentTest, BadDestinationsAndWarpsChangeNothing) {
  ASSERT_TRUE(NavMesh::AddNavMeshData(buildBlob(floorWithWall()), "test").valid());
  auto* go = engine::GameObject::Create("Walker");
  go->transform()->setPosition({-8, 0, 0});
  auto* agent = go->AddComponent<NavMeshAgent>();
  ASSERT_TRUE(agent->Warp({-6, 0.3f, 5}));
  EXPECT_LT(Vector3::Distance(go->transform()->position(), {-6, 0, 5}), 0.15f);
  EXPECT_FALSE(agent->SetDestination({60, 0, 0}));
  EXPECT_FALSE(agent->SetDestination({INFINITY, 0, 0}));
  EXPECT_FALSE(agent->Warp({60, 0, 0}));
  EXPECT_FALSE(agent->pathPending());
  steps(3);
  EXPECT_LT(Vector3::Distance(go->transform()->position(), {-6, 0, 5}), 0.15f);
  EXPECT_THAT(log.all(),
              HasSubstr("NavMeshAgent.SetDestination: \"Walker\": no navigation mesh near (60.00, 0.00, 0.00)"));
  EXPECT_THAT(log.all(), HasSubstr("is not a point"));
  EXPECT_THAT(log.all(), HasSubstr("NavMeshAgent.Warp"));
}

// Guards against the run-time build ignoring the scene's marked ground or its obstacles.
TEST_F(NavAgentTest, RunTimeBuildTakesSourcesAndObstacles) {
  auto* ground = engine::GameObject::Create("Ground");
  auto* src = ground->AddComponent<NavMeshSource>();
  src->shape = "plane";
  src->size = {20, 0, 20};
  auto* wall = engine::GameObject::Create("Wall");
  wall->transform()->setPosition({0, 1.5f, 0});
  auto* obstacle = wall->AddComponent<NavMeshObstacle>();
  obstacle->size = {4, 3, 4};
  NavBuildSettings s;
  ASSERT_TRUE(NavMeshSceneBuilder::BuildNavMesh(s).valid());
  std::vector<Vector3> corners;
  ASSERT_EQ(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, corners),
            NavMesh::PathStatus::PathComplete);
  EXPECT_GE(corners.size(), 3u);
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) EXPECT_FALSE(crossesSquare(corners[i], corners[i + 1], 1.9f));

  NavMesh::RemoveAllNavMeshData();
  obstacle->carving = false;
  ASSERT_TRUE(NavMeshSceneBuilder::BuildNavMesh(s).valid());
  ASSERT_EQ(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, corners),
            NavMesh::PathStatus::PathComplete);
  EXPECT_EQ(corners.size(), 2u) << "without the obstacle the way is straight";

  NavMesh::RemoveAllNavMeshData();
  engine::Object::DestroyImmediate(ground);
  EXPECT_FALSE(NavMeshSceneBuilder::BuildNavMesh(s).valid());
  EXPECT_THAT(log.all(), HasSubstr("NavMeshBuilder.BuildNavMesh"));
}

}  // namespace
