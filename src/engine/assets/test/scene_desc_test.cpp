/*
 * Checks how JSON descriptions of object trees become live objects, through a prefab, through a
 * scene load and straight through the parser. bundleWith packs a template and a scene text into a
 * bundle in memory, from which the first three tests load. Spinner is the component those texts
 * name, so a RegisterSpinner must be alive before anything is instantiated. The last test needs
 * neither bundle nor engine and reads the parser's exception.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::AssetType;
using engine::GameObject;

namespace {

// One field for each kind of value under test: a number, a reference to an object and a reference
// to an asset.
class Spinner : public engine::Behaviour {
 public:
  float speed = 0;
  GameObject* target = nullptr;
  engine::TextAsset* label = nullptr;
};

// Ties the registration to a scope, so that "Spinner" is unregistered again after each test.
struct RegisterSpinner {
  RegisterSpinner() {
    engine::ComponentRegistry::Register(
        "Spinner", [] { return std::make_unique<Spinner>(); },
        [](engine::Component& c, const engine::ComponentFields& f) {
          // Holds because the factory registered under the same name makes a Spinner.
          auto& s = static_cast<Spinner&>(c);
          s.speed = f.getFloat("speed", 1.0f);
          s.target = f.object("target");
          s.label = f.asset<engine::TextAsset>("label");
        });
  }
  ~RegisterSpinner() { engine::ComponentRegistry::Unregister("Spinner"); }
};

// The Spinner's $ref points at id 2, a child described after it, so the reference cannot be
// resolved in one pass from top to bottom.
const char* kTemplate = R"({"format": 1, "root": {
  "id": 1, "name": "Tower", "tag": "Player", "layer": 5,
  "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
  "components": [{"type": "Spinner", "fields": {"speed": 4.5, "target": {"$ref": 2}, "label": {"$asset": "Assets/T/label.txt"}}}],
  "children": [{"id": 2, "name": "Flag", "active": false}]}})";

// GameStart refers forward to Ground, another root object; Tile has no id, and nothing refers to
// it.
const char* kScene = R"({"format": 1, "objects": [
  {"id": 1, "name": "GameStart", "components": [{"type": "Spinner", "fields": {"target": {"$ref": 2}}}]},
  {"id": 2, "name": "Ground", "children": [{"name": "Tile"}]}]})";

// The last value of the scene entry, "2001", is the name the tests give to loadSceneAsync; the
// other entries leave it empty.
engine::Bytes bundleWith(const std::string& templ, const std::string& scene) {
  return bundleBytes("scenes/2001.ab", {{"Assets/T/label.txt", AssetType::TextAsset, bytesOf("north"), {}},
                                        {"Assets/T/tower.prefab.json", AssetType::Prefab, bytesOf(templ), {}},
                                        {"Assets/T/2001.scene.json", AssetType::Scene, bytesOf(scene), "2001"}});
}

}  // namespace

// Two instances of one template must be separate hierarchies, each wired to itself.
TEST(SceneDescription, TemplateInstancesAreIndependent) {
  // These locals are destroyed in reverse order: the engine first, then cleanup, and the
  // registration last.
  RegisterSpinner reg;
  UnloadAll cleanup;
  engine::Engine e;
  AssetBundle* b = AssetBundle::LoadFromMemory(bundleWith(kTemplate, kScene), "mem/2001.ab");
  ASSERT_NE(b, nullptr);
  auto* prefab = b->LoadAsset<engine::Prefab>("Assets/T/tower.prefab.json");
  ASSERT_NE(prefab, nullptr);
  GameObject* one = prefab->Instantiate();
  GameObject* two = prefab->Instantiate();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->name(), "Tower(Clone)");
  EXPECT_EQ(one->tag(), "Player");
  EXPECT_EQ(one->layer(), 5);
  EXPECT_NEAR(one->transform()->localPosition().y, 2.0f, 1e-5f);
  EXPECT_NEAR(one->transform()->localEulerAngles().y, 90.0f, 1e-3f);
  auto* s1 = one->GetComponent<Spinner>();
  auto* s2 = two->GetComponent<Spinner>();
  ASSERT_TRUE(s1 && s2);
  EXPECT_FLOAT_EQ(s1->speed, 4.5f);
  // Compared by pointer: a target resolved once and shared by the instances would fail one of
  // these two checks.
  EXPECT_EQ(s1->target, one->transform()->Find("Flag")->gameObject());
  EXPECT_EQ(s2->target, two->transform()->Find("Flag")->gameObject());
  EXPECT_FALSE(s1->target->activeSelf());
  ASSERT_NE(s1->label, nullptr);
  EXPECT_EQ(s1->label->text(), "north");
  // Changes the first instance in three ways, a field, the transform and the child tree; the
  // second must show none of them.
  s1->speed = 9;
  one->transform()->setLocalPosition({7, 7, 7});
  GameObject::DestroyImmediate(one->transform()->Find("Flag")->gameObject());
  EXPECT_FLOAT_EQ(s2->speed, 4.5f);
  EXPECT_NEAR(two->transform()->localPosition().x, 1.0f, 1e-5f);
  EXPECT_NE(two->transform()->Find("Flag"), nullptr);
  EXPECT_NE(prefab->Instantiate(two->transform()), nullptr);
  // Flag and the instance just parented here.
  EXPECT_EQ(two->transform()->childCount(), 2);
}

// A scene of a loaded bundle must load by name, replace the scene and spare kept objects.
TEST(SceneDescription, SceneLoadsByNameAndKeepsSurvivors) {
  RegisterSpinner reg;
  UnloadAll cleanup;
  engine::Engine e;
  GameObject* kept = GameObject::Create("Kept");
  GameObject::DontDestroyOnLoad(kept);
  // A Ref tests false once its object is destroyed, which a raw pointer could not show.
  engine::Ref<GameObject> old = GameObject::Create("Old");
  ASSERT_NE(AssetBundle::LoadFromMemory(bundleWith(kTemplate, kScene), "mem/2001.ab"), nullptr);
  auto op = e.sceneManager().loadSceneAsync("2001");
  ASSERT_NE(op, nullptr);
  e.step();
  // After one step the load must still be under way, not finished in the call itself.
  EXPECT_LT(op->progress(), 1.0f);
  ASSERT_TRUE(stepUntilDone(e, op));
  EXPECT_EQ(e.sceneManager().activeScene().name(), "2001");
  EXPECT_FALSE(old);
  EXPECT_EQ(GameObject::Find("Kept"), kept);
  GameObject* start = GameObject::Find("GameStart");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->GetComponent<Spinner>()->target, GameObject::Find("Ground"));
  EXPECT_NE(GameObject::Find("Ground/Tile"), nullptr);
}

// Unknown component types and dangling references must fail the load, naming the file.
TEST(SceneDescription, UnknownTypesAndDanglingReferencesFailNamingTheFile) {
  RegisterSpinner reg;
  UnloadAll cleanup;
  engine::Engine e;
  // body is a components array used in both a template and a scene; expect is text the log must
  // contain.
  struct Case {
    const char* what;
    std::string body;
    const char* expect;
  } cases[] = {
      {"unknown type", R"([{"type": "Nope"}])", "unknown component type \"Nope\""},
      {"dangling ref", R"([{"type": "Spinner", "fields": {"target": {"$ref": 42}}}])", "{\"$ref\": 42}"},
      {"dangling asset", R"([{"type": "Spinner", "fields": {"label": {"$asset": "Assets/None.txt"}}}])",
       "Assets/None.txt"},
      {"wrong field", R"([{"type": "Spinner", "fields": {"speed": "fast"}}])", "field \"speed\""},
  };
  for (const auto& c : cases) {
    const std::string templ = R"({"format": 1, "root": {"name": "R", "components": )" + c.body + "}}";
    const std::string scene = R"({"format": 1, "objects": [{"name": "R", "components": )" + c.body + "}]}";
    AssetBundle* b = AssetBundle::LoadFromMemory(bundleWith(templ, scene), "mem/bad.ab");
    // The bundle itself must load: bad descriptions come to light only when the prefab or scene is
    // loaded.
    ASSERT_NE(b, nullptr);
    coretest::QuietLog log;
    engine::Prefab* p = b->LoadAsset<engine::Prefab>("Assets/T/tower.prefab.json");
    // Either step may refuse; what counts is that no object comes out.
    GameObject* made = p ? p->Instantiate() : nullptr;
    EXPECT_EQ(made, nullptr) << c.what;
    EXPECT_TRUE(log.has("mem/bad.ab: Assets/T/tower.prefab.json")) << c.what;
    EXPECT_TRUE(log.has(c.expect)) << c.what;
    // Both halves look for the same text, so without this the prefab's messages could satisfy the
    // scene's check.
    log.lines.clear();
    auto op = e.sceneManager().loadSceneAsync("2001");
    ASSERT_TRUE(stepUntilDone(e, op));
    EXPECT_TRUE(log.has("mem/bad.ab: Assets/T/2001.scene.json")) << c.what;
    EXPECT_TRUE(log.has(c.expect)) << c.what;
    // "R" names the root in both texts, so this finds leftovers of either.
    EXPECT_EQ(GameObject::Find("R"), nullptr) << c.what;
    b->Unload(true);
  }
}

// Malformed descriptions must be refused with the file and the field, not half-read.
TEST(SceneDescription, MalformedDescriptionsAreRefused) {
  // text is a whole description with one fault, and expect the part of the message that points to
  // it. Four zeros are a fault as a rotation because they cannot be normalised.
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"[", "not valid JSON"},
      {R"({"objects": []})", "\"format\""},
      {R"({"format": 1, "objects": [{"id": 1}, {"id": 1}]})", "used twice"},
      {R"({"format": 1, "objects": [{"layer": 40}]})", "\"layer\""},
      {R"({"format": 1, "objects": [{"transform": {"position": [1, 2]}}]})", "\"position\""},
      {R"({"format": 1, "objects": [{"transform": {"rotation": [0, 0, 0, 0]}}]})", "\"rotation\""},
      {R"({"format": 1, "objects": [{"components": [{"fields": {}}]}]})", "no \"type\""},
      {R"({"format": 1, "objects": [{"children": {}}]})", "\"children\""},
  };
  for (const auto& c : cases) {
    try {
      engine::ObjectDescription::parse(c.text, "f.scene.json", engine::ObjectDescription::Kind::Scene);
      // Reached only when parse accepts the text; an exception of another type fails the test too.
      ADD_FAILURE() << c.text;
    } catch (const engine::BundleError& e) {
      EXPECT_NE(std::string(e.what()).find("f.scene.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}
