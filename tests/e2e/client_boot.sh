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

# The API dump loads as Lua and names the exported framework classes.
"$bin" --dump-api "$work/api" >/dev/null || fail "--dump-api"
[ -f "$work/api/api.md" ] || fail "no api.md"
for f in "$work"/api/*.lua; do
  lua5.4 -e "assert(loadfile('$f'))" || fail "dump file does not load: $f"
done
for cls in GameDebug GamePlayerPrefs GameStart LuaInterface LuaTimer SDKInterface FileUtil ABManager LuaFileManager; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
echo "client boot: all checks passed"
