/*
 * Runs a battle scene from Lua, from loading its description to walking the avatar across it. The
 * fixture writes the scene and its manifest, enters the world and waits for the entry callback, so
 * each test body starts inside the scene. The tests then alternate between Lua chunks that act on
 * components, frames that let the engine respond, and evaluated expressions that read the outcome
 * back. Lua globals set in one chunk are read by later ones, so the chunks depend on their order.
 * Script errors collect in the fixture, apart from the log lines that two of the tests capture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nav/NavMesh.h"
#include "framework/scene/SingleBattlePlayer.h"
#include "framework/scene/test/SceneFixture.h"
#include "luabind/Log.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

// A single-battle scene as a description: two tiles, marked ground, a chest with data and a
// trigger, the camera looking down, a marker template and the avatar in its holder.
const char* kBattleScene = R"([
  {"name": "Buildings", "children": [{"name": "Maps", "children": [
    {"name": "T0", "transform": {"position": [0, 0, 0], "scale": [10, 10, 1]}},
    {"name": "T1", "transform": {"position": [10, 0, 0], "scale": [10, 10, 1]}}]}]},
  {"name": "Ground", "tag": "SingleBattleMap", "layer": 14, "transform": {"position": [5, -0.1, 0]},
   "components": [{"type": "BoxCollider", "fields": {"size": [20, 0.2, 10]}},
                  {"type": "NavMeshSource", "fields": {"shape": "plane", "center": [0, 0.1, 0], "size": [20, 0, 10]}}]},
  {"name": "Chest", "layer": 14, "transform": {"position": [8, 0, 2]},
   "components": [{"type": "BoxCollider", "fields": {"size": [1, 2, 1], "isTrigger": true}},
                  {"type": "SingleBattleItemData", "fields": {"itemId": "7", "Keys": ["gold", "kind"], "Values": ["30", "chest"]}},
                  {"type": "SingleBattleTrigger", "fields": {}}]},
  {"id": 1, "name": "Cam", "transform": {"position": [0, 4, 0], "euler": [90, 0, 0]},
   "components": [{"type": "Camera", "fields": {}}]},
  {"id": 2, "name": "Marker", "active": false},
  {"id": 3, "name": "Cube"},
  {"name": "Holder", "children": [{"name": "Avatar", "components": [
    {"type": "NavMeshAgent", "fields": {"speed": 6, "acceleration": 60}},
    {"type": "Rigidbody", "fields": {"isKinematic": true}},
    {"type": "SphereCollider", "fields": {"radius": 0.3}},
    {"type": "SingleBattlePlayer", "fields": {"cube": {"$ref": 3}, "camera": {"$ref": 1}, "pointPic": {"$ref": 2},
                                              "everyOneStep": 1.5, "distance": 2}}]}]}
])";

class SingleBattleLuaTest : public SceneFixture {
 protected:
  SingleBattleLuaTest() {
    // Installed before the world is entered, so errors raised while the scene loads are recorded
    // too. The lambda holds this, which is why the destructor has to remove it.
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    // The counter is static and outlives a test. Starting from 0 lets the first test compare it
    // with the size of its own pool.
    SingleBattlePlayer::index = 0;
    // The number 4001 ties together the scene, its manifest entry and the world entered below.
    // Both are written before the manifest is loaded.
    writeScene("4001", kBattleScene);
    writeManifest({{"scenes/4001.ab", {}}});
    loadManifest();
    run(R"(
      entered = false
      WorldManager.EnterWorld(4001, function() entered = true end)
    )");
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. A failed entry is recorded, but the test body still runs.
    EXPECT_TRUE(stepUntil([&] { return eval<bool>("return entered"); }));
  }
  ~SingleBattleLuaTest() override {
    luabind::setErrorLogger(nullptr);
    // Mesh data is held statically, so a mesh built by one test would otherwise still be there for
    // the next.
    engine::nav::NavMesh::RemoveAllNavMeshData();
  }
  std::vector<std::string> luaErrors;
};

// Guards against the avatar, item data and trigger surfaces not reaching the scripts from a scene description,
// or a raising arrival handler breaking the walk.
TEST_F(SingleBattleLuaTest, ScriptsDriveTheAvatarItemsAndTriggers) {
  // The arrival handler stores its point before raising, so both the arrival and the error can be
  // checked. The three reports share the global "last", which folds a run of stay calls into one
  // entry. The walk must cross the chest: the straight line from the origin to (12, 2) has z =
  // 1.42 at x = 8.5, only 0.08 from the box edge at z = 1.5 and within the avatar's 0.3 radius.
  run(R"(
    mesh = Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
    player = Engine.GameObject.Find("Holder/Avatar"):GetComponent("SingleBattlePlayer")
    chest = Engine.GameObject.Find("Chest")
    data = chest:GetComponent("SingleBattleItemData")
    trig = chest:GetComponent("SingleBattleTrigger")
    arrived, reports = {}, {}
    player.reachFinishPoint = function(x, y, z)
      arrived[#arrived + 1] = string.format("%.2f %.2f %.2f", x, y, z)
      error("arrival handler failed")
    end
    local function report(kind)
      return function(self, other, id)
        -- one line per run of the same report
        if last ~= kind then reports[#reports + 1] = kind .. " " .. self.name .. " " .. other.name .. " " .. id end
        last = kind
      end
    end
    trig.TriggerEnterHandler = report("enter")
    trig.TriggerStayHandler = report("stay")
    trig.TriggerExitHandler = report("exit")
    player:SetGo(Engine.Vector3(12, 0, 2))
  )");
  // Read before any frame has run, so SetGo itself must set the state while the path is still
  // pending. The rectangle is left, right, top, bottom: tiles 10 wide centred at x 0 and 10 give
  // -5 and 15.
  EXPECT_TRUE(eval<bool>(R"(
    local m = player.mapSize
    return mesh.valid and m.x == -5 and m.y == 15 and m.z == 5 and m.w == -5 and #player.maps == 2
      and player.everyOneStep == 1.5 and player.distance == 2 and player.cameraModel == SBCameraModel.player
      and player.State == 1001 and not player.isStop and player._agent.pathPending
  )"));
  // Fatal on failure, because the next expression indexes the first trail entry.
  ASSERT_TRUE(stepUntil([&] { return eval<int>("return #player.allPoint") > 0; }, 10));
  EXPECT_TRUE(eval<bool>(R"(
    local p = player.allPoint[1]
    return p.obj ~= nil and p.index >= 0 and #player.pointPool >= #player.allPoint and player.pointPool[1].isUse
      and player._agent.hasPath and #player._agent.path >= 2
  )"));
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return player.isStop"); }, 300));
  // A repeated arrival would add a second entry after a semicolon, so this also proves that the
  // handler ran once.
  EXPECT_EQ(eval<std::string>("return table.concat(arrived, ';')"), "12.00 0.00 2.00");
  EXPECT_EQ(eval<std::string>("return table.concat(reports, ';')"),
            "enter Chest Avatar 7;stay Chest Avatar 7;exit Chest Avatar 7");
  // Exactly one error means that loading and the trigger handlers raised none. The size is
  // asserted first because element 0 is read next.
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("arrival handler failed"));
  // The state and the trail must be reset even though the arrival handler raised.
  EXPECT_EQ(eval<int>("return player.State"), 1);
  EXPECT_EQ(eval<int>("return #player.allPoint"), 0);

  // The item data from the description, then changed from the scripts.
  EXPECT_TRUE(eval<bool>(R"(
    local d = data._myDictionary
    local ok = data.itemId == "7" and d.gold == "30" and d.kind == "chest" and data:GetValue("none") == nil
    data:AddData("hp", "3")
    data:ChangeData("gold", "31")
    data:DeleteData("kind")
    ok = ok and table.concat(data.Keys, ",") == "gold,hp" and table.concat(data.Values, ",") == "31,3"
      and data:GetValue("gold") == "31"
    data:ClearData()
    return ok and #data.Keys == 0 and next(data._myDictionary) == nil
  )"));

  // Marker records and the trail from the scripts; the shared counter is a static field.
  EXPECT_TRUE(eval<bool>(R"(
    player:GeneratePoint({Engine.Vector3(0, 0, 0), Engine.Vector3(3, 0, 0)})
    local n = #player.allPoint
    local rec = player:GetOneObj()
    player:RemoveObjToPool(rec.obj)
    player:ClearShowPoint()
    return n == 4 and rec.isUse and SingleBattlePlayer.index == #player.pointPool and #player.allPoint == 0
  )"));
}

// Guards against bad script input (a destination off every mesh, a missing agent) crashing or walking.
TEST_F(SingleBattleLuaTest, UnreachableDestinationsChangeNothing) {
  LogCapture log;
  // The ground mesh is 20 wide around x 5 and ends at x 15, so 80 is far outside it.
  run(R"(
    Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
    player = Engine.GameObject.Find("Holder/Avatar"):GetComponent("SingleBattlePlayer")
    player:SetGo(Engine.Vector3(80, 0, 0))
  )");
  steps(5);
  // An empty pool shows that no marker was ever made, not merely that the trail was cleared.
  EXPECT_TRUE(eval<bool>("return player.isStop and player.State == 1 and #player.pointPool == 0"));
  EXPECT_EQ(log.count("no navigation mesh near (80.00, 0.00, 0.00)"), 1u);
  // DestroyImmediate takes effect within the chunk, so both calls after it already find no agent.
  run(R"(
    Engine.Object.DestroyImmediate(player._agent)
    player:SetGo(Engine.Vector3(1, 0, 0))
    player:Stop()
  )");
  steps(2);
  EXPECT_EQ(log.count("SingleBattlePlayer.SetGo: \"Avatar\" has no NavMeshAgent"), 2u);
  // Bad input is reported as log lines and does not surface as a Lua error.
  EXPECT_TRUE(luaErrors.empty());
}

}  // namespace
}  // namespace vastmoor::testing

namespace vastmoor::testing {
namespace {

// Guards against the agent's settings, path state, stop, warp and bad destinations not reaching the scripts.
TEST_F(SingleBattleLuaTest, ScriptsDriveANavigationAgent) {
  LogCapture log;
  run(R"(
    Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
    walker = Engine.GameObject("Walker")
    walker.transform.position = Engine.Vector3(-6, 0, -3)
    agent = walker:AddComponent("NavMeshAgent")
    agent.speed, agent.acceleration, agent.stoppingDistance = 10, 100, 0
    ok = agent:SetDestination(Engine.Vector3(12, 0, 3))
    pendingAtOnce = agent.pathPending
  )");
  // Until a frame has resolved the path, its length is unknown and the remaining distance reads as
  // infinity.
  EXPECT_TRUE(eval<bool>("return ok and pendingAtOnce and agent.speed == 10 and agent.remainingDistance == math.huge"));
  steps(1);
  // The straight line from (-6, -3) to (12, 3) is about 18.97 long, so more than 18 must remain
  // after a single frame.
  EXPECT_TRUE(eval<bool>(R"(
    return not agent.pathPending and agent.hasPath and agent.pathStatus == Engine.NavMeshPathStatus.PathComplete
      and #agent.path >= 2 and agent.remainingDistance > 18 and agent.destination.x == 12
  )"));
  run("agent.isStopped = true; held = walker.transform.position");
  steps(5);
  EXPECT_TRUE(eval<bool>("return walker.transform.position == held"));
  // Clearing the flag is enough to resume: the destination is not set again.
  run("agent.isStopped = false");
  // An exact 0 can be expected because the stopping distance was set to 0.
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return agent.remainingDistance == 0"); }, 200));
  EXPECT_TRUE(eval<bool>(R"(
    local p = walker.transform.position
    return math.abs(p.x - 12) < 1e-4 and math.abs(p.z - 3) < 1e-4 and agent.isOnNavMesh
  )"));
  // Warp drops the current path and settles on the mesh, so the requested height 0.5 ends near 0.
  // The position is read before the second Warp, which must be refused.
  EXPECT_TRUE(eval<bool>(R"(
    local bad = agent:SetDestination(Engine.Vector3(90, 0, 0))
    local warped = agent:Warp(Engine.Vector3(1, 0.5, 1))
    local p = walker.transform.position
    return not bad and warped and not agent.hasPath and math.abs(p.x - 1) < 0.1 and math.abs(p.y) < 0.1
      and not agent:Warp(Engine.Vector3(90, 0, 0))
  )"));
  EXPECT_EQ(log.count("NavMeshAgent.SetDestination: \"Walker\": no navigation mesh near (90.00, 0.00, 0.00)"), 1u);
  EXPECT_TRUE(luaErrors.empty());
}

}  // namespace
}  // namespace vastmoor::testing
