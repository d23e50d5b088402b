#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/nav/NavMeshComponents.h"

namespace {

using engine::Bytes;
using engine::BundleError;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using namespace engine::nav;
using ::testing::HasSubstr;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Sources are read from a map of file names, as the packer reads them from the content folder.
Bytes build(const std::string& json, std::map<std::string, std::string> files = {}) {
  return NavMeshBuilder::buildFromDescription(json, "\"test.navmesh.json\"", [files](const std::string& p) {
    auto it = files.find(p);
    if (it == files.end()) throw BundleError("no file " + p);
    return bytesOf(it->second);
  });
}

std::string buildError(const std::string& json, std::map<std::string, std::string> files = {}) {
  try {
    build(json, std::move(files));
  } catch (const BundleError& e) {
    return e.what();
  }
  return "no error";
}

class NavMeshTest : public ::testing::Test {
 protected:
  ~NavMeshTest() override { NavMesh::RemoveAllNavMeshData(); }
  NavMeshDataInstance add(const Bytes& bytes, Vector3 at = {}, Quaternion rot = Quaternion::identity()) {
    return NavMesh::AddNavMeshData(NavMeshBlob::read(bytes, "test"), "test", at, rot);
  }
  static NavMeshHit sample(Vector3 p, float d = 1.0f, int mask = NavMesh::AllAreas) {
    NavMeshHit h;
    EXPECT_EQ(NavMesh::SamplePosition(p, h, d, mask), h.hit);
    return h;
  }
};

// A floor of 20 x 20 around the origin, walkable, with a strip of "Water" (area 3) at x 10-20.
const char* kFloor = R"({"format": 1, "areas": {"3": "Water"}, "agent": {"radius": 0},
  "triangles": [
    {"vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]], "indices": [0, 1, 2, 0, 2, 3]},
    {"area": "Water", "vertices": [[10, 0, -10], [10, 0, 10], [20, 0, 10], [20, 0, -10]], "indices": [0, 1, 2, 0, 2, 3]}
  ]})";

// Guards against samples missing the mesh, landing off it, or ignoring the distance limit and the area mask.
TEST_F(NavMeshTest, SamplesTheNearestPointInTheMask) {
  ASSERT_TRUE(add(build(kFloor)).valid());
  const int water = NavMesh::GetAreaFromName("Water");
  EXPECT_EQ(water, 3);
  struct Case {
    Vector3 from;
    float dist;
    int mask;
    bool hit;
    Vector3 at;
    int areaBit;
  } cases[] = {
      {{1, 0.5f, 2}, 1.0f, NavMesh::AllAreas, true, {1, 0, 2}, 1},      // straight down onto the floor
      {{1, 1.5f, 2}, 1.0f, NavMesh::AllAreas, false, {}, 0},            // the floor is beyond the limit
      {{15, 0.2f, 0}, 1.0f, NavMesh::AllAreas, true, {15, 0, 0}, 1 << 3},  // water
      {{15, 0.2f, 0}, 1.0f, 1 << 0, false, {}, 0},                      // water left out of the mask
      {{10.5f, 0, 0}, 1.0f, 1 << 0, true, {10, 0, 0}, 1},               // the walkable edge beside the water
      {{30, 0, 0}, 5.0f, NavMesh::AllAreas, false, {}, 0},              // far off the mesh
      {{0, 0, 0}, 1.0f, 0, false, {}, 0},                               // empty mask
      {{0, 0, 0}, 0.0f, NavMesh::AllAreas, false, {}, 0},               // no distance
      {{0, 0, 0}, NAN, NavMesh::AllAreas, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << "," << c.from.z << " d " << c.dist);
    NavMeshHit h = sample(c.from, c.dist, c.mask);
    ASSERT_EQ(h.hit, c.hit);
    if (c.hit) {
      EXPECT_NEAR(h.position.x, c.at.x, 0.25f);
      EXPECT_NEAR(h.position.y, c.at.y, 0.01f);
      EXPECT_NEAR(h.position.z, c.at.z, 0.25f);
      EXPECT_NEAR(h.distance, Vector3::Distance(h.position, c.from), 1e-4f);
      EXPECT_EQ(h.mask, c.areaBit);
    } else {
      EXPECT_TRUE(std::isinf(h.position.x) && std::isinf(h.distance));
    }
  }
  EXPECT_EQ(NavMesh::GetAreaFromName("Walkable"), 0);
  EXPECT_EQ(NavMesh::GetAreaFromName("Jump"), 2);
  EXPECT_EQ(NavMesh::GetAreaFromName("Lava"), -1);
}

// Guards against marked boxes and planes of a scene being built in the wrong place (their transform, scale and
// rotation ignored), inactive objects being baked, or "Not Walkable" geometry becoming walkable.
TEST_F(NavMeshTest, BuildsFromTheShapesOfADescription) {
  const std::string scene = R"({"format": 1, "objects": [
    {"name": "Ground", "transform": {"position": [0, 0, 0], "scale": [2, 1, 2]},
     "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [10, 0, 10]}}]},
    {"name": "Crate", "transform": {"position": [30, 0, 0], "euler": [0, 45, 0]},
     "components": [{"type": "NavMeshSource", "fields": {"center": [0, 1, 0], "size": [6, 2, 6]}}]},
    {"name": "Hidden", "active": false, "transform": {"position": [60, 0, 0]},
     "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [10, 0, 10]}}]},
    {"name": "Pit", "transform": {"position": [0, 0, 40]},
     "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [10, 0, 10], "area": "Not Walkable"}}]}
  ]})";
  ASSERT_TRUE(add(build(R"({"format": 1, "agent": {"radius": 0}, "sources": ["s/1.scene.json"]})",
                        {{"s/1.scene.json", scene}}))
                  .valid());
  EXPECT_TRUE(sample({9.5f, 0.3f, -9.5f}).hit);  // the scaled plane reaches 10 out
  EXPECT_FALSE(sample({12, 0.3f, 0}, 0.5f).hit);
  NavMeshHit top = sample({30, 2.5f, 0});  // the crate's top at y 2
  ASSERT_TRUE(top.hit);
  EXPECT_NEAR(top.position.y, 2.0f, 0.01f);
  EXPECT_TRUE(sample({30 + 4.0f, 2.3f, 0}, 0.5f).hit);    // a corner, turned 45 degrees, reaches 4.24 out
  EXPECT_FALSE(sample({32.6f, 2.3f, 2.6f}, 0.5f).hit);    // inside the unturned box, off the turned one
  EXPECT_FALSE(sample({60, 0.3f, 0}, 1.0f).hit);         // inactive
  EXPECT_FALSE(sample({0, 0.3f, 40}, 1.0f).hit);         // not walkable
}

// Guards against an added mesh ignoring its placement, or a removed one still answering.
TEST_F(NavMeshTest, InstancesArePlacedAndRemoved) {
  const Bytes floor = build(kFloor);
  auto moved = add(floor, {100, 5, 0}, Quaternion::Euler(0, 90, 0));
  ASSERT_TRUE(moved.valid());
  NavMeshHit h = sample({100, 5.5f, -15}, 1.0f);  // the water strip, turned to run along -z
  ASSERT_TRUE(h.hit);
  EXPECT_EQ(h.mask, 1 << 3);
  EXPECT_NEAR(h.position.y, 5.0f, 0.01f);
  EXPECT_FALSE(sample({15, 0.5f, 0}).hit);
  moved.Remove();
  EXPECT_FALSE(moved.valid());
  EXPECT_FALSE(sample({100, 5.5f, -15}).hit);
  EXPECT_EQ(NavMesh::meshCount(), 0);
}

// Guards against a stored mesh changing on its way through the bytes.
TEST_F(NavMeshTest, StoredFormRoundTrips) {
  const Bytes bytes = build(kFloor);
  NavMeshBlob b = NavMeshBlob::read(bytes, "test");
  EXPECT_EQ(b.write(), bytes);
  EXPECT_EQ(b.areaNames[3], "Water");
  EXPECT_EQ(b.areaFromName("Not Walkable"), 1);
  EXPECT_GT(b.polyCount(), 0u);
}

// Guards against a malformed stored mesh crashing the navigation library or being taken as a mesh.
TEST_F(NavMeshTest, MalformedStoredMeshesAreRefused) {
  const Bytes good = build(kFloor);
  const NavMeshBlob b = NavMeshBlob::read(good, "test");
  auto edited = [&](auto edit) {
    NavMeshBlob c = b;
    edit(c);
    return c.write();
  };
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "VMNAVMSH"},
      {"text", bytesOf("hello, navigation"), "VMNAVMSH"},
      {"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "truncated"},
      {"trailing", [&] { Bytes t = good; t.push_back(0); return t; }(), "bytes follow"},
      {"version", [&] { Bytes t = good; t[8] = 9; return t; }(), "version 9"},
      {"vertex", edited([](NavMeshBlob& c) { c.polys[0] = 60000; }), "out of range"},
      {"neighbour", edited([](NavMeshBlob& c) { c.polys[c.vertsPerPoly] = 0x7000; }), "neighbour"},
      {"area", edited([](NavMeshBlob& c) { c.areas[0] = 40; }), "area 40"},
      {"cell", edited([](NavMeshBlob& c) { c.cellSize = 0.001f; }), "at least"},
      {"bounds", edited([](NavMeshBlob& c) { c.bmax[0] = 1e7f; }), "beyond"},
      {"detail vertex", edited([](NavMeshBlob& c) { c.detailVerts[0] = 3e38f; }), "beyond"},
      {"detail", edited([](NavMeshBlob& c) { c.detailMeshes[1] = 100000; }), "detail"},
      {"detail triangle", edited([](NavMeshBlob& c) { c.detailTris[0] = 200; }), "detail triangle"},
      {"no polygons", edited([](NavMeshBlob& c) {
         c.polys.clear();
         c.areas.clear();
         c.detailMeshes.clear();
       }),
       "no polygons"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      NavMeshBlob::read(c.bytes, "\"bad.nav\"");
      ADD_FAILURE() << "accepted";
    } catch (const BundleError& e) {
      EXPECT_THAT(e.what(), HasSubstr("\"bad.nav\""));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // Through an asset, a malformed mesh is an error line and an instance that is not valid.
  std::string logged;
  engine::Log::setSink([&](engine::LogType, std::string_view line) { logged += std::string(line) + "\n"; });
  engine::NavMeshData data("Assets/Game/bad.nav", bytesOf("junk"));
  EXPECT_FALSE(NavMesh::AddNavMeshData(&data).valid());
  EXPECT_FALSE(NavMesh::AddNavMeshData(nullptr).valid());
  engine::Log::resetSink();
  EXPECT_THAT(logged, HasSubstr("Assets/Game/bad.nav"));
  EXPECT_EQ(NavMesh::meshCount(), 0);
}

// Guards against bad build descriptions passing silently or failing without saying why.
TEST_F(NavMeshTest, BadBuildDescriptionsSayWhy) {
  const std::string tri = R"("triangles": [{"vertices": [[0,0,0],[0,0,10],[10,0,0]], "indices": [0,1,2]}])";
  struct Case {
    std::string json;
    const char* message;
  } cases[] = {
      {"[]", "not a JSON object"},
      {R"({"format": 2})", "\"format\" must be 1"},
      {R"({"format": 1, "colour": 1})", "unknown member \"colour\""},
      {R"({"format": 1})", "no geometry"},
      {R"({"format": 1, "areas": {"2": "Mud"}, )" + tri + "}", "area \"2\" is not 3-31"},
      {R"({"format": 1, "areas": {"3": "Jump"}, )" + tri + "}", "used twice"},
      {R"({"format": 1, "triangles": [{"area": "Lava", "vertices": [[0,0,0],[0,0,1],[1,0,0]], "indices": [0,1,2]}]})",
       "no area is named \"Lava\""},
      {R"({"format": 1, "triangles": [{"vertices": [[0,0,0]], "indices": [0,1,2]}]})", "names no vertex"},
      {R"({"format": 1, "cellSize": 0.001, )" + tri + "}", "at least 0.01"},
      {R"({"format": 1, "cellSize": 0.02, "triangles": [{"vertices": [[0,0,0],[0,0,100],[100,0,0]], "indices": [0,1,2]}]})",
       "raise \"cellSize\""},
      {R"({"format": 1, "triangles": [{"vertices": [[0,0,0],[0,0,1],[1e9,0,0]], "indices": [0,1,2]}]})",
       "beyond 1000000"},
      {R"({"format": 1, "agent": {"height": 0}, )" + tri + "}", "height above 0"},
      {R"({"format": 1, "agent": {"radius": 100}, )" + tri + "}", "nothing is walkable"},
      {R"({"format": 1, "sources": ["a.txt"]})", "neither NAME.scene.json"},
      {R"({"format": 1, "sources": ["s.scene.json"]})", "no file s.scene.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_THAT(buildError(c.json), HasSubstr(c.message));
  }
  const std::string badField = R"({"format": 1, "objects": [{"name": "Box",
    "components": [{"type": "NavMeshSource", "fields": {"shape": "sphere"}}]}]})";
  EXPECT_THAT(buildError(R"({"format": 1, "sources": ["s.scene.json"]})", {{"s.scene.json", badField}}),
              HasSubstr("\"Box\": NavMeshSource: \"shape\" must be"));
}

// Guards against a surface component not adding its mesh while enabled, at its object's placement, or
// leaving it behind when switched off or destroyed.
TEST_F(NavMeshTest, SurfaceComponentAddsWhileEnabled) {
  engine::Engine eng;
  engine::NavMeshData data("Assets/Game/floor.nav", build(kFloor));
  auto* go = engine::GameObject::Create("Floor");
  go->transform()->setPosition({0, 10, 0});
  auto* surface = go->AddComponent<NavMeshSurface>();
  EXPECT_EQ(NavMesh::meshCount(), 0);
  surface->navMeshData = &data;
  surface->UpdateNavMesh();
  EXPECT_TRUE(sample({0, 10.5f, 0}).hit);
  go->SetActive(false);
  EXPECT_EQ(NavMesh::meshCount(), 0);
  go->SetActive(true);
  EXPECT_TRUE(sample({0, 10.5f, 0}).hit);
  engine::Object::DestroyImmediate(go);
  EXPECT_EQ(NavMesh::meshCount(), 0);
}

}  // namespace
