#!/usr/bin/env bash
# Guards --watch: a module whose file changes during a realtime run must be re-required between
# frames (its new function seen within a few frames, its state carried by __reload), and a broken
# edit must keep the old module and name the file and line of the error.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"

data=$work/data
mkdir -p "$data/src/game"
echo '{"needDecryptLua": "1"}' >"$data/shell.json"
echo '{"screen": {"width": 320, "height": 240}}' >"$data/settings.json"
cat >"$data/src/Main.lua" <<'LUA'
local Greeter = require "game.Greeter"
local last
UI.Timers.inst:AddUpdate(function()
  local word = Greeter.word()
  if word ~= last then
    last = word
    print_debug("watch: word " .. word .. " after " .. Greeter.calls .. " calls")
    if word == "done" then Engine.Application.Quit() end
  end
end)
LUA
greeter() {
  cat >"$data/src/game/Greeter.lua.new" <<LUA
local Greeter = {calls = 0}
function Greeter.word()
  Greeter.calls = Greeter.calls + 1 $2
  return "$1"
end
function Greeter.__reload(old) Greeter.calls = old.calls end
return Greeter
LUA
  mv "$data/src/game/Greeter.lua.new" "$data/src/game/Greeter.lua"
}
greeter one ""

log=$work/run.log
timeout 60 "$bin" --data "$data" --persistent "$work/p" --realtime --watch --seconds 40 >"$log" 2>&1 &
pid=$!
pids+=("$pid")
# wait_for TEXT: until the log holds it (the run is alive).
wait_for() {
  for _ in $(seq 1 300); do
    grep -qF -- "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log"; fail "the run ended before: $1"; }
    sleep 0.05
  done
  cat "$log"
  fail "not seen in time: $1"
}
wait_for "watch: word one"
greeter two ""
wait_for "watch: word two"
# A syntax error (found at line 4): the old module stays and goes on counting.
greeter three "+"
wait_for "live reload: kept the old module 'game.Greeter': $data/src/game/Greeter.lua:4:"
greeter done ""
set +e
wait "$pid"
status=$?
set -e
[ $status -eq 0 ] || { cat "$log"; fail "the watched run ended with status $status"; }
grep -q "watch: word three" "$log" && { cat "$log"; fail "the broken edit was loaded"; }
grep -q "live reload: module 'game.Greeter' reloaded" "$log" || { cat "$log"; fail "no reload line"; }
# The count went on across the reloads: the last word came after more calls than frames of one poll.
calls=$(grep -o "watch: word done after [0-9]* calls" "$log" | grep -o "[0-9]*")
[ "${calls:-0}" -gt 10 ] || { cat "$log"; fail "__reload did not carry the count ($calls)"; }
# Headless runs repeat exactly, so they are not watched, and say so.
timeout 60 "$bin" --data "$data" --persistent "$work/p" --watch --frames 3 >"$work/headless.log" 2>&1 ||
  { cat "$work/headless.log"; fail "the headless run failed"; }
grep -q -- "--watch: only window and realtime runs are watched" "$work/headless.log" ||
  { cat "$work/headless.log"; fail "no line for a headless --watch"; }
echo "live reload: ok"
