#!/usr/bin/env bash
# Guards `vastmoor test`: failing cases must be reported with file, line and message and make the
# run fail, waits must advance the engine frame by frame, injected touches must reach a
# TouchManager subscriber, and the closing "N passed, N failed" line must count every case.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"


data=$work/data
mkdir -p "$data/src/game" "$data/src/more"
echo '{"needDecryptLua": "1"}' >"$data/shell.json"
echo '{"screen": {"width": 320, "height": 240}, "watchdog": 2}' >"$data/settings.json"
cat >"$data/src/Main.lua" <<'LUA'
MAIN_RAN = true
LUA
cat >"$data/src/game/Score.lua" <<'LUA'
local Score = {}
function Score.add(a, b) return a + b end
return Score
LUA
cat >"$data/src/game/score_test.lua" <<'LUA'
local Score = require "game.Score"
test.case("adds", function()
  test.eq(Score.add(2, 3), 5)
  test.near(Score.add(0.1, 0.2), 0.3, 1e-9)
  test.truthy(MAIN_RAN == nil, "Main does not run unless asked")
  test.raises(function() Score.add(nil, 1) end, "arithmetic")
end)
test.case("a failing eq", function()
  test.eq(Score.add(2, 2), 5, "two and two")
end)
test.case("an error inside", function()
  local nothing
  return nothing.field
end)
test.case("until times out", function()
  test["until"](function() return false end, 3)
end)
test.case("frames advance scene time by fixed steps", function()
  local t0, f0, dt = Engine.Time.time, Engine.Time.frameCount, Engine.Time.deltaTime
  local f = test.frames(5)
  test.eq(Engine.Time.frameCount - f0, 5, "frames")
  test.eq(f, Engine.Time.frameCount)
  test.near(Engine.Time.time - t0, 5 * dt, 1e-5, "scene time")
  local ok, waited = test.waitUntil(function() return Engine.Time.frameCount >= f + 2 end, 10)
  test.eq(waited, 2, "frames waited")
end)
test.case("frames outside a case is an error", function()
  local co = coroutine.create(function() test.frames(1) end)
  local ok, err = coroutine.resume(co)
  test.eq(ok, false)
  test.truthy(tostring(err):find("only inside a test.case"), tostring(err))
end)
LUA
cat >"$data/src/more/touch_test.lua" <<'LUA'
test.case("an injected tap reaches the city camera through TouchManager", function()
  CameraManager.ActiveCamera(SceneType.CITY)
  local point
  CameraManager.RegisterLuaCallback(function(x, y, z) point = {x, y, z} end)
  test.touch{id = 0, phase = "began", x = 160, y = 120}
  test.frames(2)
  test.touch{id = 0, phase = "ended", x = 160, y = 120}
  test.waitUntil(function() return point end, 10)
  test.near(point[2], 0, 1e-3, "a point on the ground")
end)
test.case("a key and a host message arrive", function()
  local got
  SDKInterface.RegSDKCallback(function(text) got = text end)
  test.host{host = "GameStart", method = "OnSDKCallback", text = '{"event":"ping","params":{}}'}
  test.key{key = "Space", down = true}
  test.frames(1)
  test.truthy(Engine.Input.GetKey(Engine.KeyCode.Space), "the key is down")
  test.waitUntil(function() return got end, 5)
  test.truthy(got:find("ping"), got)
end)
test.case("a bad event is a clear error", function()
  test.raises(function() test.touch{id = 0, phase = "sideways", x = 1, y = 1} end, "test.touch")
end)
test.case("Main on request", function()
  test.main()
  test.eq(MAIN_RAN, true)
end)
LUA
cat >"$work/broken_test.lua" <<'LUA'
test.case("never declared", function() end)
local x = = 1
LUA

run "$work/all.log" "$bin" test --data "$data"
[ $status -eq 1 ] || { cat "$work/all.log"; fail "failing cases gave status $status"; }
expect_in_order "$work/all.log" \
  "src/game/score_test.lua:9: a failing eq: two and two: expected 5, got 4" \
  "src/game/score_test.lua:13: an error inside: attempt to index a nil value (local 'nothing')" \
  "src/game/score_test.lua:16: until times out: test.until: not true within 3 frames"
[ "$(tail -n 1 "$work/all.log")" = "7 passed, 3 failed" ] || { cat "$work/all.log"; fail "wrong closing line"; }
[ "$(wc -l <"$work/all.log")" -eq 4 ] || { cat "$work/all.log"; fail "lines beyond the failures and the count"; }

# A pattern picks files; the touch file passes alone with status 0.
run "$work/touch.log" "$bin" test --data "$data" touch
[ $status -eq 0 ] || { cat "$work/touch.log"; fail "passing cases gave status $status"; }
[ "$(cat "$work/touch.log")" = "4 passed, 0 failed" ] || { cat "$work/touch.log"; fail "touch run output"; }

# A file that does not compile is one failure naming its line; a pattern matching nothing is bad usage.
run "$work/broken.log" "$bin" test --data "$data" "$work/broken_test.lua" 'game/*'
[ $status -eq 1 ] || { cat "$work/broken.log"; fail "a broken file gave status $status"; }
grep -q "broken_test.lua:2: unexpected symbol near '='" "$work/broken.log" || { cat "$work/broken.log"; fail "no syntax error line"; }
[ "$(tail -n 1 "$work/broken.log")" = "3 passed, 4 failed" ] || { cat "$work/broken.log"; fail "broken run count"; }
# A client that ends without its result is a failure, shown with the end of its log.
echo 'test.case("leaves", function() os.exit(3) end)' >"$work/exit_test.lua"
run "$work/exit.log" "$bin" test --data "$data" "$work/exit_test.lua"
[ $status -eq 1 ] || { cat "$work/exit.log"; fail "a vanished client gave status $status"; }
grep -q "exit_test.lua:0: the test client ended with status 3 without a result" "$work/exit.log" ||
  { cat "$work/exit.log"; fail "no line for the vanished client"; }
[ "$(tail -n 1 "$work/exit.log")" = "0 passed, 1 failed" ] || { cat "$work/exit.log"; fail "vanished client count"; }
run "$work/none.log" "$bin" test --data "$data" nosuchthing
[ $status -eq 2 ] || { cat "$work/none.log"; fail "an unmatched pattern gave status $status"; }
grep -q 'no test file matches "nosuchthing"' "$work/none.log" || { cat "$work/none.log"; fail "unclear unmatched pattern"; }
echo "lua test runner: ok"
