/*
 * Checks 3D and 2D physics through Lua: queries, argument errors, moving bodies and contact
 * records. Three of the tests build the same small scene from kScene, and its globals V, box and
 * ray feed the snippets that follow. Queries run straight after the setup without a step, while
 * motion needs engine.step() with a fixed step length. The contact test fills the records in C++
 * and passes them over as globals, so no simulation is involved there.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics2D.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using PhysicsLua = LuaExportTest;

// Along the ray on +Z the crate's near face is at 10 - 1 = 9 and the sphere's surface at 20 - 1 =
// 19; the distances in the tests come from these. The sphere is on layer 8, which is mask bit 1 <<
// 8 = 256. The crate object itself is a local, so later snippets have to find it by name.
const char* kScene = R"(
  V = Engine.Vector3
  local go = Engine.GameObject("crate")
  go.transform.position = V(0, 0, 10)
  box = go:AddComponent("BoxCollider")
  box.size = V(2, 2, 2)
  local far = Engine.GameObject("far")
  far.layer = 8
  far.transform.position = V(0, 0, 20)
  far:AddComponent(Engine.SphereCollider).radius = 1
  ray = Engine.Ray(V(0, 0, 0), V(0, 0, 1))
)";

// Guards against casts that do not give their hit as an extra result, overloads that pick the
// wrong form, hits that lose the collider or its object, or masks and distances ignored.
TEST_F(PhysicsLua, RaycastGivesItsHitAfterTheAnswer) {
  run(kScene);
  // The direction (0, 0, 5) must be normalised, or the distance would not come out as 19. Mask 256
  // selects the sphere alone, and subtracting 256 from AllLayers leaves the crate alone. A length
  // of 8.5 stops short of the face at 9, and a miss still gives a record, one whose collider is
  // nil. DefaultRaycastLayers is -5, which is every bit set except bit 2.
  const char* cases[] = {
      "local hit, info = Engine.Physics.Raycast(ray, 100); return hit and info.distance == 9",
      "local hit, info = Engine.Physics.Raycast(ray); return info.collider == box and info.gameObject.name == 'crate'",
      "local hit, info = Engine.Physics.Raycast(ray); return info.transform == box.transform and info.point.z == 9",
      "local hit, info = Engine.Physics.Raycast(ray); return info.normal == V(0, 0, -1) and info.rigidbody == nil",
      "local hit, info = Engine.Physics.Raycast(V(0, 0, 0), V(0, 0, 5), 100, 256); return hit and info.distance == 19",
      "local hit, info = Engine.Physics.Raycast(ray, 8.5); return hit == false and info.collider == nil",
      "local all = Engine.Physics.RaycastAll(ray); return #all == 2 and all[1].distance == 9 and all[2].distance == 19",
      "return #Engine.Physics.RaycastAll(ray, 100, Engine.Physics.AllLayers - 256) == 1",
      "return Engine.Physics.DefaultRaycastLayers == -5 and Engine.Physics.gravity.y < -9.8",
      "local hit, info = box:Raycast(ray, 100); return hit and info.collider == box",
      "return crate == nil and Engine.GameObject.Find('crate'):GetComponent(Engine.BoxCollider) == box",
      "return Engine.GameObject.Find('far'):GetComponent('Collider').radius == 1",
      "return #Engine.Physics.OverlapSphere(V(0, 0, 9), 0.5) == 1 and Engine.Physics.CheckBox(V(0, 0, 20), V(1, 1, 1))",
      "return box.bounds.center == V(0, 0, 10) and box.bounds.extents == V(1, 1, 1)",
  };
  for (const char* c : cases) EXPECT_TRUE(eval<bool>(c)) << c;
  // The hit record outlives the collider: its distance stays readable while the collider turns to
  // nil. DestroyImmediate acts within the call, so no step is needed.
  run("local _, info = Engine.Physics.Raycast(ray); kept = info; Engine.Object.DestroyImmediate(box.gameObject)");
  EXPECT_TRUE(eval<bool>("return kept.collider == nil and kept.distance == 9"));
  // With the crate gone the next surface is at 19, beyond the length of 15.
  EXPECT_TRUE(eval<bool>("return Engine.Physics.Raycast(ray, 15) == false"));
}

// Guards against bad arguments crashing instead of raising an error that names the call.
TEST_F(PhysicsLua, BadArgumentsRaiseClearErrors) {
  run(kScene);
  EXPECT_NE(errorOf("Engine.Physics.Raycast('up')").find("Raycast"), std::string::npos);
  EXPECT_NE(errorOf("Engine.Physics.OverlapSphere(V(0, 0, 0))").find("OverlapSphere"), std::string::npos);
  EXPECT_NE(errorOf("box.size = 3").find("size"), std::string::npos);
  // The refused calls must leave the existing objects usable.
  EXPECT_TRUE(eval<bool>("return box.gameObject ~= nil"));
}

// Guards against bodies from Lua not moving at the fixed step, and against the description
// types losing their fields to the script registration.
TEST_F(PhysicsLua, BodiesMoveAndDescriptionsKeepTheirFields) {
  // Set before any step, since the distance checked below depends on it.
  engine.setHeadlessStep(0.02);
  // Gravity is off for the ball so that its velocity alone moves it. The falling circle starts at
  // x = 10, out of the way of the 2D rays cast along x = 0.
  run(R"(
    local go = Engine.GameObject("ball")
    go:AddComponent("SphereCollider")
    body = go:AddComponent("Rigidbody")
    body.useGravity = false
    body.velocity = Engine.Vector3(1, 0, 0)
    body.constraints = Engine.RigidbodyConstraints.FreezeRotation
    local flat = Engine.GameObject("flat")
    flat.transform.position = Engine.Vector3(0, 5, 0)
    flat:AddComponent("BoxCollider2D").size = Engine.Vector2(2, 2)
    falling = Engine.GameObject("falling")
    falling.transform.position = Engine.Vector3(10, 0, 0)
    falling:AddComponent("CircleCollider2D")
    falling:AddComponent("Rigidbody2D")
  )");
  // Ten steps of 0.02 seconds at speed 1 move the ball 10 * 0.02 * 1 = 0.2 along x.
  for (int i = 0; i < 10; ++i) engine.step();
  EXPECT_NEAR(eval<double>("return body.position.x"), 0.2, 1e-4);
  EXPECT_EQ(eval<int>("return body.constraints"), 112);
  EXPECT_TRUE(eval<bool>("return falling.transform.position.y < -0.1"));
  // The 2D cast returns one hit record instead of an answer plus a record. The flat box is 2 high
  // and centred at y = 5, so its lower edge is 4 from the origin.
  EXPECT_TRUE(eval<bool>(
      "local hit = Engine.Physics2D.Raycast(Engine.Vector2(0, 0), Engine.Vector2(0, 1)); "
      "return hit.collider ~= nil and math.abs(hit.distance - 4) < 1e-4 and hit.transform.gameObject.name == 'flat'"));
  // A 2D miss is recognised by the nil collider, as the record itself is still returned.
  EXPECT_TRUE(
      eval<bool>("return Engine.Physics2D.Raycast(Engine.Vector2(0, 0), Engine.Vector2(0, -1)).collider == nil"));
  for (const char* type : {"BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider", "PlaneCollider",
                           "Rigidbody", "BoxCollider2D", "CircleCollider2D", "Rigidbody2D"}) {
    auto entry = engine::ComponentRegistry::Find(type);
    // Stops the test here, because the next line dereferences the entry.
    ASSERT_TRUE(entry.has_value()) << type;
    EXPECT_TRUE(static_cast<bool>(entry->setFields)) << type;
  }
}

// Guards against contact records reaching Lua without their other collider or points, as a
// component passing its OnCollisionEnter on to a script hands them over.
TEST_F(PhysicsLua, ContactRecordsReadFromLua) {
  run(kScene);
  // Fetches the scripted collider as a C++ pointer; a missing or mistyped global becomes null and
  // ends the test before it is stored in the record.
  auto* box = lua.getGlobal<engine::physics::BoxCollider*>("box").value_or(nullptr);
  ASSERT_NE(box, nullptr);
  engine::physics::Collision col;
  // Lua reads this member as collider and derives gameObject from it, which is why the crate's
  // name is expected.
  col.otherCollider = box;
  col.relativeVelocity = {0, 2, 0};
  col.contacts.push_back({{1, 2, 3}, {0, 1, 0}, -0.01f});
  lua.setGlobal("col", col);
  EXPECT_TRUE(eval<bool>(
      "return col.collider == box and col.gameObject.name == 'crate' and col.contactCount == 1 and "
      "col.contacts[1].normal == V(0, 1, 0) and col.contacts[1].point == V(1, 2, 3) and col.relativeVelocity.y == 2"));
  // Leaves the other collider unset, which has to read as nil in Lua rather than raise. The count
  // of 1 follows from the single point.
  engine::physics::Collision2D flat;
  flat.points = {{1, 2}};
  flat.normal = {0, 1};
  lua.setGlobal("flat", flat);
  EXPECT_TRUE(eval<bool>("return flat.collider == nil and flat.contactCount == 1 and flat.points[1].y == 2"));
}

}  // namespace
}  // namespace vastmoor::testing
