#!/usr/bin/env bash
# Guards the scripts' toolbox as a game reaches it in the client: FunctionUtil's out values, UI
# points through the booted cameras, a tween's callbacks (one raising), the gyroscope fed by the
# input timeline, CSGameUtil and the converters.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"

mkdir -p "$work/game/src"
echo '{"needDecryptLua": "1"}' >"$work/game/shell.json"
cat >"$work/game/input.jsonl" <<'JSON'
{"frame": 2, "gyro": {"supported": true, "attitude": [0, 0.6, 0, 0.8], "rate": [0, 0.5, 0]}}
JSON
cat >"$work/game/src/Main.lua" <<'LUA'
local obj = Engine.GameObject.New("Thing")
FunctionUtil.SetPosition(obj, 1, 2, 3)
print_debug("position", FunctionUtil.GetPosition(obj))
local corner = CameraManager.getCamera(SceneType.CITY):ScreenToWorldPoint(Engine.Vector3(0, 0, 10))
local x, y = FunctionUtil.ConverToUiPointNoGc(corner, SceneType.CITY)
print_debug("corner", math.floor(x + 0.5), math.floor(y + 0.5))
print_debug("md5", CSGameUtil.GetMd5("abc"), CSGameUtil.GetBase64Md5("abc", true))
local p = Position2Lua.New()
FunctionUtil.SetStruct2LuaParma(obj.transform, p)
print_debug("converter", p.x, p.y, p.z)
FunctionUtil.TweenMove(obj, 0, 0, 9, 0.2, 1, function()
  print_debug("tween done", FunctionUtil.GetGlobalPosition(obj))
  local timer = Engine.GameObject.New("Later"):AddComponent("LuaTimer")
  timer:SetTimerCallback(function()
    local q = FunctionUtil.GetGyroscopeAttitude()
    print_debug("gyro", FunctionUtil.supportsGyroscope, q.y, FunctionUtil.GetGyroscopeRotationRateUnbiased().y)
    SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
  end)
end, function() error("update handler failed") end)
LUA
set +e
timeout 120 "$bin" --data "$work/game" --persistent "$work/p" --frames 300 >"$work/run.log" 2>&1
status=$?
set -e
fail_log=$work/run.log
[ $status -eq 0 ] || fail "the game gave status $status"
expect_in_order "$work/run.log" "LUA: position	1.0	2.0	3.0" "LUA: corner	0	1080" \
  "LUA: md5	900150983cd24fb0d6963f7d28e17f72	kAFQmDzST7DWlj99KOF%2fcg%3d%3d" "LUA: converter	1.0	2.0	3.0" \
  "update handler failed" "LUA: tween done	0.0	0.0	9.0" "LUA: gyro	true	0.6"
grep -q "stack traceback" "$work/run.log" || fail "the raising handler's error has no traceback"
echo "lua toolbox: all checks passed"
