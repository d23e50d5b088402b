/*
 * Packs JSON templates and scenes into in-memory bundles, loads them and checks the resulting
 * objects from Lua. A table of contents ties each asset path to an entry name, and the writer
 * supplies the bytes under that same name. Prefabs are loaded in C++ and instantiated by script,
 * while scenes are loaded from Lua by name once their bundle is loaded. Loaded bundles are shared
 * state, so each test holds a guard that unloads them when it ends.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Prefab.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using engine::AssetType;
using PrefabLua = LuaExportTest;

// The component on the root and the named child let the test check that both levels are created
// anew for each instance.
const char* kTemplate = R"({"format": 1, "root": {"name": "Box", "components": [{"type": "LuaTimer", "fields": {}}],
  "children": [{"name": "Lid", "transform": {"position": [0, 1, 0]}}]}})";
// Two root objects with Spawn nested under World, so the expected root count is 2, not 3.
const char* kScene = R"({"format": 1, "objects": [{"name": "World", "layer": 8,
  "children": [{"name": "Spawn", "components": [{"type": "LuaTimer", "fields": {}}]}]}, {"name": "Sky"}]})";

// Copies the characters only, with no terminating zero, so the entry holds exactly the JSON text.
engine::Bytes bytesOf(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

// The entry names e/0 and e/1 must match between the table and addEntry, or an asset would point
// at no data. The last field of the scene row, 1001, is the name scripts pass to LoadScene. The
// result can be null, so callers check it, and they hold an UnloadBundles to release it.
engine::AssetBundle* loadDemoLikeBundle() {
  engine::BundleToc toc;
  toc.name = "scenes/1001.ab";
  toc.assets.push_back({"Assets/T/box.prefab.json", AssetType::Prefab, "e/0", ""});
  toc.assets.push_back({"Assets/T/1001.scene.json", AssetType::Scene, "e/1", "1001"});
  engine::BundleWriter w(toc);
  w.addEntry("e/0", bytesOf(kTemplate));
  w.addEntry("e/1", bytesOf(kScene));
  return engine::AssetBundle::LoadFromMemory(w.toBytes(), "mem/1001.ab");
}

// Releases the bundles in a destructor so that it also happens when a failed ASSERT returns early
// from the test.
struct UnloadBundles {
  ~UnloadBundles() { engine::AssetBundle::UnloadAllAssetBundles(true); }
};

// Guards against LuaTimer being unknown to descriptions, or Engine.Prefab instances sharing objects or
// ignoring the parent.
TEST_F(PrefabLua, TemplateWithLuaTimerInstantiatesFreshHierarchies) {
  UnloadBundles cleanup;
  engine::AssetBundle* bundle = loadDemoLikeBundle();
  ASSERT_NE(bundle, nullptr);
  auto* prefab = bundle->LoadAsset<engine::Prefab>("Assets/T/box.prefab.json");
  ASSERT_NE(prefab, nullptr);
  lua.setGlobal("prefab", prefab);
  run(R"(
    holder = Engine.GameObject("holder")
    one = prefab:Instantiate()
    two = prefab:Instantiate(holder.transform)
  )");
  // Both instances get the same name, so the parent tells them apart: one is a root, and the path
  // through holder can only reach the Lid of two.
  const std::vector<std::string> cases = {
      "return getmetatable(prefab) ~= nil and one ~= nil and two ~= nil and one ~= two",
      "return one.name == 'Box(Clone)' and two.name == 'Box(Clone)'",
      "return one.transform.parent == nil and two.transform.parent == holder.transform",
      "return one:GetComponent('LuaTimer') ~= nil and one:GetComponent('LuaTimer') ~= two:GetComponent('LuaTimer')",
      "return one.transform:Find('Lid') ~= nil and one.transform:Find('Lid') ~= two.transform:Find('Lid')",
      "return Engine.GameObject.Find('holder/Box(Clone)/Lid') == two.transform:Find('Lid').gameObject",
  };
  for (const auto& c : cases) EXPECT_TRUE(eval<bool>(c)) << c;
}

// Guards against a bundle's scene with LuaTimer objects failing to build when loaded by name from Lua.
TEST_F(PrefabLua, BundleSceneLoadsByNameFromLua) {
  UnloadBundles cleanup;
  ASSERT_NE(loadDemoLikeBundle(), nullptr);
  // The synchronous load has to be complete on return, as the checks below run without a step.
  ASSERT_TRUE(eval<bool>("return Engine.SceneManager.LoadScene('1001')"));
  const std::vector<std::string> cases = {
      "return Engine.SceneManager.GetActiveScene().name == '1001'",
      "return Engine.SceneManager.GetActiveScene().rootCount == 2",
      "return Engine.SceneManager.GetActiveScene():GetRootGameObjects()[1].name == 'World'",
      "return Engine.GameObject.Find('World/Spawn'):GetComponent('LuaTimer') ~= nil",
      "return Engine.GameObject.Find('World').layer == 8",
  };
  for (const auto& c : cases) EXPECT_TRUE(eval<bool>(c)) << c;
}

// Guards against a bundle scene the client refuses (an unknown component type) being reported
// to Lua as loaded: LoadScene returned true and the operation finished like a success.
TEST_F(PrefabLua, SceneThatFailsToBuildIsAFailedLoadInLua) {
  UnloadBundles cleanup;
  engine::BundleToc toc;
  toc.name = "scenes/1002.ab";
  toc.assets.push_back({"Assets/T/1002.scene.json", AssetType::Scene, "e/0", "1002"});
  engine::BundleWriter w(toc);
  // Ghost is not a known component type. The bundle itself still loads, because the description is
  // only built when the scene is requested.
  w.addEntry("e/0", bytesOf(R"({"format": 1, "objects": [{"name": "Keep", "components": [{"type": "Ghost"}]}]})"));
  ASSERT_NE(engine::AssetBundle::LoadFromMemory(w.toBytes(), "mem/1002.ab"), nullptr);
  ASSERT_NE(loadDemoLikeBundle(), nullptr);
  // The watcher must survive the scene change, or its timer would be gone before it hears of the
  // second load. Each result goes into heard before the error is raised, so the callback raises
  // once and not on every frame. The raise also leaves the pairs loop right after ops.good is
  // added, so the traversal does not go on over a changed table.
  run(R"(
    syncOk = Engine.SceneManager.LoadScene('1002')
    watcher = Engine.GameObject('watcher')
    Engine.Object.DontDestroyOnLoad(watcher)
    ops = {bad = Engine.SceneManager.LoadSceneAsync('1002')}
    heard = {}
    watcher:AddComponent('LuaTimer'):SetTimerCallback(function()
      for name, op in pairs(ops) do
        if op.isDone and heard[name] == nil then
          heard[name] = {failed = op.failed, error = op.error}
          if name == 'bad' then
            ops.good = Engine.SceneManager.LoadSceneAsync('1001')
            error('a raising callback must not stop the frame')
          end
        end
      end
    end)
  )");
  // Leaves room for two loads in sequence, since the good one starts only after the bad one has
  // been reported.
  for (int i = 0; i < 12; ++i) engine.step();
  // The true passed to find turns off Lua patterns, so the message is matched literally. Keep must
  // be absent even though the failure concerned its component: a refused scene leaves no
  // half-built objects.
  const std::vector<std::string> cases = {
      "return syncOk == false",
      "return heard.bad ~= nil and heard.bad.failed == true",
      "return heard.bad.error:find('unknown component type \"Ghost\" on \"Keep\"', 1, true) ~= nil",
      "return Engine.GameObject.Find('Keep') == nil",
      "return heard.good ~= nil and heard.good.failed == false and heard.good.error == nil",
      "return Engine.SceneManager.GetActiveScene().name == '1001'",
  };
  for (const auto& c : cases) EXPECT_TRUE(eval<bool>(c)) << c;
}

}  // namespace
}  // namespace vastmoor::testing
