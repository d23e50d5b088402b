/*
 * Checks the 3D queries against small scenes whose answers can be worked out by hand: rays,
 * overlap probes and world bounds. The first test runs a table in which each row builds one
 * collider, casts a ray through the whole world and at that collider alone, and destroys it before
 * the next row. The later tests keep several colliders alive to check masks, reach and result
 * order, or change one collider between queries. No engine step is run, so a query has to pick up
 * moved transforms and changed flags by itself.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/test/PhysicsTestSupport.h"

namespace physicstest {
namespace {

using engine::Quaternion;
using engine::Ray;
using namespace engine::physics;
using Raycasts = PhysicsTest;

// Guards against shapes answering rays at the wrong point, normal or distance, ignoring the
// object's rotation and scale, hitting from behind or from inside, or missing an exact graze.
TEST_F(Raycasts, EachShapeAnswersAtTheHandComputedPoint) {
  // For the slanted plane case: from height 10 the ray goes 10 down and 10 forward, so it travels
  // 10 * sqrt(2) = 14.14. The direction given there has length sqrt(2), so distances are in world
  // units, not multiples of that vector.
  const float root2 = std::sqrt(2.0f);
  // With the triangles 0,1,2 and 0,2,3 the edges (0,2,0) and (2,2,0) have the cross product
  // (0,0,-4), so the quad faces -Z. Reversing the winding would swap the front and back face
  // cases.
  std::vector<Vector3> quad = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  struct Case {
    const char* what;
    // Deferred, so filling the table creates no colliders; otherwise they would all stand in the
    // scene at once and block each other's rays.
    std::function<Collider*()> build;
    Ray ray;
    bool hit;
    // Compared only when a hit is expected; the rows that miss leave these empty.
    Vector3 point, normal;
    float distance;
  } cases[] = {
      {"box face",
       [&] {
         auto* b = make<BoxCollider>("box", {0, 0, 10});
         b->setSize({2, 2, 2});
         return b;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 9},
       {0, 0, -1},
       9},
      {"box turned a quarter about Y",
       [&] {
         auto* b = make<BoxCollider>("box", {0, 0, 10});
         // The quarter turn lays the 4-long side along X and leaves a depth of 1 along Z, so the
         // face is at 10 - 0.5. With the rotation ignored it would be at 8.
         b->setSize({1, 1, 4});
         b->transform()->setRotation(Quaternion::Euler(0, 90, 0));
         return b;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 9.5f},
       {0, 0, -1},
       9.5f},
      {"box scaled twice",
       [&] {
         auto* b = make<BoxCollider>("box", {0, 0, 10});
         // The default edge of 1 becomes 2, which puts the near face at 10 - 1 = 9.
         b->transform()->setLocalScale({2, 2, 2});
         return b;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 9},
       {0, 0, -1},
       9},
      {"box centre offset and scaled",
       [&] {
         auto* b = make<BoxCollider>("box", {0, 0, 10});
         // The offset is scaled with the object: the centre lies at 10 + 1 * 2 = 12 and the half
         // depth is 1. An unscaled offset would put the near face at 10.
         b->setCenter({0, 0, 1});
         b->transform()->setLocalScale({1, 1, 2});
         return b;  // spans z 11..13
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 11},
       {0, 0, -1},
       11},
      {"box edge graze",
       [&] {
         // The ray runs exactly along the edge x = y = 0.5, so the border counts as part of the
         // box.
         return make<BoxCollider>("box", {0, 0, 5});
       },
       Ray({0.5f, 0.5f, 0}, {0, 0, 1}),
       true,
       {0.5f, 0.5f, 4.5f},
       {0, 0, -1},
       4.5f},
      {"box just past the edge",
       [&] {
         return make<BoxCollider>("box", {0, 0, 5});
       },
       Ray({0.5001f, 0, 0}, {0, 0, 1}),
       false,
       {},
       {},
       0},
      {"box behind the origin",
       [&] {
         return make<BoxCollider>("box", {0, 0, -10});
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       false,
       {},
       {},
       0},
      {"ray starting inside a box",
       [&] {
         // The ray starts at the centre, and neither a hit at distance 0 nor one on the exit face
         // at 0.5 is accepted.
         return make<BoxCollider>("box", {0, 0, 0});
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       false,
       {},
       {},
       0},
      {"sphere",
       [&] {
         auto* s = make<SphereCollider>("ball", {0, 0, 5});
         s->setRadius(1);
         return s;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 4},
       {0, 0, -1},
       4},
      {"sphere grows with its largest scale",
       [&] {
         auto* s = make<SphereCollider>("ball", {0, 0, 5});
         // The default radius of 0.5 takes the largest factor, 3, although that is on Y and the
         // ray runs along Z: 5 - 1.5 = 3.5.
         s->transform()->setLocalScale({1, 3, 1});
         return s;  // radius 1.5
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 3.5f},
       {0, 0, -1},
       3.5f},
      {"sphere tangent graze",
       [&] {
         // The ray passes at x = 1, exactly one radius from the centre, and touches at a single
         // point where the normal is at right angles to it.
         auto* s = make<SphereCollider>("ball", {0, 0, 5});
         s->setRadius(1);
         return s;
       },
       Ray({1, 0, 0}, {0, 0, 1}),
       true,
       {1, 0, 5},
       {1, 0, 0},
       5},
      {"sphere just missed",
       [&] {
         auto* s = make<SphereCollider>("ball", {0, 0, 5});
         s->setRadius(1);
         return s;
       },
       Ray({1.001f, 0, 0}, {0, 0, 1}),
       false,
       {},
       {},
       0},
      {"sphere behind the origin",
       [&] {
         return make<SphereCollider>("ball", {0, 0, -5});
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       false,
       {},
       {},
       0},
      {"capsule side",
       [&] {
         auto* c = make<CapsuleCollider>("pill", {0, 0, 5});
         // The height includes both round caps: with the default radius of 0.5, a height of 3
         // leaves a straight part 2 long. This ray meets it at 5 - 0.5.
         c->setHeight(3);
         return c;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 4.5f},
       {0, 0, -1},
       4.5f},
      {"capsule top cap from above",
       [&] {
         auto* c = make<CapsuleCollider>("pill", {0, 0, 5});
         c->setHeight(3);
         return c;  // y -1.5..1.5
       },
       Ray({0, 5, 5}, {0, -1, 0}),
       true,
       {0, 1.5f, 5},
       {0, 1, 0},
       3.5f},
      {"capsule along Z meets its end",
       [&] {
         auto* c = make<CapsuleCollider>("pill", {0, 0, 5});
         c->setHeight(3);
         // Direction 2 lays the long axis along Z, so the end is at 5 - 1.5 = 3.5 instead of the
         // side at 4.5.
         c->setDirection(2);
         return c;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 3.5f},
       {0, 0, -1},
       3.5f},
      {"mesh front face",
       [&] {
         auto* m = make<MeshCollider>("quad", {0, 0, 10});
         // The ray at x = y = 0 runs through the diagonal 0-2 that both triangles share, so it
         // also shows that nothing slips through the seam.
         m->SetMesh(quad, {0, 1, 2, 0, 2, 3});
         return m;
       },
       Ray({0, 0, 0}, {0, 0, 1}),
       true,
       {0, 0, 10},
       {0, 0, -1},
       10},
      {"mesh corner graze",
       [&] {
         auto* m = make<MeshCollider>("quad", {0, 0, 10});
         // The ray meets vertex 2, a corner of both triangles.
         m->SetMesh(quad, {0, 1, 2, 0, 2, 3});
         return m;
       },
       Ray({1, 1, 0}, {0, 0, 1}),
       true,
       {1, 1, 10},
       {0, 0, -1},
       10},
      {"mesh back face",
       [&] {
         auto* m = make<MeshCollider>("quad", {0, 0, 10});
         // Same winding, but the ray comes from z = 20 and meets the side facing away: meshes are
         // one-sided.
         m->SetMesh(quad, {0, 1, 2, 0, 2, 3});
         return m;
       },
       Ray({0, 0, 20}, {0, 0, -1}),
       false,
       {},
       {},
       0},
      {"plane from above at 45 degrees",
       [&] {
         return make<PlaneCollider>("ground", {0, 0, 0});
       },
       Ray({0, 10, 0}, {0, -1, 1}),
       true,
       {0, 0, 10},
       {0, 1, 0},
       10 * root2},
      {"plane from below",
       [&] {
         return make<PlaneCollider>("ground", {0, 0, 0});
       },
       Ray({0, -5, 0}, {0, 1, 0}),
       false,
       {},
       {},
       0},
      {"plane along the ray",
       [&] {
         // The ray stays at height 1 and is at right angles to the plane's normal, so there is no
         // crossing point to compute.
         return make<PlaneCollider>("ground", {0, 0, 0});
       },
       Ray({0, 1, 0}, {1, 0, 0}),
       false,
       {},
       {},
       0},
  };
  for (const auto& c : cases) {
    Collider* col = c.build();
    RaycastHit hit;
    const bool got = Physics::Raycast(c.ray, hit, 1000.0f);
    RaycastHit own;
    // The collider's own cast has to agree with the world query on whether there is a hit; its
    // point and normal are not compared.
    EXPECT_EQ(col->Raycast(c.ray, own, 1000.0f), c.hit) << c.what;
    ASSERT_EQ(got, c.hit) << c.what;
    if (c.hit) {
      expectNear(hit.point, c.point, 1e-4f, c.what);
      expectNear(hit.normal, c.normal, 1e-4f, c.what);
      EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.what;
      EXPECT_EQ(hit.collider(), col) << c.what;
      EXPECT_EQ(hit.transform(), col->transform()) << c.what;
      EXPECT_EQ(hit.gameObject(), col->gameObject()) << c.what;
    }
    // Immediate, because no frame is stepped here and a leftover collider would stand in the way
    // of the next row's ray.
    engine::Object::DestroyImmediate(col->gameObject());
  }
}

// Guards against masks, distances and the hit order being ignored: RaycastAll must be sorted
// by distance whatever the scene order.
TEST_F(Raycasts, LayerMasksMaxDistanceAndOrder) {
  // Created out of distance order, so a result in creation order would fail.
  make<BoxCollider>("far", {0, 0, 15}, 9);
  make<BoxCollider>("near", {0, 0, 5}, 0);
  make<BoxCollider>("middle", {0, 0, 10}, 8);
  make<BoxCollider>("ignored", {0, 0, 20}, 2);  // the "Ignore Raycast" layer
  const Ray ray({0, 0, 0}, {0, 0, 1});
  // Writes each hit as name@distance in tenths, truncated: a unit box at z = 5 has its near face
  // at 4.5 and reads "near@45 ".
  auto names = [](const std::vector<RaycastHit>& hits) {
    std::string s;
    for (const auto& h : hits)
      s += h.gameObject()->name() + "@" + std::to_string(static_cast<int>(h.distance * 10)) + " ";
    return s;
  };
  // The distance limit is inclusive: 9.5 still reaches the face of "middle", while 9.0 stops short
  // of it.
  struct Case {
    const char* what;
    float maxDistance;
    int mask;
    // Also the source for the other two queries: its first name is the nearest hit, and an empty
    // text means no hit.
    std::string all;
  } cases[] = {
      {"default layers skip Ignore Raycast", 1000, Physics::DefaultRaycastLayers, "near@45 middle@95 far@145 "},
      {"every layer", 1000, Physics::AllLayers, "near@45 middle@95 far@145 ignored@195 "},
      {"one layer", 1000, 1 << 8, "middle@95 "},
      {"two layers", 1000, (1 << 8) | (1 << 9), "middle@95 far@145 "},
      {"no layer", 1000, 0, ""},
      {"short of the second", 9.0f, Physics::AllLayers, "near@45 "},
      {"exactly at the second", 9.5f, Physics::AllLayers, "near@45 middle@95 "},
      {"negative distance", -1.0f, Physics::AllLayers, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(Physics::RaycastAll(ray, c.maxDistance, c.mask)), c.all) << c.what;
    auto first = RaycastFirst(ray, c.maxDistance, c.mask);
    EXPECT_EQ(first.has_value(), !c.all.empty()) << c.what;
    if (first) {
      // A prefix test: rfind with start 0 can match only at the beginning.
      EXPECT_EQ(c.all.rfind(first->gameObject()->name() + "@", 0), 0u) << c.what;
    }
    EXPECT_EQ(Physics::Raycast(ray, c.maxDistance, c.mask), !c.all.empty()) << c.what;
  }
}

// Guards against rays meeting triggers, switched-off colliders, inactive or destroyed objects,
// or colliders left where they were before a script moved them.
TEST_F(Raycasts, OnlyLiveSolidCollidersWhereTheyAreNow) {
  const Ray ray({0, 0, 0}, {0, 0, 1});
  auto* box = make<BoxCollider>("box", {0, 0, 5});
  // Asks anew on each call, so every check below sees the collider's present state.
  auto firstName = [&] {
    auto h = RaycastFirst(ray, 1000, Physics::AllLayers);
    return h ? h->gameObject()->name() + "@" + std::to_string(h->distance) : std::string("none");
  };
  EXPECT_EQ(firstName(), "box@4.500000");
  box->transform()->setPosition({0, 0, 8});  // a script moves it
  EXPECT_EQ(firstName(), "box@7.500000");
  expectNear(box->bounds().center, {0, 0, 8}, 1e-5f, "bounds follow the move");
  box->setIsTrigger(true);
  EXPECT_EQ(firstName(), "none");
  Physics::setQueriesHitTriggers(true);
  EXPECT_EQ(firstName(), "box@7.500000");
  // Put back at once, since this setting belongs to Physics and not to the one collider.
  Physics::setQueriesHitTriggers(false);
  box->setIsTrigger(false);
  box->setEnabled(false);
  EXPECT_EQ(firstName(), "none");
  box->setEnabled(true);
  box->gameObject()->SetActive(false);
  EXPECT_EQ(firstName(), "none");
  box->gameObject()->SetActive(true);
  EXPECT_EQ(firstName(), "box@7.500000");
  engine::Object::DestroyImmediate(box->gameObject());
  EXPECT_EQ(firstName(), "none");
  EXPECT_TRUE(Physics::RaycastAll(ray).empty());
}

// Guards against world bounds that leave out the object's placement, rotation or scale.
TEST_F(Raycasts, BoundsAreInWorldSpaceUnderTheTransform) {
  // The centre is 10 + 1 * 2 = 12, the offset being scaled by 2 on X. The extents are half sizes
  // after scaling: 1 * 2 / 2, 2 / 2 and 3 / 2.
  auto* box = make<BoxCollider>("box", {10, 0, 0});
  box->setSize({1, 2, 3});
  box->setCenter({1, 0, 0});
  box->transform()->setLocalScale({2, 1, 1});
  expectNear(box->bounds().center, {12, 0, 0}, 1e-5f, "box centre");
  expectNear(box->bounds().extents, {1, 1, 1.5f}, 1e-5f, "box extents");
  box->setCenter({});
  // The scale of 2 on X still holds, so the half sizes (1, 1, 1.5) swap X and Z under the quarter
  // turn.
  box->transform()->setRotation(Quaternion::Euler(0, 90, 0));
  expectNear(box->bounds().extents, {1.5f, 1, 1}, 1e-5f, "turned box extents");
  auto* ball = make<SphereCollider>("ball", {0, 3, 0});
  // The largest factor widens the sphere on all axes: 0.5 * 4 = 2.
  ball->transform()->setLocalScale({1, 1, 4});
  expectNear(ball->bounds().extents, {2, 2, 2}, 1e-5f, "sphere extents");
  auto* pill = make<CapsuleCollider>("pill", {0, 0, 0});
  // Along X the default height of 2 gives a half length of 1, and the radius gives 0.5 on the
  // other axes.
  pill->setDirection(0);
  expectNear(pill->bounds().extents, {1, 0.5f, 0.5f}, 1e-5f, "capsule extents");
  auto* ground = make<PlaneCollider>("ground", {0, -1, 0});
  EXPECT_EQ(ground->bounds().extents.y, 0.0f);
  EXPECT_TRUE(std::isinf(ground->bounds().extents.x));
}

// Guards against overlap tests that see colliders out of reach, ignore masks and triggers,
// or miss a collider a script has just moved.
TEST_F(Raycasts, OverlapTestsFindWhatTouchesTheProbe) {
  auto* ball = make<SphereCollider>("ball", {1.4f, 0, 0});  // 0.1 inside a probe of radius 1
  auto* near = make<BoxCollider>("near", {0, 0, 1.4f});     // face at 0.9
  make<BoxCollider>("far", {0, 0, 1.6f});                   // face at 1.1
  // Its face is at x = -0.7, within reach, so only a layer mask keeps it out.
  make<BoxCollider>("other layer", {-1.2f, 0, 0}, 8);
  // Also in reach, with its face at y = -0.7, but left out of the results as a trigger.
  auto* trigger = make<BoxCollider>("trigger", {0, -1.2f, 0});
  trigger->setIsTrigger(true);
  // Joined without sorting, so the expected texts also fix the order of the results, here the
  // order of creation.
  auto names = [](const std::vector<Collider*>& cs) {
    std::string s;
    for (auto* c : cs) s += c->name() + ";";
    return s;
  };
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.0f)), "ball;near;other layer;");
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.0f, 1 << 0)), "ball;near;");
  // The second argument holds half sizes: this box reaches 0.5, short of the closest faces at 0.7.
  EXPECT_EQ(names(Physics::OverlapBox({0, 0, 0}, {0.5f, 0.5f, 0.5f})), "");
  EXPECT_EQ(names(Physics::OverlapBox({0, 0, 0}, {0.95f, 0.5f, 0.95f})), "ball;near;other layer;");
  // A reach of 0.85 on Z stops before the face of "near" at 0.9, while 0.95 on X still meets the
  // ball.
  EXPECT_EQ(names(Physics::OverlapBox({0, 0, 0}, {0.95f, 0.5f, 0.85f})), "ball;other layer;");
  EXPECT_TRUE(Physics::CheckSphere({0, 0, 0}, 1.0f));
  EXPECT_FALSE(Physics::CheckBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
  near->transform()->setPosition({0, 0, 5});
  ball->transform()->setPosition({0, 0, -5});
  // The mask is needed because "other layer" has not moved and still touches the probe.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.0f, 1 << 0)), "");
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1.0f).empty());
}

}  // namespace
}  // namespace physicstest
