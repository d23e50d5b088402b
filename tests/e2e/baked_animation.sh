#!/usr/bin/env bash
# Guards baked unit animation and the state machine as a game reaches them in the client: the clip
# table from "model/anmconfig.ab" packed at test time, a unit template naming its table, a one-shot
# clip completing into its next clip, an event receiver that raises, a broken table never delivered,
# FunctionUtil's animator and timeline calls on a packed controller, and the API dump naming the classes.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
pack=$build/bin/vastmoor-pack

c="$work/content"
mkdir -p "$c/model" "$c/anim" "$c/lua"
printf 'soldier_a_idle|0|1|True\nsoldier_a_attack|2|3.5|False\n' > "$c/model/soldier.txt"
printf 'soldier_a_idle|0|1|Maybe\n' > "$c/model/broken.txt"
cat > "$c/model/soldier.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "soldier", "components": [
  {"type": "MeshRenderer"}, {"type": "AnimationEventRecv"},
  {"type": "AnimationControl", "fields": {"animationCfg": "Assets/Game/model/soldier.txt"}}]}}
JSON
echo '{"name": "unit_idle", "length": 1, "wrapMode": "Loop"}' > "$c/anim/unit_idle.anim.json"
echo '{"name": "unit_attack", "length": 0.5}' > "$c/anim/unit_attack.anim.json"
cat > "$c/anim/unit.controller.json" <<'JSON'
{"parameters": {"State": 1}, "states": [
  {"name": "idle", "clip": {"$asset": "Assets/Game/anim/unit_idle.anim.json"}},
  {"name": "attack", "clip": {"$asset": "Assets/Game/anim/unit_attack.anim.json"}}],
 "transitions": [{"from": "idle", "to": "attack", "conditions": [{"parameter": "State", "mode": "Equals", "threshold": 3001}]}]}
JSON
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "model/anmconfig.ab", "assets": ["model/*.txt"]},
  {"name": "model/soldier.ab", "assets": ["model/soldier.prefab.json"]},
  {"name": "anim/unit.ab", "assets": ["anim/*.json"]}]}
JSON
cat > "$c/lua/Main.lua" <<'LUA'
local function log(...) print_debug("anim:", ...) end
local unit, recv
local started, elapsed = false, 0
AnimationDataManager.LoadAnimationConfig("Assets/Game/model/broken.txt", function() log("broken delivered") end)
ABManager.LoadSingleObject("model/soldier.ab", "Assets/Game/model/soldier.prefab.json", function(p)
  local go = p:Instantiate()
  unit = go:GetComponent("AnimationControl")
  recv = go:GetComponent("AnimationEventRecv")
end)
local anim = Engine.GameObject.New("Animated"):AddComponent("Animator")
ABManager.LoadSingleObject("anim/unit.ab", "Assets/Game/anim/unit.controller.json", function(ctl)
  anim.runtimeAnimatorController = ctl
  FunctionUtil.SetAnimatorInteger(anim, "State", 3001)
  FunctionUtil.ChangeDefaultAnimationClip(anim, "idle", "attack")
end)
local tl = Engine.GameObject.New("Timeline"):AddComponent("PlayableDirector")
tl.playOnAwake = false
tl.duration = 0.5
FunctionUtil.SetPlayableDirectorHandler(tl, function(d) log("timeline stopped", d == tl) end, 0)
FunctionUtil.SetPlayableDirectorHandler(tl, function() log("type 3 called") end, 3)
tl:Play()
Engine.GameObject.New("Driver"):AddComponent("LuaTimer"):SetTimerCallback(function(dt)
  if not started then
    if unit and unit._animationData then
      started = true
      log("speed", unit:GetSpeed())
      recv:SetLuaCallback(function(n)
        log("event", n)
        error("event receiver failed")
      end)
      recv:AddEvent("attack", "hit", 0.2, 0)
      local ok, err = pcall(recv.AddEvent, recv, "attack", "hit", 0.4, 0)
      log("duplicate", ok, string.find(err, "already has an event", 1, true) ~= nil)
      ok, err = pcall(unit.ChangeAnimation, unit, 77, 0, 0, false)
      log("unknown id", ok, string.find(err, "no action id 77", 1, true) ~= nil)
      unit:ChangeAnimation("attack", "idle", 0, true)
      log("attack", unit.isLoop, unit.maxTime, unit.isBlend)
    end
    return
  end
  elapsed = elapsed + dt
  if elapsed > 2 then
    log("after", unit.isLoop, unit.maxTime, anim.currentState,
      anim.runtimeAnimatorController:GetOverride("unit_attack").name)
    SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
  end
end)
LUA

data="$work/data"
"$pack" lua "$c/lua" "$data/src" --mode plain >/dev/null || fail "lua step failed"
"$pack" bundles "$c" "$data/res" >/dev/null || fail "bundles step failed"
cat > "$work/shell.json" <<'JSON'
{"getGameInfo": {"installVersion": 0, "abOffset": 0}, "needDecryptLua": "1", "exitGame": "quit"}
JSON

log="$work/run.log"
fail_log=$log
"$bin" --data "$data" --persistent "$work/p" --shell "$work/shell.json" --frames 600 >"$log" 2>&1 || fail "client exited with $?"
tab=$'\t'
expect_in_order "$log" \
  "LUA: anim:${tab}speed${tab}0.0" \
  "LUA: anim:${tab}duplicate${tab}false${tab}true" \
  "LUA: anim:${tab}unknown id${tab}false${tab}true" \
  "LUA: anim:${tab}attack${tab}false${tab}1.5${tab}true" \
  "LUA: anim:${tab}event${tab}hit" \
  "event receiver failed" \
  "LUA: anim:${tab}after${tab}true${tab}1.0${tab}attack${tab}unit_idle"
grep -q "LUA: anim:${tab}timeline stopped${tab}true" "$log" || fail "the director's stopped handler was not called"
grep -q "broken.txt in model/anmconfig.ab: clip table line 1" "$log" || fail "no error line for the broken table"
grep -q "broken delivered" "$log" && fail "a broken clip table was delivered"
grep -q "type 3 called" "$log" && fail "a type 3 director handler was added"

"$bin" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in AnimationControl AnimationDataManager AnimationEventRecv AnimationEventInfo ActIdToName AnimationData \
  Engine.Animator Engine.PlayableDirector Engine.AnimatorOverrideController; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
echo "baked animation: all checks passed"
