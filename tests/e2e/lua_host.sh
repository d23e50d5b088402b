#!/usr/bin/env bash
# Guards the client's Lua host as a user runs it: a stray Main.lua in the working folder must not
# run as the game, a missing Main names the folders searched, and an endless script ends a limited
# run through the watchdog instead of hanging it.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"


# An empty data folder, started from a working folder that holds a Main.lua.
mkdir -p "$work/empty" "$work/cwd"
echo 'print_debug("stray Main ran")' >"$work/cwd/Main.lua"
(cd "$work/cwd" && run "$work/stray.log" "$bin" --data "$work/empty" --persistent "$work/p0" --frames 5
 [ $status -eq 1 ] || { cat "$work/stray.log"; fail "missing Main gave status $status"; })
grep -q "stray Main ran" "$work/stray.log" && fail "a stray Main.lua in the working folder ran"
grep -q "module 'Main' not found" "$work/stray.log" || { cat "$work/stray.log"; fail "no not-found error"; }
for place in "$work/empty/src/Main.lua" "$work/empty/res/Main.lua"; do
  grep -qF -- "$place" "$work/stray.log" || { cat "$work/stray.log"; fail "the not-found list lacks $place"; }
done
for outside in "./?.lua" ".so'" "/usr/"; do
  grep -qF -- "$outside" "$work/stray.log" && { cat "$work/stray.log"; fail "the not-found list names $outside"; }
done

# game NAME MAIN_SOURCE: a data folder with a plain Main and a short watchdog.
game() {
  mkdir -p "$work/$1/src"
  cat >"$work/$1/src/Main.lua"
  echo '{"needDecryptLua": "1"}' >"$work/$1/shell.json"
  echo '{"watchdog": 0.5}' >"$work/$1/settings.json"
}

# An endless loop in a per-frame timer: the call ends, the next frames still run.
game update <<'LUA'
local timer = Engine.GameObject.New("Looper"):AddComponent("LuaTimer")
local n = 0
timer:SetTimerCallback(function()
  n = n + 1
  print_debug("frame call", n)
  if n == 2 then while true do end end
end)
LUA
run "$work/update.log" "$bin" --data "$work/update" --persistent "$work/p1" --frames 6
[ $status -eq 0 ] || { cat "$work/update.log"; fail "endless Update gave status $status"; }
expect_in_order "$work/update.log" "LUA: frame call	2" "script ran too long" "LUA: frame call	3"

# An endless loop in a callback from a framework class (the shell's event callback), caught by
# the script itself and carried on: still ended.
game callback <<'LUA'
SDKInterface.RegSDKCallback(function(text)
  print_debug("event", text)
  if text:find("spin", 1, true) then
    while true do pcall(function() while true do end end) end
  end
end)
LUA
cat >"$work/callback/input.jsonl" <<'JSON'
{"frame": 3, "host": "GameStart", "method": "OnSDKCallback", "text": "{\"event\":\"spin\",\"params\":{}}"}
{"frame": 5, "host": "GameStart", "method": "OnSDKCallback", "text": "{\"event\":\"after\",\"params\":{}}"}
JSON
run "$work/callback.log" "$bin" --data "$work/callback" --persistent "$work/p2" --seconds 1
[ $status -eq 0 ] || { cat "$work/callback.log"; fail "endless callback gave status $status"; }
expect_in_order "$work/callback.log" 'LUA: event	{"event":"spin"' "script ran too long" 'LUA: event	{"event":"after"'

# An endless Main stops the start sequence: status 1 with the error.
game main <<'LUA'
while true do end
LUA
run "$work/main.log" "$bin" --data "$work/main" --persistent "$work/p3" --frames 3
[ $status -eq 1 ] || { cat "$work/main.log"; fail "endless Main gave status $status"; }
grep -q "script ran too long" "$work/main.log" || { cat "$work/main.log"; fail "no watchdog error for Main"; }

# A plain Main without the shell setting for plain sources is read as scrambled: the error says
# which setting it needs.
mkdir -p "$work/plain/src"
echo 'print_debug("plain main ran")' >"$work/plain/src/Main.lua"
run "$work/plain.log" "$bin" --data "$work/plain" --persistent "$work/p5" --frames 3
[ $status -eq 1 ] || { cat "$work/plain.log"; fail "a plain Main read as scrambled gave status $status"; }
grep -qF "module 'Main' ($work/plain/src/Main.lua)" "$work/plain.log" || { cat "$work/plain.log"; fail "no file named"; }
grep -qF 'plain sources need the shell setting "needDecryptLua": "1"' "$work/plain.log" ||
  { cat "$work/plain.log"; fail "the error does not name the needDecryptLua setting"; }

# A bad setting is refused with the defaults kept.
echo '{"watchdog": "soon"}' >"$work/main/settings.json"
echo 'print_debug("main ran")' >"$work/main/src/Main.lua"
run "$work/bad.log" "$bin" --data "$work/main" --persistent "$work/p4" --frames 3
[ $status -eq 0 ] || { cat "$work/bad.log"; fail "bad watchdog setting gave status $status"; }
grep -qF '"watchdog" must be a number of seconds' "$work/bad.log" || { cat "$work/bad.log"; fail "no error line"; }
echo "lua host: all checks passed"
