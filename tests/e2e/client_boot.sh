#!/usr/bin/env bash
# The client as a user runs it: the demo's boot log in order, the run limits, the exit
# statuses, and the API dump.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor

# The demo boots from its packed, scrambled sources and quits after its timeline.
"$bin" --persistent "$work/p1" >"$work/demo.log" 2>&1 || fail "demo exited with $?"
expect=(
  "GameStart!!!" "support gpu instancing = " "graphicsDeviceName = " "LuaInstance.Awake"
  "_androidDecryptLua----->True, val=0" "MainVersion=0" "ABManager.Instance.Init"
  "LUA: demo: Main" "LUA: demo: shell initialised" "LUA: demo: logged in as	demo-player"
  "LUA: demo: no server address, skipping the network"
  "LUA: demo: focus	false" "LUA: demo: focus	true" "LUA: demo: timeline done, quitting"
)
expect_in_order "$work/demo.log" "${expect[@]}"
grep -q -E '^\[[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}\]GameStart!!!$' "$work/demo.log" || fail "prefix format"

# The packed bundles load after the login, on worker threads, so only their own order is fixed.
expect_in_order "$work/demo.log" "LUA: demo: logged in as" "LUA: demo: bundle	text/hello.ab	1 asset(s)" \
  "LUA: demo: text	Hello from the text bundle." "LUA: demo: scene	World	3	Spawn" \
  "LUA: demo: boxes	Box(Clone)	Box(Clone)	true"

# Limits: whichever comes first.
"$bin" --persistent "$work/p2" --frames 10 >/dev/null || fail "--frames 10"
"$bin" --persistent "$work/p2" --seconds 2 >/dev/null || fail "--seconds 2"

# A broken getGameInfo answer stops the start sequence: status 1, Main not required.
cat >"$work/bad_shell.json" <<'JSON'
{"getGameInfo": "{\"installVersion\": \"x\"}"}
JSON
set +e
"$bin" --persistent "$work/p3" --shell "$work/bad_shell.json" --frames 30 >"$work/bad.log" 2>&1
status=$?
set -e
[ $status -eq 1 ] || { cat "$work/bad.log"; fail "bad getGameInfo gave status $status"; }
grep -q "getGameInfo" "$work/bad.log" || fail "no error line for the bad answer"
grep -q "LUA: demo: Main" "$work/bad.log" && fail "Main ran after a failed start"

# Bad usage is status 2.
for args in "--platform nowhere" "--frames x" "--no-such-flag"; do
  set +e
  # shellcheck disable=SC2086
  "$bin" $args >/dev/null 2>&1
  status=$?
  set -e
  [ $status -eq 2 ] || fail "'$args' gave status $status"
done

# Guards: a limit that is not finite, not above 0 or out of range was taken (nan ran forever,
# 1e-300 ran no frame) or refused with a line holding the whole range of a double.
for args in "--seconds nan" "--seconds inf" "--seconds 1e-300" "--seconds 0" "--seconds -1" "--seconds 1e400" \
  "--seconds x" "--frames 0" "--frames 99999999999" "--frames 1.5" "--fps 0" "--fps nan" "--fps -30"; do
  set +e
  # shellcheck disable=SC2086
  timeout 20 "$bin" --persistent "$work/p4" $args >"$work/limit.log" 2>&1
  status=$?
  set -e
  [ $status -eq 2 ] || { cat "$work/limit.log"; fail "'$args' gave status $status"; }
  [ "$(wc -l <"$work/limit.log")" -eq 1 ] || { cat "$work/limit.log"; fail "'$args' printed more than one line"; }
  [ "$(wc -c <"$work/limit.log")" -le 100 ] || { cat "$work/limit.log"; fail "'$args' printed a long line"; }
  grep -q -- "${args%% *}" "$work/limit.log" || { cat "$work/limit.log"; fail "'$args' does not name its option"; }
done
# The smallest accepted limit still runs a frame: the start sequence begins.
"$bin" --persistent "$work/p4" --seconds 0.000001 >"$work/tiny.log" 2>&1 || fail "--seconds 0.000001"
grep -q "GameStart!!!" "$work/tiny.log" || { cat "$work/tiny.log"; fail "no frame ran"; }

# Guards: a host message whose entry raised was also reported as having no receiver; framework
# components were not found by type from Main.
mkdir -p "$work/raise/src" "$work/raise/res"
cat >"$work/raise/src/Main.lua" <<'LUA'
SDKInterface.RegSDKCallback(function(text) error("callback raised on " .. text) end)
local boot = Engine.GameObject.Find("GameStart")
local proxy, web = TaskProxy.Instance, C_WebRequest.Instance
print_debug("lookups", boot:GetComponent("GameStart") == boot:GetComponent(GameStart),
  proxy.gameObject:GetComponent("TaskProxy") == proxy, #web.gameObject:GetComponents(C_WebRequest),
  Engine.GameObject("extra"):AddComponent("TaskProxy") ~= proxy)
LUA
echo '{"getGameInfo": {"installVersion": 7, "abOffset": 0}, "needDecryptLua": "1"}' >"$work/raise/shell.json"
cat >"$work/raise/input.jsonl" <<'JSON'
{"frame": 3, "host": "GameStart", "method": "OnSDKCallback", "text": "event-1"}
{"frame": 4, "host": "GameStart", "method": "SetWxWheelValue", "text": "not a number"}
{"frame": 5, "host": "GameStart", "method": "OnHostCall", "text": "{broken"}
{"frame": 6, "host": "GameStart", "method": "NoSuchEntry", "text": "x"}
JSON
"$bin" --data "$work/raise" --persistent "$work/p5" --frames 8 >"$work/raise.log" 2>&1 || fail "raising entries"
expect_in_order "$work/raise.log" "LUA: lookups	true	true	1	true" "Lua error in callback: Main:1: callback raised on event-1" \
  "SetWxWheelValue of a component on 'GameStart' failed: Input string was not in a correct format" \
  "OnHostCall of a component on 'GameStart' failed: host call is not a JSON object" \
  'host message NoSuchEntry has no receiver on "GameStart"'
[ "$(grep -c "no receiver" "$work/raise.log")" -eq 1 ] || { cat "$work/raise.log"; fail "a raising entry was called missing"; }

# The API dump loads as Lua and names the exported framework classes.
"$bin" --dump-api "$work/api" >/dev/null || fail "--dump-api"
[ -f "$work/api/api.md" ] || fail "no api.md"
for f in "$work"/api/*.lua; do
  lua5.4 -e "assert(loadfile('$f'))" || fail "dump file does not load: $f"
done
for cls in GameDebug GamePlayerPrefs GameStart LuaInterface LuaTimer SDKInterface FileUtil ABManager LuaFileManager; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
# Every parameter in the dump carries the name its class uses, never a generated p1, p2.
unnamed=$(grep -hE '^\| `' "$work/api/api.md" | { grep -E '[(,] ?p[0-9]+: ' || true; } | cut -d'|' -f2 | tr -d ' `' | tr '\n' ' ')
[ -z "$unnamed" ] || fail "api.md has generated parameter names in: $unnamed"
! grep -n -- '---@param p[0-9]' "$work"/api/*.lua || fail "the annotations have generated parameter names"
echo "client boot: all checks passed"
