#!/usr/bin/env bash
# Guards the world, fight and battle cameras in the real client: a game made here enters a world,
# a fight and a battle scene from bundles by id (WorldManager.EnterWorld) on the host's word, and the input timeline's taps,
# drags and pinches reach only the camera switched on; the values the scripts log are the ones
# the cameras' numbers give.
source "$(dirname "$0")/lib.bash"
build=$1
[ -x "$build/bin/vastmoor" ] || fail "no client in $build/bin"
g=$work/game
mkdir -p "$g/lua" "$g/content/scenes"

# The scenes: a castle (a touchable map object) and a rock on the world map, a crate on the
# battle's pickable layer (14, "SingleBattleTouchable") beside a floor on the default layer.
cat >"$g/content/scenes/2001.scene.json" <<'JSON'
{"format": 1, "objects": [
  {"name": "Castle", "tag": "CityBuilding", "layer": 8, "transform": {"position": [79.62, 0, 79.62]},
   "components": [{"type": "TouchBox", "fields": {"size": [1, 1, 1]}}]},
  {"name": "Rock", "layer": 8, "components": [{"type": "TouchBox", "fields": {"size": [1, 1, 1]}}]}]}
JSON
cat >"$g/content/scenes/3001.scene.json" <<'JSON'
{"format": 1, "objects": [{"name": "Arena", "layer": 10}]}
JSON
cat >"$g/content/scenes/4001.scene.json" <<'JSON'
{"format": 1, "objects": [
  {"name": "Crate", "layer": 14, "components": [{"type": "TouchBox", "fields": {"size": [100, 2, 100]}}]},
  {"name": "Floor", "layer": 0, "transform": {"position": [0, -5, 0]},
   "components": [{"type": "TouchBox", "fields": {"size": [2000, 2, 2000]}}]}]}
JSON
cat >"$g/content/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "scenes/2001.ab", "assets": ["scenes/2001.scene.json"]},
  {"name": "scenes/3001.ab", "assets": ["scenes/3001.scene.json"]},
  {"name": "scenes/4001.ab", "assets": ["scenes/4001.scene.json"]}]}
JSON

cat >"$g/lua/Main.lua" <<'LUA'
-- Enters the scene the host names, sets its camera up and logs what the cameras report.
local function f(v)
  local s = string.format("%.2f", v)
  return s == "-0.00" and "0.00" or s
end
local begins = 0
local function log(...) print_debug("cams: " .. table.concat({...}, " ")) end

local setup = {}
function setup.world()
  local world = CameraManager.getCameraObject(SceneType.WORLD):GetComponent("WorldCamera")
  local camera = world:GetCamera()
  -- The rock lies under the screen point (1500, 540).
  local x, y, z = CameraManager.GetPlanePoint(1500, 540, 0)
  Engine.GameObject.Find("Rock").transform.position = Engine.Vector3(x, y, z)
  CameraManager.RegMoveLuaCallback(
    function()
      begins = begins + 1
      log("world begin", begins)
    end,
    function()
      local ox, oy, oz = world:MoveTo(100, 0, 50)
      log("world down moved", f(ox), f(oy), f(oz))
    end,
    nil,
    function() log("world move begin") end,
    function(vx, vy) log("world move end") end,
    function(fov)
      camera.fieldOfView = fov
      log("world zoom", f(fov))
    end)
  log("world corners", world:GetCornersVal())
end

function setup.fight()
  local fight = CameraManager.getCameraObject(SceneType.FIGHT):GetComponent("FightCamera")
  local t = fight:GetCamera().transform
  t.position = Engine.Vector3(0, 100, 0)
  t.eulerAngles = Engine.Vector3(90, 0, 0)
  local V = Engine.Vector3
  fight:SetPointCfg({V(-13, 0, -13), V(13, 0, -13), V(13, 0, 13), V(-13, 0, 13)})
  fight.CheckLimit = true
  CameraManager.RegisterLuaCallback(function(x, y, z) log("fight tap", f(x), f(y), f(z)) end)
end

function setup.battle()
  local battle = CameraManager.getCameraObject(SceneType.BATTLE):GetComponent("BattleCamera")
  battle.TouchSceneObj = function(obj) log("battle picked", obj.name) end
  battle.TouchScenePoint = function(x, y, z) log("battle point", f(x), f(y), f(z)) end
  battle.DragEnd = function() log("battle drag end") end
end

local kinds = {[SceneType.WORLD] = "world", [SceneType.FIGHT] = "fight", [SceneType.BATTLE] = "battle"}

-- Scene entry loads "scenes/" .. id .. ".ab" and switches the camera of kind id // 1000 on
-- before it calls back.
local function enter(id)
  WorldManager.EnterWorld(id, function(entered)
    local kind = entered // 1000
    if CameraManager.getActiveCamera() ~= CameraManager.getCamera(kind) then
      print_warn("cams: scene " .. entered .. " came without its camera")
    end
    setup[kinds[kind]]()
    log("entered", entered, kinds[kind])
  end)
end

local handlers = {}
function handlers.enter(text) enter(tonumber(text:match('"id"%s*:%s*(%d+)'))) end
function handlers.report()
  local camera = CameraManager.getActiveCamera()
  local p = camera.transform.position
  log("fight at", f(p.x), f(p.z), "fov", f(camera.fieldOfView))
end
function handlers.bound()
  local battle = CameraManager.getCameraObject(SceneType.BATTLE):GetComponent("BattleCamera")
  local t = battle:GetCamera().transform
  battle.cameraBound = Engine.Vector4(-1000, 1000, 1000, -1000)
  t.position = Engine.Vector3(-200, 21.45, 100)
  battle:SetBound()
  log("battle bound inside", f(t.position.x), f(t.position.z))
  t.position = Engine.Vector3(-800, 21.45, 900)
  battle:SetBound()
  log("battle bound pushed", f(t.position.x), f(t.position.z))
end
function handlers.done()
  log("done")
  SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
end

SDKInterface.RegSDKCallback(function(text)
  local handler = handlers[text:match('"event"%s*:%s*"(%w+)"') or ""]
  if handler then handler(text) end
end)
LUA

# The timeline: frames 20-44 on the world map, 60-96 in the fight, 110-140 in the battle.
host() { echo "{\"frame\": $1, \"host\": \"GameStart\", \"method\": \"OnSDKCallback\", \"text\": \"{\\\"event\\\":\\\"$2\\\",\\\"params\\\":{${3:-}}}\"}"; }
touch() { echo "{\"frame\": $1, \"touch\": {\"id\": $2, \"phase\": \"$3\", \"x\": $4, \"y\": $5}}"; }
{
  host 5 enter '\"id\":2001'
  touch 20 0 began 1500 540 # the rock is not a map object: nothing
  touch 22 0 ended 1500 540
  touch 30 0 began 960 540 # the castle: begin and down (which moves the camera)
  touch 32 0 ended 960 540
  touch 40 0 began 400 540 # a pinch on bare ground to 330 / 300: zoom 2, and no down at the release
  touch 40 1 began 700 540
  touch 41 1 moved 715 540
  touch 42 1 moved 730 540
  touch 44 0 ended 400 540
  touch 44 1 ended 730 540
  host 50 enter '\"id\":3001'
  touch 60 0 began 1500 540 # a long drag to the left: the camera goes right up to the area's edge
  x=1500
  for f in $(seq 61 70); do
    x=$((x - 100))
    touch "$f" 0 moved "$x" 540
  done
  touch 71 0 ended "$x" 540
  host 75 report
  touch 80 0 began 800 540 # fingers together to 0.8: zoom out to 8, pushed back inside
  touch 80 1 began 1100 540
  touch 81 1 moved 1070 540
  touch 82 1 moved 1040 540
  touch 84 0 ended 800 540
  touch 84 1 ended 1040 540
  host 86 report
  touch 90 0 began 800 540 # to 0.33 in one step: a view wider than the area is undone
  touch 90 1 began 1100 540
  touch 91 1 moved 900 540
  touch 94 0 ended 800 540
  touch 94 1 ended 900 540
  host 96 report
  host 100 enter '\"id\":4001'
  touch 110 0 began 960 540 # released 4.9 pixels on: a pick
  touch 111 0 moved 964.9 540
  touch 112 0 ended 964.9 540
  touch 120 0 began 960 540 # 5 pixels: a drag
  touch 121 0 moved 965 540
  touch 122 0 ended 965 540
  touch 130 0 began 1500 540 # beside the crate, over the floor on another layer: nothing
  touch 132 0 ended 1500 540
  host 140 bound
  host 150 done
} >"$work/input.jsonl"

"$build/bin/vastmoor-pack" lua "$g/lua" "$g/data/src" --mode plain >/dev/null || fail "packing the Lua"
"$build/bin/vastmoor-pack" bundles "$g/content" "$g/data/res" >/dev/null || fail "packing the scenes"
echo '{"needDecryptLua": "1"}' >"$g/data/shell.json"
log=$work/run.log
"$build/bin/vastmoor" --data "$g/data" --persistent "$work/p" --input "$work/input.jsonl" --frames 400 >"$log" 2>&1 ||
  { cat "$log"; fail "the client exited with $?"; }
fail_log=$log

# World: the camera at (0, 65, 0) pitched 30 and turned 45 sees about 9.5 x 5.4 units around
# (79.6, 0, 79.6); MoveTo(100, 0, 50) answers the local vector (100, 50, 86.60); the pinch from
# 2.4 at scale 1.1 gives clamp(1.9, 2, 2.8) = 2.
# Fight: straight down from 100 at field of view 7 the view is 2 x 10.87 wide, so the drag ends
# at 13 - 10.87 = 2.13; the zoom out to 8 (2 x 12.43) is pushed back to 13 - 12.43 = 0.57, and
# the one to 10.5 (2 x 16.34, wider than the area on both sides) is undone.
# Battle: a pixel is 600 / 1080 units, so the pick lies 4.9 x 0.556 = 2.72 right on the crate's
# top (y 1); SetBound moves (-800, 900) by the overshoot of a 533.33 x 300 half-footprint.
expect_in_order "$log" \
  "LUA: cams: entered 2001 world" \
  "LUA: cams: world begin 1" \
  "LUA: cams: world down moved 100.00 50.00 86.60" \
  "LUA: cams: world begin 2" \
  "WorldCamera----->set fieldOfView2" \
  "LUA: cams: world zoom 2.00" \
  "LUA: cams: entered 3001 fight" \
  "LUA: cams: fight tap" \
  "LUA: cams: fight at 2.13 0.00 fov 7.00" \
  "LUA: cams: fight at 0.57 0.00 fov 8.00" \
  "LUA: cams: entered 4001 battle" \
  "LUA: cams: battle picked Crate" \
  "LUA: cams: battle point 2.72 1.00 0.00" \
  "LUA: cams: battle drag end" \
  "LUA: cams: battle bound inside -200.00 100.00" \
  "LUA: cams: battle bound pushed -466.67 700.00" \
  "LUA: cams: done"
corners=$(grep -F "LUA: cams: world corners" "$log") || fail "no world corners"
read -r _ _ _ minX minZ maxX maxZ <<<"${corners#*LUA: }"
[ "$minX" -ge 70 ] && [ "$maxX" -le 90 ] && [ "$minZ" -ge 70 ] && [ "$maxZ" -le 90 ] && [ "$minX" -lt "$maxX" ] ||
  fail "world corners: $corners"

# Each camera heard only its own scene's touches: two world zoom steps (1.05 and 1.1), two world
# begins (the rock counts as UI, the pinch's second finger begins nothing), one down (the pinch's
# release calls none); one battle pick, one drag end; a fight tap for each first finger.
count() { grep -c -F "LUA: cams: $1" "$log" || true; }
[ "$(count "world zoom")" -eq 2 ] || fail "world zooms: $(count "world zoom")"
[ "$(count "world begin")" -eq 2 ] || fail "world begins: $(count "world begin")"
[ "$(count "world down")" -eq 1 ] || fail "world downs: $(count "world down")"
[ "$(count "battle picked")" -eq 1 ] || fail "battle picks: $(count "battle picked")"
[ "$(count "battle drag end")" -eq 1 ] || fail "battle drag ends: $(count "battle drag end")"
[ "$(count "fight tap")" -eq 3 ] || fail "fight taps: $(count "fight tap")"

# The fight camera stayed inside its area: |x| plus the view's half-width is at most 13.
grep -F "LUA: cams: fight at" "$log" | awk '
  { x = $5; fov = $8; hw = 100 * sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360) * 16 / 9
    if ((x < 0 ? -x : x) + hw > 13.01) { print "view past the area: " $0; bad = 1 }
    n++ }
  END { if (n != 3) { print n " reports"; exit 1 } exit bad }' || fail "fight area"
third=$(grep -F "LUA: cams: fight at" "$log" | sed -n 3p)
[[ "$third" == *"LUA: cams: fight at 0.57 0.00 fov 8.00" ]] || fail "the zoom-out past the area stayed: $third"
grep -q "LUA: cams: scene" "$log" && fail "a scene could not be loaded"

"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for member in "WorldCamera" "GetCornersVal" "MoveTo" "FightCamera" "CheckIsOut" "GetCameraToMapPoint" "PinchParma" \
  "BattleCamera" "SetBound" "TouchSceneObj" "cameraBound"; do
  grep -q -- "$member" "$work/api/api.md" || fail "api.md lacks $member"
done
echo "scene cameras: all checks passed"
