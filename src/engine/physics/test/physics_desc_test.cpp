/*
 * Sends 3D and 2D colliders and bodies from prefab JSON through an in-memory asset bundle into
 * live game objects. The fixture registers the component types, and its instantiate() wraps a
 * component list in a one-object template, loads it and returns the built object or null. One test
 * reads the fields back and casts a ray at the result; the other feeds in malformed fields and
 * expects null, a log entry naming the field, and no object left in the scene.
 */
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/test/PhysicsTestSupport.h"
#include "engine/test/core_test_support.h"

namespace physicstest {
namespace {

using engine::AssetBundle;
using engine::AssetType;
using namespace engine::physics;

class Descriptions : public PhysicsTest {
 protected:
  // Runs before the test body, so the type names in the JSON are registered by the time a template
  // is loaded.
  Descriptions() { RegisterComponentTypes(); }
  ~Descriptions() override { AssetBundle::UnloadAllAssetBundles(true); }

  // The template built from a root with these components, or null.
  GameObject* instantiate(const std::string& components, std::string name = "mem/t.ab") {
    // The first test's closing ray selects layer 8 with the mask 1 << 8, and the failure test
    // searches the scene for the name R.
    const std::string templ = R"({"format": 1, "root": {"name": "R", "layer": 8, "components": )" + components + "}}";
    AssetBundle* b = AssetBundle::LoadFromMemory(
        assetstest::bundleBytes("t.ab",
                                {{"Assets/T/r.prefab.json", AssetType::Prefab, assetstest::bytesOf(templ), {}}}),
        name);
    if (!b) return nullptr;
    auto* p = b->LoadAsset<engine::Prefab>("Assets/T/r.prefab.json");
    GameObject* made = p ? p->Instantiate() : nullptr;
    // Reached with or without a prefab, so a failed load still unloads the bundle. The object made
    // above must survive this, as callers go on to read its components.
    b->Unload(false);
    return made;
  }
};

// Guards against a scene or template in a bundle being unable to carry colliders and bodies,
// or their fields being dropped on the way.
TEST_F(Descriptions, CollidersAndBodiesComeWithTheirFields) {
  // Laid out so that only the mesh can answer the closing ray at x = y = 0.2: the box is a
  // trigger, the sphere is disabled, the ray runs parallel to the plane, and it passes the
  // capsule's Z axis at sqrt(0.08) = 0.283, outside the radius of 0.25.
  GameObject* g = instantiate(R"([
    {"type": "BoxCollider", "fields": {"center": [0, 1, 0], "size": [2, 3, 4], "isTrigger": true,
      "material": {"dynamicFriction": 0.2, "bounciness": 0.5}}},
    {"type": "SphereCollider", "fields": {"radius": 2, "enabled": false}},
    {"type": "CapsuleCollider", "fields": {"radius": 0.25, "height": 3, "direction": 2}},
    {"type": "MeshCollider", "fields": {"vertices": [0, 0, 0, 0, 1, 0, 1, 0, 0], "triangles": [0, 1, 2]}},
    {"type": "PlaneCollider", "fields": {"center": [0, -1, 0]}},
    {"type": "Rigidbody", "fields": {"mass": 3, "isKinematic": true, "useGravity": false, "drag": 1,
      "constraints": 112, "velocity": [1, 0, 0]}},
    {"type": "BoxCollider2D", "fields": {"offset": [1, 2], "size": [3, 4]}},
    {"type": "CircleCollider2D", "fields": {"radius": 1.5, "isTrigger": true}},
    {"type": "Rigidbody2D", "fields": {"bodyType": 1, "mass": 2, "gravityScale": 0.5, "freezeRotation": true}}])");
  ASSERT_NE(g, nullptr);
  auto* box = g->GetComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  expectNear(box->center(), {0, 1, 0}, 0, "box centre");
  expectNear(box->size(), {2, 3, 4}, 0, "box size");
  EXPECT_TRUE(box->isTrigger());
  EXPECT_FLOAT_EQ(box->material().dynamicFriction, 0.2f);
  // The JSON leaves staticFriction out, so this checks that a partial material keeps the default
  // for what it does not name.
  EXPECT_FLOAT_EQ(box->material().staticFriction, 0.6f);
  EXPECT_FLOAT_EQ(box->material().bounciness, 0.5f);
  EXPECT_FLOAT_EQ(g->GetComponent<SphereCollider>()->radius(), 2.0f);
  EXPECT_FALSE(g->GetComponent<SphereCollider>()->enabled());
  EXPECT_EQ(g->GetComponent<CapsuleCollider>()->direction(), 2);
  EXPECT_EQ(g->GetComponent<MeshCollider>()->triangles().size(), 3u);
  expectNear(g->GetComponent<PlaneCollider>()->center(), {0, -1, 0}, 0, "plane centre");
  auto* body = g->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(body->mass(), 3.0f);
  EXPECT_TRUE(body->isKinematic());
  EXPECT_FALSE(body->useGravity());
  EXPECT_EQ(body->constraints(), static_cast<int>(RigidbodyConstraints::FreezeRotation));
  EXPECT_EQ(g->GetComponent<BoxCollider2D>()->size(), (engine::Vector2{3, 4}));
  EXPECT_EQ(g->GetComponent<BoxCollider2D>()->offset(), (engine::Vector2{1, 2}));
  EXPECT_TRUE(g->GetComponent<CircleCollider2D>()->isTrigger());
  EXPECT_EQ(g->GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Kinematic);
  EXPECT_FLOAT_EQ(g->GetComponent<Rigidbody2D>()->gravityScale(), 0.5f);
  // The built colliders answer rays at once: the mesh sits at the origin facing -Z.
  EXPECT_TRUE(Physics::Raycast(engine::Ray({0.2f, 0.2f, -5}, {0, 0, 1}), 10, 1 << 8));
}

// Guards against malformed collider and body fields being half-applied instead of failing
// the load with the file, type and field named.
TEST_F(Descriptions, MalformedFieldsFailTheLoad) {
  // Each row breaks one rule: a wrong element count, a value out of range, a wrong JSON type, or a
  // triangle index past the vertices, as in [0, 0, 1] with a single vertex. A bad value nested in
  // a material is reported under "material", not under the inner name.
  struct Case {
    const char* components;
    const char* expect;
  } cases[] = {
      {R"([{"type": "BoxCollider", "fields": {"size": [1, 2]}}])", "field \"size\""},
      {R"([{"type": "BoxCollider", "fields": {"size": [1, -2, 1]}}])", "field \"size\""},
      {R"([{"type": "SphereCollider", "fields": {"radius": -1}}])", "field \"radius\""},
      {R"([{"type": "CapsuleCollider", "fields": {"direction": 3}}])", "field \"direction\""},
      {R"([{"type": "BoxCollider", "fields": {"material": {"bounciness": "high"}}}])", "field \"material\""},
      {R"([{"type": "BoxCollider", "fields": {"material": 1}}])", "field \"material\""},
      {R"([{"type": "MeshCollider", "fields": {"vertices": [0, 0]}}])", "field \"vertices\""},
      {R"([{"type": "MeshCollider", "fields": {"vertices": [0, 0, 0], "triangles": [0, 0, 1]}}])",
       "field \"triangles\""},
      {R"([{"type": "MeshCollider", "fields": {"vertices": [0, 0, 0], "triangles": [0, 0]}}])", "field \"triangles\""},
      {R"([{"type": "Rigidbody", "fields": {"mass": 0}}])", "field \"mass\""},
      {R"([{"type": "Rigidbody", "fields": {"constraints": 1}}])", "field \"constraints\""},
      {R"([{"type": "Rigidbody", "fields": {"isKinematic": 1}}])", "field \"isKinematic\""},
      {R"([{"type": "Rigidbody2D", "fields": {"bodyType": 5}}])", "field \"bodyType\""},
      {R"([{"type": "BoxCollider2D", "fields": {"offset": [1, 2, 3]}}])", "field \"offset\""},
  };
  for (const auto& c : cases) {
    // Made anew for each row: the file prefix checked below is the same for all rows, so an older
    // message must not satisfy it.
    coretest::QuietLog log;
    EXPECT_EQ(instantiate(c.components, "mem/bad.ab"), nullptr) << c.components;
    EXPECT_TRUE(log.has("mem/bad.ab: Assets/T/r.prefab.json")) << c.components;
    EXPECT_TRUE(log.has(c.expect)) << c.components;
    // Null alone would not show that a half-built root was cleaned up.
    EXPECT_EQ(GameObject::Find("R"), nullptr) << c.components;
  }
}

}  // namespace
}  // namespace physicstest
