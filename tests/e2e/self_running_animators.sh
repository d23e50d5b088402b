#!/usr/bin/env bash
# Guards the self-running animators as content places them: a model template packed at test time with
# a BaseAnimation clip table and clip-switching drivers on scene-time timers with the fixed seed, a
# walker on a mesh built at run time with its animator-key events, a TestAnimation setting "State"
# from keypad keys of the input timeline, a table missing on one model, and two runs of the same
# timeline giving the same log.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
pack=$build/bin/vastmoor-pack

c="$work/content"
mkdir -p "$c/model" "$c/lua"
printf 'stand|0|1|True\nwalk|1|3|True\nattack|3|6|False\nidle|6|10|True\n' > "$c/model/deer.txt"
cat > "$c/model/deer.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "deer", "children": [
  {"name": "A", "components": [{"type": "MeshRenderer"},
    {"type": "BaseAnimation", "fields": {"textAsset": {"$asset": "Assets/Game/model/deer.txt"}}},
    {"type": "AnimationController1", "fields": {"isBlend": true}}]},
  {"id": 7, "name": "B", "components": [
    {"type": "BaseAnimation", "fields": {"textAsset": {"$asset": "Assets/Game/model/deer.txt"}}}]},
  {"name": "Herd", "components": [{"type": "AnimationController4", "fields": {"animation": [{"$ref": 7}]}}]},
  {"name": "Ground", "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [20, 0, 20]}}]},
  {"name": "Walker", "components": [
    {"type": "BaseAnimation", "fields": {"textAsset": {"$asset": "Assets/Game/model/deer.txt"}}},
    {"type": "NavMeshAgent", "fields": {"speed": 4, "acceleration": 40}}, {"type": "AnimatorEvent"},
    {"type": "AnimationController3"}]},
  {"name": "Bare", "components": [{"type": "BaseAnimation"}, {"type": "AnimationController2"}]},
  {"name": "Tester", "components": [
    {"type": "Animator", "fields": {"controller": {"$asset": "Assets/Game/model/state.controller.json"}}},
    {"type": "AnimationEventRecv"}, {"type": "TestAnimation"}]}]}}
JSON
cat > "$c/model/state.controller.json" <<'JSON'
{"parameters": {"State": 1}, "states": [{"name": "idle"}]}
JSON
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [{"name": "model/deer.ab", "assets": ["model/*"]}]}
JSON
cat > "$c/lua/Main.lua" <<'LUA'
local function log(...) print_debug("anim:", ...) end
local a, b, anm
local lastA, lastB, lastState, elapsed = nil, nil, nil, 0
ABManager.LoadSingleObject("model/deer.ab", "Assets/Game/model/deer.prefab.json", function(p)
  local go = p:Instantiate()
  Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
  a = Engine.GameObject.Find("deer(Clone)/A"):GetComponent("BaseAnimation")
  b = Engine.GameObject.Find("deer(Clone)/B"):GetComponent("BaseAnimation")
  anm = Engine.GameObject.Find("deer(Clone)/Tester"):GetComponent("Animator")
end)
Engine.GameObject.New("Driver"):AddComponent("LuaTimer"):SetTimerCallback(function(dt)
  if not a then return end
  elapsed = elapsed + dt
  if a.nowTime ~= lastA then
    lastA = a.nowTime
    log("A", string.format("%.4f", -a.nowTime), a.maxTime)
  end
  if b.nowTime ~= lastB then
    lastB = b.nowTime
    log("B", string.format("%.4f", -b.nowTime), b.maxTime)
  end
  local s = anm:GetInteger("State")
  if s ~= lastState then
    lastState = s
    log("State", s)
  end
  if elapsed > 10 then SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}') end
end)
LUA

data="$work/data"
"$pack" lua "$c/lua" "$data/src" --mode plain >/dev/null || fail "lua step failed"
"$pack" bundles "$c" "$data/res" >/dev/null || fail "bundles step failed"
cat > "$work/shell.json" <<'JSON'
{"getGameInfo": {"installVersion": 0, "abOffset": 0}, "needDecryptLua": "1", "exitGame": "quit"}
JSON
cat > "$work/input.jsonl" <<'JSON'
{"frame": 60, "key": "Keypad1", "down": true}
{"frame": 61, "key": "Keypad1", "down": false}
{"frame": 120, "key": "Keypad2", "down": true}
JSON

tab=$'\t'
for run in 1 2; do
  log="$work/run$run.log"
  fail_log=$log
  "$bin" --data "$data" --persistent "$work/p$run" --shell "$work/shell.json" --input "$work/input.jsonl" \
    --frames 1200 >"$log" 2>&1 || fail "client exited with $?"
  grep -E "LUA: anim:|event:" "$log" | sed "s/^\[[0-9:]*\]//" > "$work/anim$run.txt"
done
fail_log="$work/run1.log"
expect_in_order "$work/run1.log" \
  "LUA: anim:${tab}State${tab}1" \
  "LUA: anim:${tab}State${tab}3001" \
  "LUA: anim:${tab}State${tab}30011"
grep -q 'BaseAnimation on "Bare": no clip table' "$work/run1.log" || fail "no error line for the missing clip table"
[ "$(grep -c "LUA: anim:${tab}A${tab}" "$work/anim1.txt")" -ge 3 ] || fail "AnimationController1 did not switch clips every 3 s"
[ "$(grep -c "LUA: anim:${tab}B${tab}" "$work/anim1.txt")" -ge 3 ] || fail "AnimationController4 did not switch clips every 4 s"
grep -q "^walk event:walk" "$work/anim1.txt" || fail "the walker's walk key event was not logged"
grep -q "^stand event:stand" "$work/anim1.txt" || fail "the walker did not arrive and stand"
diff "$work/anim1.txt" "$work/anim2.txt" >/dev/null || fail "two runs of the same timeline logged differently"
echo "self-running animators: all checks passed"
