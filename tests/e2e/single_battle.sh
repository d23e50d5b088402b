#!/usr/bin/env bash
# The single-battle map end to end: a packed scene of tiles, marked ground, a chest with data and a trigger and
# the avatar; the mesh built at run time; taps from the input timeline walk the avatar (ground, the chest, past the
# mesh's edge), markers appear and go, triggers report in order, arrivals call back once, a drag moves the camera
# and is held over the map, a jittered press is no tap; and a second run of the same timeline logs the same.
source "$(dirname "$0")/lib.bash"
build=$1
game=$work/game
mkdir -p "$game/lua" "$game/content/scenes"

# Tiles of 20 x 20 at x 0 and 20 (the map -10..30 by -10..10); the collider covers the map, the mesh only x -10..20.
cat >"$game/content/scenes/4001.scene.json" <<'JSON'
{"format": 1, "objects": [
  {"name": "Buildings", "children": [{"name": "Maps", "children": [
    {"name": "T0", "transform": {"position": [0, 0, 0], "scale": [20, 20, 1]}},
    {"name": "T1", "transform": {"position": [20, 0, 0], "scale": [20, 20, 1]}}]}]},
  {"name": "Ground", "tag": "SingleBattleMap", "layer": 14, "transform": {"position": [10, -0.1, 0]},
   "components": [{"type": "BoxCollider", "fields": {"size": [40, 0.2, 20]}}]},
  {"name": "Walkable", "transform": {"position": [5, 0, 0]},
   "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [30, 0, 20]}}]},
  {"name": "Chest", "layer": 14, "transform": {"position": [8, 0, 0]},
   "components": [{"type": "BoxCollider", "fields": {"size": [1, 2, 1], "isTrigger": true}},
                  {"type": "SingleBattleItemData", "fields": {"itemId": "7", "Keys": ["gold"], "Values": ["30"]}},
                  {"type": "SingleBattleTrigger", "fields": {}}]},
  {"id": 1, "name": "Cam", "transform": {"position": [0, 8, 0], "euler": [90, 0, 0]},
   "components": [{"type": "Camera", "fields": {}}]},
  {"id": 2, "name": "Marker", "active": false},
  {"id": 3, "name": "Cube"},
  {"name": "Holder", "children": [{"name": "Avatar", "components": [
    {"type": "NavMeshAgent", "fields": {"speed": 8, "acceleration": 80, "radius": 0.2}},
    {"type": "Rigidbody", "fields": {"isKinematic": true}},
    {"type": "SphereCollider", "fields": {"radius": 0.3}},
    {"type": "SingleBattlePlayer", "fields": {"cube": {"$ref": 3}, "camera": {"$ref": 1}, "pointPic": {"$ref": 2}}}]}]}
]}
JSON
echo '{"format": 1, "bundles": [{"name": "scenes/4001.ab", "assets": ["scenes/4001.scene.json"]}]}' \
  >"$game/content/bundles.json"

cat >"$game/lua/Main.lua" <<'LUA'
local function say(...) print_debug("sb:", ...) end
-- Below half a hundredth prints as 0.00, not -0.00.
local function f2(v) return string.format("%.2f", math.abs(v) < 0.005 and 0 or v) end
WorldManager.EnterWorld(4001, function(id)
  local mesh = Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
  local player = Engine.GameObject.Find("Holder/Avatar"):GetComponent("SingleBattlePlayer")
  local chest = Engine.GameObject.Find("Chest")
  local data = chest:GetComponent("SingleBattleItemData")
  local trig = chest:GetComponent("SingleBattleTrigger")
  say("entered", id, mesh.valid, f2(player.mapSize.x), f2(player.mapSize.y), f2(player.mapSize.z), f2(player.mapSize.w))
  player.reachFinishPoint = function(x, y, z) say("arrived", f2(x), f2(y), f2(z)) end
  local last
  local function report(kind)
    return function(self, other, itemId)
      if kind ~= last then say(kind, self.name, other.name, itemId, data:GetValue("gold")) end
      last = kind
    end
  end
  trig.TriggerEnterHandler = report("enter")
  trig.TriggerStayHandler = report("stay")
  trig.TriggerExitHandler = report("exit")
  local walking, shown, frames = false, false, 0
  Engine.GameObject("Clock"):AddComponent("LuaTimer"):SetTimerCallback(function()
    frames = frames + 1
    if walking == player.isStop then
      walking = not player.isStop
      shown = false
      say(walking and "walking" or "standing", player.touchObj and player.touchObj.name or "ground", player.State)
    end
    if walking and not shown and #player.allPoint > 0 then
      shown = true
      say("markers", #player.allPoint)
    end
    if frames == 370 then
      local c = player.camera.position
      say("camera", f2(c.x), f2(c.z), player.cameraModel == SBCameraModel.map)
    end
  end)
end)
LUA

# Screen pixels over a ground point for the scene's camera (60 degrees, 1920 x 1080) looking down from cx, 8, cz.
px() {
  python3 -c "import math,sys; cx,cz,x,y,z=map(float,sys.argv[1:]); d=8-y; h=math.tan(math.radians(30))*d
print('%.3f %.3f' % (960+(x-cx)/(h*16/9)*960, 540+(z-cz)/h*540))" "$@"
}
tap() {  # FRAME X Y: a press and a release at the same pixel
  echo "{\"frame\": $1, \"mouse\": {\"x\": $2, \"y\": $3, \"button\": 0, \"down\": true}}"
  echo "{\"frame\": $(($1 + 1)), \"mouse\": {\"x\": $2, \"y\": $3, \"button\": 0, \"down\": false}}"
}
{
  read -r x y < <(px 0 0 4 0 -2); tap 90 "$x" "$y"      # the ground
  read -r x y < <(px 4 -2 8 1 0); tap 150 "$x" "$y"     # the chest's top, from the camera over the last point
  read -r x y < <(px 8 0 14 0 3); tap 210 "$x" "$y"     # the ground again, leaving the chest
  read -r x y < <(px 14 3 25 0 0); tap 270 "$x" "$y"    # ground past the mesh's edge
  echo '{"frame": 330, "mouse": {"x": 960, "y": 540, "button": 0, "down": true}}'
  echo '{"frame": 331, "mouse": {"x": 900, "y": 540}}'
  echo '{"frame": 332, "mouse": {"x": 900, "y": 540, "button": 0, "down": false}}'
  echo '{"frame": 360, "mouse": {"x": 960, "y": 540, "button": 0, "down": true}}'
  echo '{"frame": 361, "mouse": {"x": 960.5, "y": 540, "button": 0, "down": false}}'
} >"$game/input.jsonl"

pack=$build/bin/vastmoor-pack
"$pack" lua "$game/lua" "$game/data/src" --mode plain >/dev/null || fail "packing the Lua"
"$pack" bundles "$game/content" "$game/data/res" >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; fail "packing the bundles"; }
echo '{"needDecryptLua": "1"}' >"$game/data/shell.json"
for run in 1 2; do
  rm -rf "$work/p"  # a fresh writable folder each time, at the same path
  "$build/bin/vastmoor" --data "$game/data" --persistent "$work/p" --input "$game/input.jsonl" --frames 440 \
    >"$work/run$run.log" 2>&1 || { cat "$work/run$run.log"; fail "the client exited with $?"; }
done
log=$work/run1.log
fail_log=$log

expect_in_order "$log" \
  "LUA: sb:	entered	4001	true	-10.00	30.00	10.00	-10.00" \
  "LUA: sb:	walking	ground	1001" \
  "到达终点位置(4.00, 0.00, -2.00)" \
  "LUA: sb:	arrived	4.00	0.00	-2.00" \
  "LUA: sb:	standing	ground	1" \
  "LUA: sb:	walking	Chest	1001" \
  "LUA: sb:	enter	Chest	Avatar	7	30" \
  "LUA: sb:	stay	Chest	Avatar	7	30" \
  "LUA: sb:	arrived	8.00	0.00	0.00" \
  "LUA: sb:	markers	4" \
  "LUA: sb:	exit	Chest	Avatar	7	30" \
  "LUA: sb:	arrived	14.00	0.00	3.00" \
  "LUA: sb:	camera	21.79	0.00	true"
# Past the mesh's edge the walk ends at the nearest reachable point, short of x 20.
grep -qE "LUA: sb:	arrived	19\.[0-9]+	0\.00	" "$log" || fail "no arrival at the mesh's edge"
[ "$(grep -c "LUA: sb:	arrived" "$log")" = 4 ] || fail "not one arrival per walk"
[ "$(grep -c "LUA: sb:	walking" "$log")" = 4 ] || fail "the drag or the jittered press walked"
# Markers are cleared once the avatar stands.
grep -q "LUA: sb:	standing	ground	1" "$log" || fail "never stood"
# Scene time drives every timer: the same timeline logs the same, wall-clock stamps aside.
strip() { sed -E 's/^\[[0-9]+:[0-9]+:[0-9]+\]//' "$1"; }
diff <(strip "$work/run1.log") <(strip "$work/run2.log") >"$work/diff.txt" || { cat "$work/diff.txt"; fail "two runs of one timeline logged differently"; }

"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in SingleBattlePlayer SingleBattleItemData SingleBattleTrigger PoolObject ShowObj SBCameraModel \
  Engine.NavMeshAgent Engine.NavMeshObstacle Engine.NavMeshBuilder Engine.NavMeshPathStatus; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
echo "single battle: all checks passed"
