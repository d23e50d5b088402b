/*
 * Drives the object pool and the navigation mesh queries from Lua chunks and checks the results
 * both in Lua and in C++. Bundles are written and loaded in the fixture's constructor; a test then
 * starts an asynchronous load whose callback stores its object in a Lua global, steps frames until
 * that global is set, and goes on from there. The pool, the navigation data and the Lua error
 * logger outlive a single test, so the fixture resets them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/scene/ObjectPoolManager.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace vastmoor::testing {
namespace {

using engine::AssetType;
using ::testing::HasSubstr;

// A floor of 20 x 20 with a "Water" strip beside it, built as the packer builds it.
std::string floorMesh() {
  // The floor's triangles name no area and are found under mask 1. Water is area 3, so its mask is
  // 1 << 3 = 8. The strip covers x from 10 to 20 and shares the floor's edge at x = 10.
  const char* desc = R"({"format": 1, "areas": {"3": "Water"}, "agent": {"radius": 0},
    "triangles": [
      {"vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]], "indices": [0, 1, 2, 0, 2, 3]},
      {"area": "Water", "vertices": [[10, 0, -10], [10, 0, 10], [20, 0, 10], [20, 0, -10]], "indices": [0, 1, 2, 0, 2, 3]}]})";
  engine::Bytes b = engine::nav::NavMeshBuilder::buildFromDescription(desc, "floor", {});
  return {b.begin(), b.end()};
}

class ScenePoolLuaTest : public BundleFixture, protected LuaChunks {
 protected:
  // Errors raised inside callbacks are collected in luaErrors rather than ending the test, so a
  // test has to look there for them.
  ScenePoolLuaTest() : LuaChunks(lua) {
    ObjectPoolManager::GetInstance().ResetForTests();
    OpenLuaApi(lua);
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    writeManifest({{"fx/spark.ab", {}}, {"nav/floor.ab", {}}});
    writeBundle("fx/spark.ab", {{"Assets/Game/Fx/spark.prefab.json", AssetType::Prefab,
                                 R"({"format": 1, "root": {"name": "Spark"}})"}});
    // One usable mesh, one asset typed as a mesh whose bytes are not one, and one loadable asset
    // of another type: the second fails on loading, the third only when it is passed to
    // AddNavMeshData.
    writeBundle("nav/floor.ab", {{"Assets/Game/Nav/floor.navmesh.json", AssetType::NavMeshData, floorMesh()},
                                 {"Assets/Game/Nav/broken.nav", AssetType::NavMeshData, "junk"},
                                 {"Assets/Game/Nav/note.txt", AssetType::TextAsset, "not a mesh"}});
    loadManifest();
  }
  ~ScenePoolLuaTest() override {
    // The logger captured this, so it must be detached before the fixture's members go.
    luabind::setErrorLogger(nullptr);
    ObjectPoolManager::GetInstance().ResetForTests();
    engine::nav::NavMesh::RemoveAllNavMeshData();
  }
  // Frames last 1/30 s. Adding 0.5 rounds to the nearest frame instead of cutting off: 0.6 s is 18
  // frames and 0.3 s is 9.
  void seconds(float s) { steps(static_cast<int>(s * 30.0f + 0.5f)); }
  // cond is a Lua expression over globals, evaluated again as frames pass, for at most 600 frames.
  bool waitFor(const std::string& cond) {
    return stepUntil([&] { return eval<bool>("return " + cond); }, 600);
  }
  // Declared before lua and so destroyed after it.
  std::vector<std::string> luaErrors;
  luabind::State lua;
};

// Guards against the pool's operations, fields and item properties not reaching the scripts, or a raising
// callback losing the object it was handed.
TEST_F(ScenePoolLuaTest, ScriptsUseThePool) {
  // The callback stores the object before it raises, so the test can show that the error is logged
  // and the object stays usable.
  run(R"(
    SPARK = "Assets/Game/Fx/spark.prefab.json"
    pools = ObjectPoolManager.GetInstance()
    pools:GetObjFromPool("fx/spark.ab", SPARK, 2, function(go) first = go; error("effect handler failed") end)
  )");
  ASSERT_TRUE(waitFor("first ~= nil"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("effect handler failed"));
  // mObjIndex is the number for the next new object: after poolItem0 it stands at 1.
  EXPECT_TRUE(eval<bool>(R"(
    local item = first:GetComponent("ObjectPoolItem")
    return first.name == "poolItem0" and first.activeSelf and item.KeyName == SPARK and item.AliveTime == 2
      and pools.mObjName == "poolItem" and pools.mObjIndex == 1 and ObjectPoolManager.GetInstance() == pools
  )"));
  // An idle object is handed out inside the call itself, which is why sameAtOnce can be read
  // without stepping a frame.
  run(R"(
    first:GetComponent("ObjectPoolItem"):Recycle()
    wasActive = first.activeSelf
    pools:GetObjFromPool("fx/spark.ab", SPARK, 0.5, function(go) again = go end)
    sameAtOnce = again == first
  )");
  EXPECT_TRUE(eval<bool>("return wasActive == false and sameAtOnce and again.activeSelf"));
  // The second use lives 0.5 s, or 15 frames; 18 frames are past its end.
  seconds(0.6f);
  EXPECT_TRUE(eval<bool>("return not first.activeSelf"));
  // The request sets the alive time to 5 s, replacing the 1 written while idle. StartObj then
  // restarts the countdown with 0.2 s, about 6 frames, so the object is back within the 9 frames
  // stepped next; with the 5 s countdown it would still be active.
  run(R"(
    pools:RecycleObj(first, SPARK)            -- already idle: kept once
    local item = first:GetComponent("ObjectPoolItem")
    item.AliveTime = 1
    pools:GetObjFromPool("fx/spark.ab", SPARK, 5, function(go) third = go end)
    third:GetComponent("ObjectPoolItem").AliveTime = 0.2
    third:GetComponent("ObjectPoolItem"):StartObj()
  )");
  seconds(0.3f);
  EXPECT_TRUE(eval<bool>("return third == first and not third.activeSelf"));
  run("pools:ClearAll(nil) pools:ClearAll(SPARK) pools:ClearAll()");
  // Destruction takes effect at the end of the frame; after it, reading a property of the script's
  // stale reference raises.
  steps(1);
  EXPECT_TRUE(eval<bool>("return not pcall(function() return first.name end)"));  // destroyed
  EXPECT_THAT(errorOf("pools:GetObjFromPool('fx/spark.ab')"), HasSubstr("GetObjFromPool"));
}

// Guards against the scripts' navigation queries not reaching the meshes, out values missing, or a bad mesh
// raising instead of answering an instance that is not valid.
TEST_F(ScenePoolLuaTest, ScriptsSampleNavigationMeshes) {
  run(R"(
    ABManager.LoadSingleObject("nav/floor.ab", "Assets/Game/Nav/floor.navmesh.json", function(d) data = d end)
  )");
  ASSERT_TRUE(waitFor("data ~= nil"));
  // The first point is 0.5 above the floor, within the reach of 1. The point at x = 15 lies over
  // the strip, so mask 8 finds it; mask 1 leaves only the floor, whose edge is 5 units away, so
  // the query misses and reports an infinite distance.
  EXPECT_TRUE(eval<bool>(R"(
    inst = Engine.NavMesh.AddNavMeshData(data)
    local ok, hit = Engine.NavMesh.SamplePosition(Engine.Vector3(1, 0.5, 2), 1, Engine.NavMesh.AllAreas)
    local water = Engine.NavMesh.GetAreaFromName("Water")
    local wok, whit = Engine.NavMesh.SamplePosition(Engine.Vector3(15, 0.2, 0), 1, 1 << water)
    local dry, dhit = Engine.NavMesh.SamplePosition(Engine.Vector3(15, 0.2, 0), 1, 1)
    return inst.valid and ok and hit.hit and math.abs(hit.position.y) < 0.15 and math.abs(hit.distance - 0.5) < 0.15
      and hit.mask == 1 and water == 3 and wok and whit.mask == 8 and not dry and not dhit.hit
      and dhit.distance == math.huge and Engine.NavMesh.AllAreas == -1
  )"));
  // After Remove the same query has to miss. The surface then places the mesh at its object's
  // height of 10, so a point at y = 10.5 is found, and deactivating the object takes the mesh out
  // at once, with no frame in between.
  EXPECT_TRUE(eval<bool>(R"(
    inst:Remove()
    local ok = Engine.NavMesh.SamplePosition(Engine.Vector3(1, 0.5, 2), 1, -1)
    go = Engine.GameObject("Floor")
    go.transform.position = Engine.Vector3(0, 10, 0)
    surface = go:AddComponent("NavMeshSurface")
    surface.navMeshData = data
    local up = Engine.NavMesh.SamplePosition(Engine.Vector3(1, 10.5, 2), 1, -1)
    go:SetActive(false)
    local off = Engine.NavMesh.SamplePosition(Engine.Vector3(1, 10.5, 2), 1, -1)
    return not ok and not inst.valid and up and not off
  )"));
  // Malformed mesh bytes are refused when the asset loads: an error line naming them, no callback.
  LogCapture log;
  // The second load serves as a marker: when note arrives the bundle has been read, and the extra
  // frames after it give a wrong callback for broken time to show up.
  run(R"(
    ABManager.LoadSingleObject("nav/floor.ab", "Assets/Game/Nav/broken.nav", function(t) broken = t end)
    ABManager.LoadSingleObject("nav/floor.ab", "Assets/Game/Nav/note.txt", function(t) note = t end)
  )");
  ASSERT_TRUE(waitFor("note ~= nil"));
  steps(3);
  EXPECT_TRUE(eval<bool>("return broken == nil"));
  EXPECT_GE(log.count("VMNAVMSH"), 1u);
  // Unlike bad mesh bytes, a wrong argument type or a missing argument raises in the script, with
  // the function's name in the message.
  EXPECT_THAT(errorOf("Engine.NavMesh.AddNavMeshData(note)"), HasSubstr("AddNavMeshData"));
  EXPECT_THAT(errorOf("Engine.NavMesh.SamplePosition(Engine.Vector3(0, 0, 0))"), HasSubstr("SamplePosition"));
}

}  // namespace
}  // namespace vastmoor::testing
