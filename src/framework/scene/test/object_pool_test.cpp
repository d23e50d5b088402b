#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/scene/ObjectPoolItem.h"
#include "framework/scene/ObjectPoolManager.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using engine::AssetType;
using engine::GameObject;
using ::testing::HasSubstr;

const char* kSpark = "Assets/Game/Fx/spark.prefab.json";
const char* kSmoke = "Assets/Game/Fx/smoke.prefab.json";

class ObjectPoolTest : public BundleFixture {
 protected:
  ObjectPoolTest() {
    pools().ResetForTests();
    writeManifest({{"fx/spark.ab", {}}, {"fx/smoke.ab", {}}, {"fx/text.ab", {}}});
    writeBundle("fx/spark.ab", {{kSpark, AssetType::Prefab, R"({"format": 1, "root": {"name": "Spark"}})"}});
    writeBundle("fx/smoke.ab", {{kSmoke, AssetType::Prefab, R"({"format": 1, "root": {"name": "Smoke"}})"}});
    writeBundle("fx/text.ab", {{"Assets/Game/Fx/note.txt", AssetType::TextAsset, "not a template"}});
    loadManifest();
  }
  ~ObjectPoolTest() override { pools().ResetForTests(); }

  static ObjectPoolManager& pools() { return ObjectPoolManager::GetInstance(); }

  // Requests an object and waits for it (or for the frames to run out).
  GameObject* get(const char* ab, const char* templ, float alive, int frames = 600) {
    GameObject* got = nullptr;
    bool called = false;
    pools().GetObjFromPool(ab, templ, alive, [&](GameObject* g) {
      got = g;
      called = true;
    });
    stepUntil([&] { return called; }, frames);
    return got;
  }
  static ObjectPoolItem* item(GameObject* g) { return g->GetComponent<ObjectPoolItem>(); }
  void seconds(float s) { steps(static_cast<int>(s * 30.0f + 0.5f)); }
};

// Guards against a first request not loading, not naming poolItem + counter, or handing out an inactive object
// that would not survive a scene load.
TEST_F(ObjectPoolTest, FirstRequestsLoadAndAreNamedByTheCounter) {
  bool atOnce = false;
  pools().GetObjFromPool("fx/spark.ab", kSpark, 5, [&](GameObject*) { atOnce = true; });
  EXPECT_FALSE(atOnce);  // the template is loaded first
  ASSERT_TRUE(stepUntil([&] { return atOnce; }));
  GameObject* a = pools().inUse(kSpark).at(0).get();
  GameObject* b = get("fx/spark.ab", kSpark, 5);
  GameObject* c = get("fx/smoke.ab", kSmoke, 5);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->name(), "poolItem0");
  EXPECT_EQ(b->name(), "poolItem1");
  EXPECT_EQ(c->name(), "poolItem2");
  EXPECT_EQ(pools().mObjIndex, 3);
  for (GameObject* g : {a, b, c}) {
    EXPECT_TRUE(g->activeSelf());
    EXPECT_TRUE(g->dontDestroyOnLoad());
    EXPECT_EQ(item(g)->aliveTime, 5.0f);
  }
  EXPECT_EQ(item(c)->keyName, kSmoke);
  EXPECT_EQ(pools().inUse(kSpark).size(), 2u);
  EXPECT_TRUE(pools().idle(kSpark).empty());
}

// Guards against reuse handing out a new object, the newest idle one, an object still under the parent a script
// put it under, or one that keeps its old alive time.
TEST_F(ObjectPoolTest, ReuseHandsOutTheOldestIdleObjectAtTheRoot) {
  GameObject* a = get("fx/spark.ab", kSpark, 5);
  GameObject* b = get("fx/spark.ab", kSpark, 5);
  ASSERT_TRUE(a && b);
  GameObject* holder = GameObject::Create("Holder");
  b->transform()->SetParent(holder->transform());
  item(b)->Recycle();
  pools().RecycleObj(a, kSpark);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(b->transform()->parent(), holder->transform());  // not parented back on return
  ASSERT_EQ(pools().idle(kSpark).size(), 2u);
  EXPECT_TRUE(pools().inUse(kSpark).empty());

  std::vector<GameObject*> got;
  for (float alive : {7.0f, 8.0f})
    pools().GetObjFromPool("fx/spark.ab", kSpark, alive, [&](GameObject* g) { got.push_back(g); });
  ASSERT_EQ(got.size(), 2u);  // both at once
  EXPECT_EQ(got[0], b);       // returned first, handed out first
  EXPECT_EQ(got[1], a);
  EXPECT_EQ(b->transform()->parent(), nullptr);
  EXPECT_TRUE(b->activeSelf());
  EXPECT_EQ(item(b)->aliveTime, 7.0f);
  EXPECT_EQ(item(a)->aliveTime, 8.0f);
  EXPECT_EQ(pools().mObjIndex, 2);
}

// Guards against the alive time not returning the object, returning it early, an earlier recycle leaving the old
// countdown running into the next use, or an alive time of 0 never returning it.
TEST_F(ObjectPoolTest, AliveTimeReturnsTheObject) {
  GameObject* g = get("fx/spark.ab", kSpark, 2.0f);
  ASSERT_TRUE(g);
  seconds(1.9f);
  EXPECT_TRUE(g->activeSelf());
  seconds(0.2f);
  EXPECT_FALSE(g->activeSelf());
  ASSERT_EQ(pools().idle(kSpark).size(), 1u);
  EXPECT_TRUE(pools().inUse(kSpark).empty());

  // Recycled at 1 s of a 2 s life, then handed out for 3 s: nothing returns it at 2 s.
  ASSERT_EQ(get("fx/spark.ab", kSpark, 2.0f), g);
  seconds(1.0f);
  item(g)->Recycle();
  ASSERT_EQ(get("fx/spark.ab", kSpark, 3.0f), g);
  seconds(2.5f);
  EXPECT_TRUE(g->activeSelf());
  seconds(0.6f);
  EXPECT_FALSE(g->activeSelf());

  // An alive time of 0 returns it at the next frame.
  ASSERT_EQ(get("fx/spark.ab", kSpark, 0.0f), g);
  EXPECT_TRUE(g->activeSelf());
  steps(1);
  EXPECT_FALSE(g->activeSelf());  // 0: the next frame
}

// Guards against ClearAll leaving objects alive, a load under way calling back after it, or the key staying closed
// for later requests.
TEST_F(ObjectPoolTest, ClearAllDestroysAndDropsPendingLoads) {
  GameObject* s1 = get("fx/smoke.ab", kSmoke, 10);
  GameObject* s2 = get("fx/smoke.ab", kSmoke, 10);
  ASSERT_TRUE(s1 && s2);
  pools().RecycleObj(s2, kSmoke);
  engine::Ref<GameObject> r1(s1), r2(s2);
  bool late = false;
  pools().GetObjFromPool("fx/spark.ab", kSpark, 10, [&](GameObject*) { late = true; });  // still loading
  pools().ClearAll(std::nullopt);
  EXPECT_FALSE(pools().canInstance(kSpark));
  EXPECT_FALSE(pools().canInstance(kSmoke));
  ASSERT_TRUE(stepUntil([&] { return relation("fx/spark.ab") != nullptr; }));
  steps(3);
  EXPECT_FALSE(late);
  EXPECT_FALSE(r1);
  EXPECT_FALSE(r2);
  EXPECT_TRUE(pools().idle(kSmoke).empty());
  EXPECT_TRUE(pools().inUse(kSmoke).empty());
  EXPECT_TRUE(pools().inUse(kSpark).empty());

  GameObject* again = get("fx/spark.ab", kSpark, 10);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name(), "poolItem2");
  EXPECT_TRUE(pools().canInstance(kSpark));

  // One key only: the other keeps its objects.
  GameObject* smoke = get("fx/smoke.ab", kSmoke, 10);
  engine::Ref<GameObject> keep(smoke), spark(again);
  pools().ClearAll(std::string(kSpark));
  steps(1);
  EXPECT_TRUE(keep);
  EXPECT_FALSE(spark);
}

// Guards against a template that is missing, in a missing bundle or not a template crashing or calling back.
TEST_F(ObjectPoolTest, BadTemplatesNeverCallBack) {
  struct Case {
    const char* bundle;
    const char* asset;
    const char* line;
  } cases[] = {
      {"fx/spark.ab", "Assets/Game/Fx/missing.prefab.json", "no res \"Assets/Game/Fx/missing.prefab.json\" in bundle"},
      {"fx/nothing.ab", "Assets/Game/Fx/nothing.prefab.json", "fx/nothing.ab"},
      {"fx/text.ab", "Assets/Game/Fx/note.txt", "is not an object template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asset);
    LogCapture log;
    bool called = false;
    pools().GetObjFromPool(c.bundle, c.asset, 1, [&](GameObject*) { called = true; });
    EXPECT_TRUE(stepUntil([&] { return log.count(c.line) > 0; }, 600));
    steps(5);
    EXPECT_FALSE(called);
    EXPECT_TRUE(pools().inUse(c.asset).empty());
  }
  EXPECT_EQ(pools().mObjIndex, 0);
  // The pool still serves good templates.
  EXPECT_TRUE(get("fx/spark.ab", kSpark, 1));
}

// Guards against an object returned twice being handed out to two requests, a destroyed idle object being
// handed out, or recycling nothing crashing.
TEST_F(ObjectPoolTest, DoubleReturnsAndDestroyedObjects) {
  GameObject* a = get("fx/spark.ab", kSpark, 10);
  GameObject* b = get("fx/spark.ab", kSpark, 10);
  ASSERT_TRUE(a && b);
  pools().RecycleObj(a, kSpark);
  item(a)->Recycle();
  EXPECT_EQ(pools().idle(kSpark).size(), 1u);
  pools().RecycleObj(b, kSpark);
  engine::Object::DestroyImmediate(a);  // destroyed by others while idle
  EXPECT_EQ(get("fx/spark.ab", kSpark, 10), b);
  pools().RecycleObj(b, kSpark);
  engine::Object::Destroy(b);  // goes at the end of the frame: not handed out meanwhile
  GameObject* fresh = get("fx/spark.ab", kSpark, 10);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, b);
  EXPECT_EQ(fresh->name(), "poolItem2");
  LogCapture log;
  pools().RecycleObj(nullptr, kSpark);
  EXPECT_EQ(log.count("RecycleObj"), 1u);
  engine::Object::DestroyImmediate(fresh);  // destroyed while in use
  pools().ClearAll(std::nullopt);
}

// Guards against pooled objects being lost with a scene load.
TEST_F(ObjectPoolTest, PooledObjectsSurviveSceneLoads) {
  GameObject* a = get("fx/spark.ab", kSpark, 10);
  GameObject* b = get("fx/spark.ab", kSpark, 10);
  ASSERT_TRUE(a && b);
  pools().RecycleObj(b, kSpark);
  engine::Ref<GameObject> ra(a), rb(b);
  engine->sceneManager().registerScene("next", [](engine::Scene&) {});
  ASSERT_TRUE(engine->sceneManager().loadScene("next"));
  steps(1);
  EXPECT_TRUE(ra);
  EXPECT_TRUE(rb);
  EXPECT_EQ(get("fx/spark.ab", kSpark, 10), b);
}

}  // namespace
}  // namespace vastmoor::testing
