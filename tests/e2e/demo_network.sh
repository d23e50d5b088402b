#!/usr/bin/env bash
# The demo against real local servers named in its shell settings: it fetches a text over
# HTTP and talks over a WebSocket on its way to the city.
source "$(dirname "$0")/lib.bash"
build=$1
src=$2
bin=$build/bin/vastmoor
fail_log="$work/run.log"

mkdir -p "$work/www"
echo "hello over http" >"$work/www/hello.txt"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/http.out" 2>&1 &
pids+=($!)
node "$src/tests/peers/ws_server.js" >"$work/ws.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  http_port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/http.out" | head -1)
  ws_port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/ws.out" | head -1)
  [ -n "$http_port" ] && [ -n "$ws_port" ] && break
  sleep 0.1
done
[ -n "${http_port:-}" ] && [ -n "${ws_port:-}" ] || fail "servers did not start"

python3 - "$build/data/demo/shell.json" "$work/shell.json" "$http_port" "$ws_port" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1]))
server = {"http": f"http://127.0.0.1:{sys.argv[3]}/hello.txt", "ws": f"ws://127.0.0.1:{sys.argv[4]}/"}
settings.setdefault("answers", {})["getDemoServer"] = json.dumps(server)
json.dump(settings, open(sys.argv[2], "w"))
PY

# Real time, so the servers answer within the timeline's two seconds. The network part is over
# by the city (frame ~65); the rest of the tour is demo_tour.sh's, and in real time on a busy
# machine it would only add minutes.
timeout 120 "$bin" --persistent "$work/p" --shell "$work/shell.json" --realtime --frames 150 >"$work/run.log" 2>&1 ||
  fail "exit $?"
grep -q "LUA: demo: fetched	hello over http" "$work/run.log" || fail "no fetched text"
grep -q "LUA: demo: connected to	ws://127.0.0.1:$ws_port/" "$work/run.log" || fail "no connection"
grep -q "LUA: demo: server says" "$work/run.log" || fail "no echo from the server"
grep -q "LUA: demo: city ready" "$work/run.log" || fail "did not reach the city"
echo "demo network: all checks passed"
