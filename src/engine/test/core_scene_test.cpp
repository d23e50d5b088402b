/*
 * Loads scenes by name through the scene manager and checks what happens to objects, life-cycle
 * calls, events and progress, both in a single call and spread over engine steps. registerScenes
 * installs builders whose Recorders write to the test's Journal, so the order of construction and
 * teardown can be compared as text. The last test registers its own builders, one of which throws.
 * The Journal is declared before the Engine so that it outlives it, because builders and Recorders
 * keep a reference or pointer to it.
 */
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Task.h"

namespace {

using coretest::Journal;
using coretest::Recorder;
using engine::Engine;
using engine::GameObject;
using engine::Ref;
using engine::Scene;
using Lines = std::vector<std::string>;

void registerScenes(Engine& engine, Journal& j) {
  engine.sceneManager().registerScene("city", [&j](Scene& s) {
    GameObject* root = s.CreateGameObject("CityRoot");
    root->AddComponent<Recorder>(&j, "city");
    GameObject* kid = GameObject::Create("Building");  // lands in the scene being built
    kid->transform()->SetParent(root->transform());
  });
  engine.sceneManager().registerScene(
      "world", [&j](Scene& s) { s.CreateGameObject("WorldRoot")->AddComponent<Recorder>(&j, "world"); });
}

// Guards: a scene load replaces the loaded scene's objects but keeps those marked to survive.
TEST(CoreScene, LoadKeepsSurvivors) {
  Journal j;
  Engine engine;
  registerScenes(engine, j);
  auto& sm = engine.sceneManager();
  EXPECT_EQ(sm.activeScene().name(), "");
  GameObject* boot = GameObject::Create("GameStart");
  boot->AddComponent<Recorder>(&j, "boot");
  GameObject* doomed = GameObject::Create("Doomed");
  GameObject::DontDestroyOnLoad(boot);
  // A Ref tests false once its object is destroyed, so doomed can be checked after the load
  // without touching freed memory.
  Ref<GameObject> bootRef(boot), doomedRef(doomed);

  std::vector<std::string> loaded;
  // Records the journal's size at the moment of the event: "city:2" below means Awake and OnEnable
  // were already logged and Start was not.
  sm.sceneLoaded.add([&](Scene& s) { loaded.push_back(s.name() + ":" + std::to_string(j.lines.size())); });
  for (int i = 0; i < 3; ++i) engine.step();
  // Drops the lines boot logged during the three frames, so the next take holds only what the load
  // causes.
  j.take();
  EXPECT_GT(engine.time().timeSinceLevelLoad(), 0.0f);
  ASSERT_TRUE(sm.loadScene("city"));
  EXPECT_FALSE(doomedRef);
  EXPECT_TRUE(bootRef);
  EXPECT_EQ(engine.time().timeSinceLevelLoad(), 0.0f);
  EXPECT_EQ(sm.activeScene().name(), "city");
  ASSERT_NE(GameObject::Find("CityRoot/Building"), nullptr);
  EXPECT_EQ(GameObject::Find("GameStart"), boot);
  // Awake and OnEnable after the scene is built, before sceneLoaded; Start in the next frame.
  EXPECT_EQ(j.take(), (Lines{"city:Awake", "city:OnEnable"}));
  EXPECT_EQ(loaded, (Lines{"city:2"}));

  Ref<GameObject> cityRoot(GameObject::Find("CityRoot"));
  // No frame runs between the two loads, so the city Recorder is torn down without having logged
  // Start, and its teardown lines come before the new scene's Awake.
  ASSERT_TRUE(sm.loadScene("world"));
  EXPECT_FALSE(cityRoot);
  EXPECT_EQ(j.take(), (Lines{"city:OnDisable", "city:OnDestroy", "world:Awake", "world:OnEnable"}));
  EXPECT_TRUE(bootRef);
}

// Guards: an asynchronous load reports progress over the queue steps and completes into the scene.
TEST(CoreScene, AsyncLoadReportsProgress) {
  Journal j;
  Engine engine;
  registerScenes(engine, j);
  auto* host = GameObject::Create("host")->AddComponent<Recorder>(&j, "host");
  // The load destroys the current scene's objects and a task stops with its host, so an unmarked
  // host would end the task before it could set finished.
  GameObject::DontDestroyOnLoad(host->gameObject());
  std::vector<float> progress;
  bool finished = false;
  // The pointers are passed as arguments because a coroutine keeps its parameters in its frame,
  // while captures would sit in the temporary lambda, which is gone after this statement.
  host->StartTask([](std::vector<float>* p, bool* f) -> engine::Task {
    auto op = Engine::current()->sceneManager().loadSceneAsync("world");
    while (!op->isDone()) {
      // 0.0 is pushed inside StartTask, which runs to the first wait, and 0.9 on the next resume;
      // after that the operation is done, so 1.0 is not recorded.
      p->push_back(op->progress());
      co_await engine::NextFrame{};
    }
    *f = GameObject::Find("WorldRoot") != nullptr;
  }(&progress, &finished));
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_TRUE(finished);
  EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.9f}));

  coretest::QuietLog quiet;
  // An unknown name gives a null operation instead of one that fails later, so callers must test
  // the pointer. The loaded scene stays active.
  EXPECT_EQ(engine.sceneManager().loadSceneAsync("nowhere"), nullptr);
  EXPECT_FALSE(engine.sceneManager().loadScene("nowhere"));
  EXPECT_TRUE(quiet.has("'nowhere' couldn't be loaded"));
  EXPECT_EQ(engine.sceneManager().activeScene().name(), "world");
}

// Guards: a builder that throws is logged and reported as a failed load (it used to return true
// and leave its half-built objects), synchronously and through the asynchronous operation.
TEST(CoreScene, FailingBuilderIsLoggedAndReportedAsFailed) {
  coretest::QuietLog quiet;
  Engine engine;
  auto& sm = engine.sceneManager();
  sm.registerScene("bad", [](Scene& s) {
    // An object already exists when the exception is thrown, so the checks below can tell whether
    // a partial build is cleaned up.
    s.CreateGameObject("half");
    throw std::runtime_error("broken scene data");
  });
  sm.registerScene("good", [](Scene& s) { s.CreateGameObject("whole"); });
  int loadedEvents = 0;
  sm.sceneLoaded.add([&](Scene&) { ++loadedEvents; });

  EXPECT_FALSE(sm.loadScene("bad"));
  EXPECT_TRUE(quiet.has("Scene 'bad' failed to build: broken scene data"));
  EXPECT_EQ(GameObject::Find("half"), nullptr);
  EXPECT_EQ(sm.activeScene().rootCount(), 0);
  EXPECT_EQ(loadedEvents, 0);
  engine.step();

  struct Case {
    const char* scene;
    bool failed;
    const char* error;
  } cases[] = {{"bad", true, "Scene 'bad' failed to build: broken scene data"}, {"good", false, ""}};
  // "good" runs after "bad" to show that a failed load does not block the next one.
  for (const auto& c : cases) {
    auto op = sm.loadSceneAsync(c.scene);
    ASSERT_NE(op, nullptr);
    bool heard = false;
    // heard becomes true only if the callback runs and the failed flag is already right at that
    // time.
    op->onCompleted([&](engine::AsyncOperation& o) { heard = o.failed() == c.failed; });
    for (int i = 0; i < 4 && !op->isDone(); ++i) engine.step();
    EXPECT_TRUE(op->isDone()) << c.scene;
    EXPECT_TRUE(heard) << c.scene;
    EXPECT_EQ(op->failed(), c.failed) << c.scene;
    EXPECT_EQ(op->error(), c.error) << c.scene;
  }
  // Only the good load raises sceneLoaded; the synchronous and asynchronous failures of "bad" add
  // nothing.
  EXPECT_EQ(loadedEvents, 1);
  EXPECT_NE(GameObject::Find("whole"), nullptr);
}

}  // namespace
