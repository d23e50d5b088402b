#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "framework/boot/ComponentSingleton.h"
#include "framework/boot/TaskProxy.h"
#include "framework/test_support/LogCapture.h"

namespace {

class Keeper : public vastmoor::ComponentSingleton<Keeper> {};

struct SingletonFixture : ::testing::Test {
  engine::Engine engine;
  SingletonFixture() { Keeper::ResetForTests(); }
  ~SingletonFixture() override { Keeper::ResetForTests(); }
};

// Guards: two active copies at the first read keep the first, warn once, destroy the other.
TEST_F(SingletonFixture, DuplicatesAtFirstReadKeepTheFirst) {
  vastmoor::testing::LogCapture cap;
  auto* a = engine::GameObject::Create("A");
  auto* b = engine::GameObject::Create("B");
  Keeper* first = a->AddComponent<Keeper>();
  b->AddComponent<Keeper>();
  engine::Ref<engine::GameObject> second(b);
  EXPECT_EQ(Keeper::Instance().get(), first);
  EXPECT_TRUE(cap.has("There is more than one instance of ComponentSingleton of type \"Keeper\". Keeping the first "
                      "one. Destroying the others."));
  engine.step();
  EXPECT_FALSE(second);
  EXPECT_EQ(Keeper::Instance().get(), first);
  // The duplicate's end is not the chosen instance's.
  EXPECT_FALSE(Keeper::Destroyed());
  EXPECT_TRUE(Keeper::Instantiated());
}

// Guards: a copy destroyed before anyone read Instance leaves the flags alone, so the live copy is chosen.
TEST_F(SingletonFixture, CopyDestroyedBeforeTheFirstReadIsNotTheInstance) {
  for (bool immediate : {true, false}) {
    Keeper::ResetForTests();
    auto* a = engine::GameObject::Create("A");
    auto* b = engine::GameObject::Create("B");
    a->AddComponent<Keeper>();
    Keeper* live = b->AddComponent<Keeper>();
    if (immediate) {
      engine::Object::DestroyImmediate(a);
    } else {
      engine::Object::Destroy(a);
      engine.step();
    }
    EXPECT_FALSE(Keeper::Destroyed()) << immediate;
    EXPECT_EQ(Keeper::Instance().get(), live) << immediate;
    engine::Object::DestroyImmediate(b);
    EXPECT_TRUE(Keeper::Destroyed()) << immediate;
  }
}

// Guards: a persistent copy in a scene loaded again destroys its own object; the first survives.
TEST_F(SingletonFixture, PersistentCopyInReloadedSceneDestroysItself) {
  std::vector<engine::Ref<engine::GameObject>> made;
  engine.sceneManager().registerScene("level", [&](engine::Scene&) {
    auto* g = engine::GameObject::Create("Holder");
    auto* k = g->AddComponent<Keeper>();
    k->Persistent = true;
    made.emplace_back(g);
  });
  ASSERT_TRUE(engine.sceneManager().loadScene("level"));
  engine.step();
  ASSERT_TRUE(Keeper::Instantiated());
  Keeper* chosen = Keeper::Instance().get();
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(made[0]->dontDestroyOnLoad());
  ASSERT_TRUE(engine.sceneManager().loadScene("level"));
  engine.step();
  EXPECT_TRUE(made[0]);
  EXPECT_FALSE(made[1]);
  EXPECT_EQ(Keeper::Instance().get(), chosen);
}

// Guards: after the chosen object is destroyed, Instance answers that destroyed instance and makes nothing.
TEST_F(SingletonFixture, DestroyedInstanceIsNotReplaced) {
  engine::Ref<Keeper> k = Keeper::Instance();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->gameObject()->name(), "Keeper");
  engine::Object::DestroyImmediate(k->gameObject());
  EXPECT_TRUE(Keeper::Destroyed());
  EXPECT_FALSE(Keeper::Instance());
  EXPECT_EQ(engine::GameObject::Find("Keeper"), nullptr);
}

// Guards: the task host survives scene loads without a duplicate check.
TEST_F(SingletonFixture, TaskProxySurvivesSceneLoads) {
  vastmoor::TaskProxy::ResetForTests();
  auto proxy = vastmoor::TaskProxy::Instance();
  ASSERT_TRUE(proxy);
  EXPECT_TRUE(proxy->gameObject()->dontDestroyOnLoad());
  engine.sceneManager().registerScene("empty", [](engine::Scene&) {});
  engine.sceneManager().loadScene("empty");
  engine.step();
  EXPECT_TRUE(vastmoor::TaskProxy::Instance());
  vastmoor::TaskProxy::ResetForTests();
}

}  // namespace
