#!/usr/bin/env bash
# The object pool and navigation meshes end to end: the packer builds a navigation mesh from a scene's marked
# shapes and raw triangles into a bundle, and a game's scripts pool effects (naming, alive time, reuse, a raising
# handler, a missing template, ClearAll dropping a pending load) and sample the mesh through the real client.
source "$(dirname "$0")/lib.bash"
build=$1
game=$work/game
mkdir -p "$game/lua" "$game/content/fx" "$game/content/nav" "$game/content/scenes"

cat >"$game/content/fx/spark.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "Spark"}}
JSON
cat >"$game/content/fx/smoke.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "Smoke"}}
JSON
# A 20 x 20 ground and a 2 m crate, marked for the build; the water strip comes as raw triangles.
cat >"$game/content/scenes/island.scene.json" <<'JSON'
{"format": 1, "objects": [
  {"name": "Ground", "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [20, 0, 20]}}]},
  {"name": "Crate", "transform": {"position": [5, 0, 5]},
   "components": [{"type": "NavMeshSource", "fields": {"center": [0, 1, 0], "size": [3, 2, 3]}}]}
]}
JSON
cat >"$game/content/nav/island.navmesh.json" <<'JSON'
{"format": 1, "areas": {"3": "Water"}, "agent": {"radius": 0.2, "height": 1.5},
 "sources": ["scenes/island.scene.json"],
 "triangles": [{"area": "Water", "vertices": [[10, 0, -10], [10, 0, 10], [20, 0, 10], [20, 0, -10]],
                "indices": [0, 1, 2, 0, 2, 3]}]}
JSON
cat >"$game/content/nav/island.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "Island", "transform": {"position": [100, 0, 0]},
  "components": [{"type": "NavMeshSurface", "fields": {"navMeshData": {"$asset": "Assets/Game/nav/island.navmesh.json"}}}]}}
JSON
cat >"$game/content/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "fx/spark.ab", "assets": ["fx/spark.prefab.json"]},
  {"name": "fx/smoke.ab", "assets": ["fx/smoke.prefab.json"]},
  {"name": "scenes/island.ab", "assets": ["scenes/island.scene.json"]},
  {"name": "nav/island.ab", "assets": ["nav/*.json"]}
]}
JSON

cat >"$game/lua/Main.lua" <<'LUA'
local pools = ObjectPoolManager.GetInstance()
local SPARK, SMOKE = "Assets/Game/fx/spark.prefab.json", "Assets/Game/fx/smoke.prefab.json"
local function say(...) print_debug("pooltest:", ...) end
local function sample(x, y, z, mask)
  local ok, hit = Engine.NavMesh.SamplePosition(Engine.Vector3(x, y, z), 1, mask or Engine.NavMesh.AllAreas)
  if ok then
    say("sample", x, y, z, string.format("%.1f %.1f %.1f", hit.position.x, hit.position.y, hit.position.z), hit.mask)
  else
    say("sample", x, y, z, "miss", hit.hit)
  end
end

local first, gotAt, phase, now = nil, 0, 0, 0
pools:GetObjFromPool("fx/spark.ab", SPARK, 0.5, function(go)
  first, gotAt = go, now
  say("got", go.name, go.activeSelf, go:GetComponent("ObjectPoolItem").KeyName == SPARK)
  error("pooltest: handler failed on purpose")
end)
pools:GetObjFromPool("fx/spark.ab", "Assets/Game/fx/missing.prefab.json", 1, function() say("missing called back") end)

ABManager.LoadSingleObject("nav/island.ab", "Assets/Game/nav/island.navmesh.json", function(data)
  local inst = Engine.NavMesh.AddNavMeshData(data)
  say("navmesh", inst.valid, Engine.NavMesh.GetAreaFromName("Water"))
  sample(0, 0.5, 0)
  sample(5, 2.5, 5)
  sample(15, 0.5, 0)
  sample(15, 0.5, 0, 1)
  sample(0, 5, 0)
  inst:Remove()
  sample(0, 0.5, 0)
  -- The same mesh on a pooled template: its surface places it where the template stands.
  pools:GetObjFromPool("nav/island.ab", "Assets/Game/nav/island.prefab.json", 100, function(island)
    say("island", island.name)
    sample(100, 0.5, 0)
  end)
end)

local clock = Engine.GameObject("Clock")
clock:AddComponent("LuaTimer"):SetTimerCallback(function(dt)
  now = now + dt
  if phase == 0 and first and not first.activeSelf then
    phase = 1
    say("returned after", string.format("%.1f", now - gotAt))
    pools:GetObjFromPool("fx/spark.ab", SPARK, 5, function(go) say("reused", go == first, go.name, go.activeSelf) end)
    pools:GetObjFromPool("fx/smoke.ab", SMOKE, 5, function() say("smoke called back") end)
    pools:ClearAll(nil)
    phase, gotAt = 2, now
  elseif phase == 2 and now - gotAt > 1 then
    phase = 3
    say("cleared", pcall(function() return first.name end))
    pools:GetObjFromPool("fx/smoke.ab", SMOKE, 5, function(go) say("smoke after clear", go.name) end)
  elseif phase == 3 and now - gotAt > 2 then
    phase = 4
    say("done")
    SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
  end
end)
LUA

pack=$build/bin/vastmoor-pack
"$pack" lua "$game/lua" "$game/data/src" --mode plain >/dev/null || fail "packing the Lua"
"$pack" bundles "$game/content" "$game/data/res" >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; fail "packing the bundles"; }
echo '{"needDecryptLua": "1"}' >"$game/data/shell.json"
log=$work/run.log
"$build/bin/vastmoor" --data "$game/data" --persistent "$work/p" --frames 600 >"$log" 2>&1 || { cat "$log"; fail "the client exited with $?"; }
fail_log=$log

expect_in_order "$log" \
  "LUA: pooltest:	got	poolItem0	true	true" \
  "pooltest: handler failed on purpose" \
  "LUA: pooltest:	navmesh	true	3" \
  "LUA: pooltest:	sample	0	0.5	0	0.0 0.0 0.0	1" \
  "LUA: pooltest:	sample	5	2.5	5	5.0 2.0 5.0	1" \
  "LUA: pooltest:	sample	15	0.5	0	15.0 0.0 0.0	8" \
  "LUA: pooltest:	sample	15	0.5	0	miss	false" \
  "LUA: pooltest:	sample	0	5	0	miss	false" \
  "LUA: pooltest:	sample	0	0.5	0	miss	false" \
  "LUA: pooltest:	island	poolItem1" \
  "LUA: pooltest:	sample	100	0.5	0	100.0 0.0 0.0	1" \
  "LUA: pooltest:	returned after	0.5" \
  "LUA: pooltest:	reused	true	poolItem0	true" \
  "LUA: pooltest:	cleared	false" \
  "LUA: pooltest:	smoke after clear	poolItem2" \
  "LUA: pooltest:	done"
grep -q 'no res "Assets/Game/fx/missing.prefab.json"' "$log" || fail "no error line for the missing template"
grep -q "missing called back\|smoke called back" "$log" && fail "a dropped request called back"

# A build description the packer cannot build stops it with the file and the reason.
mkdir -p "$work/bad"
echo '{"format": 1, "bundles": [{"name": "nav/bad.ab", "assets": ["bad.navmesh.json"]}]}' >"$work/bad/bundles.json"
echo '{"format": 1, "triangles": [{"area": "Lava", "vertices": [[0,0,0],[0,0,1],[1,0,0]], "indices": [0,1,2]}]}' \
  >"$work/bad/bad.navmesh.json"
expect_failure 'bad.navmesh.json.*no area is named "Lava"' "$pack" bundles "$work/bad" "$work/bad_out"
# A stored mesh that is not one is refused by the packer too.
echo '{"format": 1, "bundles": [{"name": "nav/junk.ab", "assets": ["junk.nav"]}]}' >"$work/bad/bundles.json"
printf 'junk' >"$work/bad/junk.nav"
expect_failure 'junk.nav.*VMNAVMSH' "$pack" bundles "$work/bad" "$work/bad_out"

"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in ObjectPoolManager ObjectPoolItem Engine.NavMesh Engine.NavMeshHit Engine.NavMeshDataInstance \
  Engine.NavMeshData Engine.NavMeshSurface Engine.NavMeshSource; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
echo "pool and navmesh: all checks passed"
