#!/usr/bin/env bash
# Guards scene entry and scene objects through the client: bundles packed at test time,
# entry by id with the camera switch before the callback, the same id answered at once, a
# missing scene bundle and a bad scene name reported, a script class on BaseObject with its
# model, clips, label and tween, and the API dump naming the new classes.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
pack=$build/bin/vastmoor-pack

c="$work/content"
mkdir -p "$c/scenes" "$c/model" "$c/anim" "$c/lua"
echo '{"format": 1, "objects": [{"name": "WorldGround"}]}' > "$c/scenes/2001.scene.json"
echo '{"format": 1, "objects": [{"name": "Nowhere"}]}' > "$c/scenes/999.scene.json"
echo '{"name": "walk", "length": 1, "wrapMode": "Loop", "curves": [{"path": "Arm", "property": "position", "keys": [[0, 0, 0, 0], [1, 2, 0, 0]]}]}' > "$c/anim/walk.anim.json"
echo '{"name": "idle", "length": 1, "wrapMode": "Loop"}' > "$c/anim/idle.anim.json"
printf 'walk:0:(0,1,0):(0,0,0,1):(1,1,1)\nwalk:0.5:(0,2,0):(0,0,0,1):(1,1,1)' > "$c/model/hero_mount.txt"
cat > "$c/model/hero.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "hero", "components": [
  {"type": "Animation", "fields": {"playAutomatically": false,
    "clips": [{"$asset": "Assets/Game/anim/walk.anim.json"}, {"$asset": "Assets/Game/anim/idle.anim.json"}]}},
  {"type": "HolderPoint", "fields": {"holderName": "hand", "index": 1}},
  {"type": "MountData", "fields": {"mountTexts": [{"$asset": "Assets/Game/model/hero_mount.txt"}]}}],
  "children": [{"name": "Arm"}]}}
JSON
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "anim/clips.ab", "assets": ["anim/*.json"]},
  {"name": "model/hero.ab", "assets": ["model/*"]},
  {"name": "scenes/2001.ab", "assets": ["scenes/2001.scene.json"]},
  {"name": "scenes/999.ab", "assets": ["scenes/999.scene.json"]}]}
JSON
cat > "$c/lua/Main.lua" <<'LUA'
local function log(...) print_debug("scene:", ...) end
local Hero = BaseObject.Extend({})
function Hero:LoadComplete()
  local a = self._animation
  log("model", self.modelObject.name, a:IsPlaying("walk"), a:GetState("walk").speed,
      self.modelObject:GetComponent("HolderPoint").holderName)
  local label = UI.GObject.New()
  label:SetSize(100, 20)
  self:SetUIObject(label, 0, 1)
  self:TweenMove(80, 0, 80, 0.2, 1, function()
    self:UpdateUIPosition()
    local p = CameraManager.getActiveCamera():WorldToScreenPoint(Engine.Vector3(80, 1, 80))
    log("moved", self:GetPosition().x, math.abs(label.x - (p.x - 50)) < 0.01, math.abs(label.y - (1080 - p.y)) < 0.01)
    self:Dispose()
    local ok, err = pcall(function() self:SetPosition(0, 0, 0) end)
    log("after dispose", ok, err:find("was disposed") ~= nil)
    WorldManager.EnterWorld(2002, function() log("entered 2002") end)
    local bad, why = pcall(WorldManager.EnterSingleScene, "abc", nil)
    log("single", bad, why:find("is not a decimal scene id") ~= nil)
    WorldManager.EnterWorld(999, function(id)
      log("entered", id, WorldManager.IsInWorld, CameraManager.getCameraObject(SceneType.WORLD).activeSelf)
      SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
    end)
  end)
end
function Hero:Dispose() log("disposing", self.container.name) end

WorldManager.EnterWorld(2001, function(id)
  local world = CameraManager.getActiveCamera() == CameraManager.getCamera(SceneType.WORLD)
  log("entered", id, WorldManager.IsInWorld, world)
  local answered = false
  WorldManager.EnterWorld(2001, function() answered = true end)
  log("again", answered)
  local h = Hero("hero", 17, SceneType.WORLD)
  h:SetAnimator("walk", 0)
  h:SetAnimatorFloat("walk", 2)
  h:CreateObject("model/hero.ab", "Assets/Game/model/hero.prefab.json")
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
  "LUA: scene:${tab}entered${tab}2001${tab}true${tab}true" \
  "LUA: scene:${tab}again${tab}true" \
  "LUA: scene:${tab}model${tab}hero(Clone)${tab}true${tab}2.0${tab}hand" \
  "LUA: scene:${tab}moved${tab}80.0${tab}true${tab}true" \
  "LUA: scene:${tab}disposing${tab}hero" \
  "LUA: scene:${tab}after dispose${tab}false${tab}true" \
  "LUA: scene:${tab}single${tab}false${tab}true" \
  "LUA: scene:${tab}entered${tab}999${tab}true${tab}false"
grep -q "WorldManager.EnterWorld(2002): the bundle scenes/2002.ab did not load" "$log" || fail "no error line for scenes/2002.ab"
grep -q "entered${tab}2002" "$log" && fail "a missing scene bundle called back"

# Every new class is in the API dump.
"$bin" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in WorldManager BaseObject SceneUIManager HolderPoint MountData mData Engine.Animation Engine.AnimationState; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
grep -q "BaseObject.Extend" "$work/api/api.md" || fail "api.md lacks the extension pattern"
echo "scene entry: all checks passed"
