#!/usr/bin/env bash
# Guards the camera rig of a canvas scene through the client: a scene bundle packed at test
# time with the engine canvas, its transparent drag panel, a button, the rig's settings and a
# drag surface; a one-finger drag and a two-finger pinch from the input timeline move the
# camera through the engine UI event system, a drag that starts on the button does not, the
# dolly springs back once the fingers lift, and a turret with LookStare follows a moving
# target.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
pack=$build/bin/vastmoor-pack

c="$work/content"
mkdir -p "$c/scenes" "$c/lua"
cat > "$c/scenes/5001.scene.json" <<'JSON'
{"format": 1, "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {}}]},
  {"id": 2, "name": "Ground", "layer": 15,
   "components": [{"type": "BoxCollider", "fields": {"center": [0, -0.5, 0], "size": [40, 1, 40]}}]},
  {"name": "Manager", "components": [{"type": "ProjManager", "fields": {"dragPlane": {"$ref": 2},
    "cameraLookPos": [0, 0, 0], "cameraRotation": [45, 0, 0], "DistanceOfCameraToSea": 30}}]},
  {"name": "EventSystem"},
  {"name": "UICanvas", "components": [{"type": "Canvas"}, {"type": "UIEventController"}], "children": [
    {"name": "dragPanel", "components": [{"type": "ScreenRect", "fields": {"fullScreen": true, "color": [0, 0, 0, 0]}}]},
    {"name": "button", "components": [{"type": "ScreenRect", "fields": {"rect": [1720, 0, 200, 200]}}]}]}]}
JSON
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [{"name": "scenes/5001.ab", "assets": ["scenes/5001.scene.json"]}]}
JSON
cat > "$c/lua/Main.lua" <<'LUA'
local function log(...) print_debug("rig:", ...) end
local function r(x) return string.format("%.1f", x) end
WorldManager.EnterWorld(5001, function(id)
  log("entered", id, Engine.Time.frameCount < 100)
  local cam = Engine.GameObject.Find("Main Camera").transform
  local target = Engine.GameObject("target")
  local turret = Engine.GameObject("turret")
  local stare = turret:AddComponent("LookStare")
  stare.Target = target.transform
  local marks = {}
  UI.Timers.inst:AddUpdate(function()
    local f = Engine.Time.frameCount
    target.transform.position = Engine.Vector3(10 * math.cos(f / 20), 0, 10 * math.sin(f / 20))
    if f == 99 or f == 150 or f == 200 or f == 300 then
      marks[f] = cam.position
      log("camera", f, r(cam.position.x), r(cam.position.y), r(cam.position.z))
    end
    if f == 150 then
      log("dragged back", marks[150].z < marks[99].z - 1, math.abs(marks[150].x - marks[99].x) < 0.5)
    elseif f == 200 then
      log("button held still", marks[200] == marks[150])
    elseif f == 300 then
      log("dolly", r(Engine.Vector3.Dot(marks[300] - marks[200], cam.forward)))
      -- The turret turned at this frame's Update toward where the target stood then, one
      -- step (2.9 degrees) of the target's circle ago.
      local to = target.transform.position - turret.transform.position
      local off = Engine.Vector3.Angle(turret.transform.forward, to)
      log("turret follows", off > 2 and off < 4)
      SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
    end
  end)
end)
LUA
touch() { echo "{\"frame\": $1, \"touch\": {\"id\": $2, \"phase\": \"$3\", \"x\": $4, \"y\": $5}}"; }
{
  touch 100 0 began 960 540; touch 102 0 moved 960 580; touch 103 0 moved 960 620
  touch 104 0 moved 960 660; touch 105 0 ended 960 660
  touch 160 0 began 1800 100; touch 162 0 moved 1800 160; touch 163 0 moved 1800 220; touch 164 0 ended 1800 220
  touch 210 0 began 860 540; touch 210 1 began 1060 540
  for i in 1 2 3 4; do touch $((211 + i)) 1 moved $((1060 + 50 * i)) 540; done
  touch 240 0 ended 860 540; touch 240 1 ended 1260 540
} > "$work/input.jsonl"

data="$work/data"
"$pack" lua "$c/lua" "$data/src" --mode plain >/dev/null || fail "lua step failed"
"$pack" bundles "$c" "$data/res" >/dev/null || fail "bundles step failed"
cat > "$work/shell.json" <<'JSON'
{"getGameInfo": {"installVersion": 0, "abOffset": 0}, "needDecryptLua": "1", "exitGame": "quit"}
JSON

log="$work/run.log"
fail_log=$log
"$bin" --data "$data" --persistent "$work/p" --shell "$work/shell.json" --input "$work/input.jsonl" --frames 400 \
  >"$log" 2>&1 || fail "client exited with $?"
tab=$'\t'
expect_in_order "$log" \
  "LUA: rig:${tab}entered${tab}5001${tab}true" \
  "LUA: rig:${tab}camera${tab}99${tab}0.0${tab}21.2${tab}-21.2" \
  "LUA: rig:${tab}dragged back${tab}true${tab}true" \
  "LUA: rig:${tab}button held still${tab}true" \
  "LUA: rig:${tab}dolly${tab}5.0" \
  "LUA: rig:${tab}turret follows${tab}true"
echo "canvas rig: all checks passed"
