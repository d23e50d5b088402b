#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engine/Ref.h"
#include "engine/Scene.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Quaternion;
using engine::Space;
using engine::Transform;
using engine::Vector3;

using coretest::expectNear;

GameObject* child(const char* name, GameObject* parent) {
  GameObject* g = GameObject::Create(name);
  g->transform()->SetParent(parent->transform(), false);
  return g;
}

// Guards: world and local conversions round-trip under a rotated, scaled parent.
TEST(CoreTransform, WorldAndLocalRoundTrip) {
  Engine engine;
  GameObject* p = GameObject::Create("p");
  Transform* pt = p->transform();
  pt->setPosition({1, 2, 3});
  pt->setRotation(Quaternion::Euler(10, 70, -20));
  pt->setLocalScale({2, 3, 0.5f});
  Transform* ct = child("c", p)->transform();
  ct->setLocalPosition({0.5f, -1, 4});
  ct->setLocalRotation(Quaternion::Euler(0, 30, 0));

  const Vector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-5, 0.25f, 7}};
  for (Vector3 v : points) {
    expectNear(ct->InverseTransformPoint(ct->TransformPoint(v)), v);
    expectNear(ct->InverseTransformVector(ct->TransformVector(v)), v);
    expectNear(ct->InverseTransformDirection(ct->TransformDirection(v)), v);
  }
  expectNear(ct->position(), pt->TransformPoint({0.5f, -1, 4}));
  Vector3 world = ct->position();
  ct->setPosition(world);
  expectNear(ct->localPosition(), {0.5f, -1, 4});
  EXPECT_TRUE(ct->rotation() == pt->rotation() * Quaternion::Euler(0, 30, 0));
  expectNear(ct->TransformDirection(Vector3::forward()), ct->forward());
  expectNear(ct->localToWorldMatrix().MultiplyPoint(Vector3{1, 1, 1}), ct->TransformPoint({1, 1, 1}));

  // Reparenting with worldPositionStays keeps the world placement.
  Quaternion rot = ct->rotation();
  ct->SetParent(nullptr, true);
  expectNear(ct->position(), world);
  EXPECT_TRUE(ct->rotation() == rot);
  ct->SetParent(pt, false);
  expectNear(ct->localPosition(), world);
}

// Guards: look-at, rotate and rotate-around, and the camera placement the scene cameras use.
TEST(CoreTransform, TurningOperations) {
  Engine engine;
  Transform* t = GameObject::Create("cam")->transform();
  t->setLocalPosition({0, 65, 0});
  t->setLocalEulerAngles({30, 45, 0});
  expectNear(t->forward(), {0.61237f, -0.5f, 0.61237f});
  expectNear(t->eulerAngles(), {30, 45, 0}, 1e-3f);

  t->setPosition({0, 0, 0});
  t->setRotation(Quaternion::identity());
  t->LookAt(Vector3{10, 0, 0});
  expectNear(t->forward(), {1, 0, 0});
  t->LookAt(Vector3{0, 0, 0});  // its own position: unchanged
  expectNear(t->forward(), {1, 0, 0});
  t->setForward({0, 0, -1});
  expectNear(t->forward(), {0, 0, -1});

  t->setRotation(Quaternion::Euler(0, 90, 0));
  t->Rotate({90, 0, 0}, Space::Self);  // pitch about its own right axis (world -Z)
  expectNear(t->forward(), {0, -1, 0});
  t->setRotation(Quaternion::Euler(0, 90, 0));
  t->Rotate({90, 0, 0}, Space::World);  // about world X
  expectNear(t->forward(), {1, 0, 0});
  expectNear(t->up(), {0, 0, 1});

  t->setPosition({1, 0, 0});
  t->setRotation(Quaternion::identity());
  t->RotateAround({0, 0, 0}, Vector3::up(), 90);
  expectNear(t->position(), {0, 0, -1});
  expectNear(t->forward(), {1, 0, 0});

  t->Translate({0, 0, 2});  // along its own forward
  expectNear(t->position(), {2, 0, -1});
}

// Guards: lossy scale and the change mark reach descendants.
TEST(CoreTransform, ScaleAndChangeMark) {
  Engine engine;
  GameObject* p = GameObject::Create("p");
  Transform* ct = child("c", p)->transform();
  p->transform()->setLocalScale({2, 2, 2});
  ct->setLocalScale({1, 3, 1});
  ct->setLocalRotation(Quaternion::Euler(0, 90, 0));
  expectNear(ct->lossyScale(), {2, 6, 2});
  ct->setHasChanged(false);
  p->transform()->setHasChanged(false);
  p->transform()->setLocalPosition({1, 0, 0});
  EXPECT_TRUE(ct->hasChanged());
  ct->setHasChanged(false);
  ct->setLocalPosition({0, 1, 0});
  EXPECT_TRUE(ct->hasChanged());
}

// Guards: sibling order, refusal of cycles, and relative paths that include inactive children.
TEST(CoreTransform, ChildrenAndPaths) {
  coretest::QuietLog log;
  Engine engine;
  GameObject* root = GameObject::Create("root");
  GameObject* a = child("a", root);
  GameObject* b = child("b", root);
  GameObject* deep = child("deep", a);
  deep->SetActive(false);
  EXPECT_EQ(root->transform()->GetChild(0), a->transform());
  b->transform()->SetAsFirstSibling();
  EXPECT_EQ(root->transform()->GetChild(0), b->transform());
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 1);
  EXPECT_EQ(root->transform()->GetChild(5), nullptr);

  root->transform()->SetParent(deep->transform());
  EXPECT_EQ(root->transform()->parent(), nullptr);
  EXPECT_TRUE(log.has("cannot become a child"));

  struct Case {
    const char* path;
    Transform* expected;
  };
  const Case cases[] = {
      {"a", a->transform()},  {"a/deep", deep->transform()}, {"deep", nullptr},
      {"a/missing", nullptr}, {"", root->transform()},
  };
  for (const Case& c : cases) EXPECT_EQ(root->transform()->Find(c.path), c.expected) << c.path;
}

// Guards: GameObject::Find sees active objects only, by name or by path.
TEST(CoreHierarchy, FindByNameAndPath) {
  Engine engine;
  GameObject* ui = GameObject::Create("UI");
  GameObject* panel = child("Panel", ui);
  GameObject* button = child("Button", panel);
  GameObject* hidden = child("Hidden", ui);
  hidden->SetActive(false);
  GameObject* other = GameObject::Create("Button");
  (void)other;
  struct Case {
    const char* query;
    GameObject* expected;
  };
  const Case cases[] = {
      {"UI", ui},          {"Panel/Button", button}, {"UI/Panel/Button", button}, {"/UI/Panel", panel},
      {"/Panel", nullptr}, {"Hidden", nullptr},      {"UI/Hidden", nullptr},      {"Nothing", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(GameObject::Find(c.query), c.expected) << c.query;
  EXPECT_EQ(GameObject::Find("Button"), button);  // first in hierarchy order
}

// Guards: finding components of a type in the loaded scenes, active only or all.
TEST(CoreHierarchy, FindComponentsOfType) {
  coretest::Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  GameObject* a = GameObject::Create("a");
  a->AddComponent<coretest::Recorder>(&j, "a");
  GameObject* b = GameObject::Create("b");
  b->AddComponent<coretest::Recorder>(&j, "b");
  GameObject* c = child("c", b);
  c->AddComponent<coretest::Recorder>(&j, "c");
  b->SetActive(false);
  EXPECT_EQ(engine::FindObjectsOfType<coretest::Recorder>().size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<coretest::Recorder>(true).size(), 3u);
  EXPECT_EQ(b->GetComponentInChildren<coretest::Recorder>(true)->id, "b");
  EXPECT_EQ(c->GetComponentInParent<coretest::Recorder>()->id, "c");
  GameObject::DontDestroyOnLoad(c);  // moves the whole hierarchy from its root
  EXPECT_TRUE(b->dontDestroyOnLoad());
  EXPECT_EQ(engine::FindObjectsOfType<coretest::Recorder>(true).front()->id, "b");  // kept scene first
}

// Guards: Instantiate copies the hierarchy and its components, and the copy is independent.
TEST(CoreHierarchy, InstantiateMakesAnIndependentCopy) {
  struct Counter : engine::Cloneable<Counter> {
    int value = 0;
    std::vector<int> items;
  };
  struct NoCopy : engine::Behaviour {};
  coretest::QuietLog log;
  coretest::Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  GameObject* original = GameObject::Create("Unit");
  original->setTag("Enemy");
  original->setLayer(5);
  original->transform()->setLocalPosition({1, 2, 3});
  auto* counter = original->AddComponent<Counter>();
  counter->value = 7;
  counter->items = {1, 2};
  original->AddComponent<NoCopy>();
  GameObject* arm = child("Arm", original);
  arm->AddComponent<coretest::Recorder>(&j, "arm");
  arm->SetActive(false);
  j.take();

  GameObject* copy = GameObject::Instantiate(*original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Unit(Clone)");
  EXPECT_EQ(copy->tag(), "Enemy");
  EXPECT_EQ(copy->layer(), 5);
  expectNear(copy->transform()->localPosition(), {1, 2, 3});
  auto* copied = copy->GetComponent<Counter>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, counter);
  EXPECT_EQ(copied->value, 7);
  EXPECT_EQ(copy->GetComponent<NoCopy>(), nullptr);
  EXPECT_TRUE(log.has("cannot be copied"));
  Transform* copiedArm = copy->transform()->Find("Arm");
  ASSERT_NE(copiedArm, nullptr);
  EXPECT_FALSE(copiedArm->gameObject()->activeSelf());
  EXPECT_TRUE(j.take().empty());  // the inactive arm is not awoken

  copied->value = 1;
  copied->items.push_back(3);
  copy->transform()->setLocalPosition({0, 0, 0});
  EXPECT_EQ(counter->value, 7);
  EXPECT_EQ(counter->items.size(), 2u);
  expectNear(original->transform()->localPosition(), {1, 2, 3});
  engine::Object::DestroyImmediate(copy);
  EXPECT_TRUE(engine::Ref<GameObject>(original));
  EXPECT_EQ(original->transform()->childCount(), 1);

  Counter* second = GameObject::Instantiate(*counter, arm->transform());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->value, 7);
  EXPECT_EQ(second->transform()->parent(), arm->transform());
}

// Guards: Instantiate(component) returns the copy of that very component, also when a component
// before it could not be copied and the copy's list is shorter.
TEST(CoreHierarchy, InstantiateComponentFindsItsOwnCopy) {
  struct Counter : engine::Cloneable<Counter> {
    int value = 0;
  };
  struct NoCopy : engine::Behaviour {};
  coretest::QuietLog log;
  Engine engine;
  GameObject* original = GameObject::Create("Unit");
  const engine::Component* noCopy = original->AddComponent<NoCopy>();
  auto* first = original->AddComponent<Counter>();
  auto* second = original->AddComponent<Counter>();
  first->value = 1;
  second->value = 2;
  struct Case {
    const char* label;
    const engine::Component* source;
    int value;  // of the Counter copy; 0: no Counter expected
  };
  const Case cases[] = {{"first counter", first, 1},
                        {"second counter", second, 2},
                        {"uncopyable", noCopy, 0},
                        {"transform", original->transform(), 0}};
  for (const auto& c : cases) {
    // Through the base type, as the scripts call it: no cast hides a wrong pick.
    engine::Component* copy = GameObject::Instantiate(*c.source);
    if (c.source == noCopy) {
      EXPECT_EQ(copy, nullptr) << c.label;
      continue;
    }
    ASSERT_NE(copy, nullptr) << c.label;
    EXPECT_NE(copy, c.source) << c.label;
    EXPECT_EQ(copy->gameObject()->name(), "Unit(Clone)") << c.label;
    if (c.value) {
      auto* counter = dynamic_cast<Counter*>(copy);
      ASSERT_NE(counter, nullptr) << c.label;
      EXPECT_EQ(counter->value, c.value) << c.label;
    } else {
      EXPECT_EQ(copy, copy->gameObject()->transform()) << c.label;
    }
  }
}

}  // namespace
