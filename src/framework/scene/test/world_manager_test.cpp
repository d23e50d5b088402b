#include <gtest/gtest.h>

#include <string>

#include "framework/scene/test/SceneFixture.h"

namespace {

using vastmoor::testing::LogCapture;

class WorldEntryTest : public vastmoor::testing::SceneFixture {
 protected:
  WorldEntryTest() {
    writeScene("2001");
    writeScene("999");
    writeScene("3001");
    writeScene("2003", R"([{"name": "Ground"}])", "other");
    writeScene("2004", R"([{"name": "Broken", "components": [{"type": "NoSuchComponent", "fields": {}}]}])");
    writeManifest({{"scenes/2001.ab", {}},
                   {"scenes/999.ab", {}},
                   {"scenes/3001.ab", {}},
                   {"scenes/2003.ab", {}},
                   {"scenes/2004.ab", {}}});
    loadManifest();
    // Each entry's callback appends what the scripts see at that moment.
    run(R"(
      seen = {}
      function enter(id)
        WorldManager.EnterWorld(id, function(got)
          local active = CameraManager.getActiveCamera()
          seen[#seen + 1] = {id = got, inWorld = WorldManager.IsInWorld,
                             world = active ~= nil and active == CameraManager.getCamera(SceneType.WORLD)}
        end)
      end)");
  }
  int seenCount() { return eval<int>("return #seen"); }
  bool waitSeen(int n) {
    return stepUntil([&] { return seenCount() >= n; });
  }
};

// Guards: IsInWorld turning true before the load reports finished, or the callback running
// before the scene's camera is on.
TEST_F(WorldEntryTest, InWorldOnlyOnceLoadedAndCameraBeforeCallback) {
  run("enter(2001)");
  bool outUntilThen = true;
  ASSERT_TRUE(stepUntil([&] {
    if (seenCount() > 0) return true;
    outUntilThen = outUntilThen && !eval<bool>("return WorldManager.Instance.IsInWorld");
    return false;
  }));
  EXPECT_TRUE(outUntilThen);
  ASSERT_EQ(seenCount(), 1);
  EXPECT_EQ(eval<int>("return seen[1].id"), 2001);
  EXPECT_TRUE(eval<bool>("return seen[1].world"));
  EXPECT_TRUE(eval<bool>("return seen[1].inWorld"));
  EXPECT_TRUE(vastmoor::WorldManager::Instance().IsInWorld());
  EXPECT_EQ(vastmoor::WorldManager::Instance().sceneType(), 2);
  EXPECT_EQ(engine->sceneManager().activeScene().name(), "2001");
}

// Guards: the id asked for last reloading, or its callback waiting for a frame.
TEST_F(WorldEntryTest, SameIdIsAnsweredAtOnce) {
  run("enter(2001)");
  ASSERT_TRUE(waitSeen(1));
  int loads = 0;
  engine->sceneManager().sceneLoaded.add([&](engine::Scene&) { ++loads; });
  run("enter(2001)");
  EXPECT_EQ(seenCount(), 2);
  EXPECT_EQ(eval<int>("return seen[2].id"), 2001);
  steps(5);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(seenCount(), 2);
  // Also while the same id still loads.
  run("enter(3001) enter(3001)");
  EXPECT_EQ(seenCount(), 3);
  ASSERT_TRUE(waitSeen(4));
}

// Guards: id 999 not giving kind NONE, which switches every camera off at completion.
TEST_F(WorldEntryTest, Id999EntersWithKindNone) {
  auto& cm = vastmoor::CameraManager::Instance();
  cm.ActiveCamera(static_cast<int>(vastmoor::SceneType::WORLD));
  run("enter(999)");
  EXPECT_EQ(vastmoor::WorldManager::Instance().sceneType(), 0);
  ASSERT_TRUE(waitSeen(1));
  EXPECT_EQ(eval<int>("return seen[1].id"), 999);
  for (int kind = 1; kind <= 4; ++kind) EXPECT_FALSE(cm.getCameraObject(kind)->activeSelf()) << kind;
  EXPECT_EQ(cm.getActiveCamera(), cm.getCamera(static_cast<int>(vastmoor::SceneType::WORLD)));
}

// Guards: a scene id whose bundle is missing, whose bundle lacks the scene, or whose scene
// fails to build calling back (or crashing) instead of an error line and no callback; and a
// failed id being answered at once when asked for again.
TEST_F(WorldEntryTest, FailedEntriesGiveAnErrorLineAndNoCallback) {
  struct Case {
    int id;
    std::string line;
  } cases[] = {
      {2002, "WorldManager.EnterWorld(2002): the bundle scenes/2002.ab did not load"},
      {2003, "WorldManager.EnterWorld(2003): the bundle scenes/2003.ab holds no scene named 2003"},
      {2004, "WorldManager.EnterWorld(2004): the scene 2004 did not load"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    const std::string prefix = "WorldManager.EnterWorld(" + std::to_string(c.id) + ")";
    run("enter(" + std::to_string(c.id) + ")");
    ASSERT_TRUE(stepUntil([&] { return log.count(prefix) == 1; })) << c.id;
    EXPECT_EQ(log.count(c.line), 1u) << c.id;
    steps(3);
    EXPECT_EQ(seenCount(), 0) << c.id;
    EXPECT_FALSE(vastmoor::WorldManager::Instance().IsInWorld());
    // Asked again, the id is tried again rather than reported ready.
    run("enter(" + std::to_string(c.id) + ")");
    EXPECT_EQ(seenCount(), 0) << c.id;
    ASSERT_TRUE(stepUntil([&] { return log.count(prefix) == 2; })) << c.id;
    EXPECT_EQ(seenCount(), 0) << c.id;
  }
  run("enter(2001)");
  ASSERT_TRUE(waitSeen(1));
}

// Guards: EnterSingleScene accepting a name that is not decimal, and scene loading by name
// switching cameras or touching IsInWorld.
TEST_F(WorldEntryTest, SingleScenesByName) {
  for (const char* bad : {"", "abc", "20x1", " 2001", "2001.0", "99999999999"})
    EXPECT_NE(
        errorOf(std::string("WorldManager.EnterSingleScene('") + bad + "', nil)").find("is not a decimal scene id"),
        std::string::npos)
        << bad;
  run("ABManager.LoadBundle('scenes/3001.ab', function(ab) bundle = ab end)");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return bundle ~= nil"); }));
  run("WorldManager.EnterSingleScene('3001', function(name) single = name end)");
  EXPECT_EQ(vastmoor::WorldManager::Instance().sceneId(), 3001);
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return single ~= nil"); }));
  EXPECT_EQ(eval<std::string>("return single"), "3001");
  EXPECT_EQ(engine->sceneManager().activeScene().name(), "3001");
  EXPECT_FALSE(vastmoor::WorldManager::Instance().IsInWorld());
  EXPECT_EQ(vastmoor::CameraManager::Instance().getActiveCamera(), nullptr);
  // LoadSingleScene: no bundle, so an unknown name only logs.
  LogCapture log;
  run("WorldManager.Instance:LoadSingleScene('nowhere', function() single = 'wrong' end)");
  steps(3);
  EXPECT_EQ(eval<std::string>("return single"), "3001");
  EXPECT_EQ(log.count("WorldManager.LoadSingleScene: the scene nowhere did not load"), 1u);
}

// Guards: the progress line missing while DEBUG is on, or DisposeScene leaving IsInWorld set.
TEST_F(WorldEntryTest, ProgressLinesAndDisposeScene) {
  LogCapture log;
  run("enter(2001)");
  ASSERT_TRUE(waitSeen(1));
  EXPECT_GE(log.count("LoadScene Progress : "), 1u);
  run("WorldManager.DisposeScene(SceneType.WORLD)");
  EXPECT_FALSE(eval<bool>("return WorldManager.IsInWorld"));
}

// Guards: a raising entry callback unwinding through the load task or leaving the entry
// half done.
TEST_F(WorldEntryTest, RaisingCallbackIsContained) {
  run("WorldManager.EnterWorld(3001, function(id) reached = id; error('callback failed') end)");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return reached ~= nil"); }));
  EXPECT_TRUE(vastmoor::WorldManager::Instance().IsInWorld());
  EXPECT_EQ(engine->sceneManager().activeScene().name(), "3001");
  run("enter(2001)");
  ASSERT_TRUE(waitSeen(1));
}

}  // namespace
