#!/usr/bin/env bash
# The demo under a local game hall (a node peer that records every message and every analytics
# upload): the hall arguments after "--" give the identity, the scripts log in, report an event,
# pay and exit through the hall; a SIGTERM is a quit request the scripts answer; bad hall
# arguments are refused with the parse error and the game still starts.
source "$(dirname "$0")/lib.bash"
build=$1
src=$2
bin=$build/bin/vastmoor
fail_log="$work/run.log"
[ -d "$src/tests/peers/node_modules/ws" ] || { echo "skipped: run npm ci in tests/peers"; exit 77; }

# start_hall NAME [FAIL_FIRST]: a hall peer recording into $work/NAME.jsonl; sets ws_port, http_port.
start_hall() {
  node "$src/tests/peers/hall_server.js" --record "$work/$1.jsonl" --fail-first "${2:-0}" >"$work/$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    grep -q '^HTTP ' "$work/$1.out" && break
    sleep 0.05
  done
  ws_port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/$1.out")
  http_port=$(sed -n 's/^HTTP \([0-9]*\)$/\1/p' "$work/$1.out")
  [ -n "$ws_port" ] && [ -n "$http_port" ] || fail "the hall peer did not start: $(cat "$work/$1.out")"
  python3 - "$build/data/demo/shell.json" "$work/$1.shell.json" "$http_port" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1]))
settings["analyticsEndpoint"] = f"http://127.0.0.1:{sys.argv[3]}/upload"
json.dump(settings, open(sys.argv[2], "w"))
PY
}

# 1. The whole demo under the hall; the receiver refuses the first upload.
start_hall hall 1
timeout 200 "$bin" --persistent "$work/p" --shell "$work/hall.shell.json" \
  -- "port=$ws_port" id=demo-player key=SECRET-KEY pfkey=SECRET-PF >"$work/run.log" 2>&1 || fail "exit $?"
expect_in_order "$work/run.log" "port:$ws_port" "Openid:demo-player" "Openkey:********" "pfkey:********" \
  "LUA: demo: hall login	demo-player	port $ws_port" "LUA: demo: hall event reported	demo_login" \
  "LUA: demo: hall payment sent" "LUA: demo: timeline done, quitting" "LUA: demo: hall exit"
grep -q "SECRET" "$work/run.log" && fail "a key reached the log in the clear"
python3 - "$work/hall.jsonl" <<'PY' || fail "the hall's record is wrong: $(cat "$work/hall.jsonl")"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
texts = [r["data"] for r in records if r["kind"] == "text"]
pay = ('{"cmd":"pay","param":"{\\"action\\":\\"buy\\",\\"appid\\":1000,\\"openid\\":\\"demo-player\\",'
       '\\"openkey\\":\\"SECRET-KEY\\",\\"goodstokenurl\\":\\"https%3a%2f%2fpay.example%2ftoken%3fitem%3dcrate%26n%3d1\\",'
       '\\"sandbox\\":1}"}')
assert texts == [pay, '{"cmd":"game_exit","param":""}'], texts
# The hall connection and the first upload race each other: only the connection's own record counts.
opens = [r for r in records if r["kind"] == "open"]
assert opens == [{"kind": "open", "path": "/websocket/demo-player"}], opens
uploads = [r for r in records if r["kind"] == "http"]
assert [u["status"] for u in uploads] == [500, 200], uploads
assert uploads[0]["body"] == uploads[1]["body"], "the retry is not the same batch"
events = json.loads(uploads[1]["body"])["events"]
assert len(events) == 1 and events[0]["event"] == "demo_login", events
assert list(events[0]["properties"].items()) == [("event", "demo_login"), ("lv", 1), ("package_id", 1)], events
assert events[0]["account_id"] == "demo-role", events
PY

# 2. A quit request from outside (SIGTERM) is a question to the scripts, which exit through the hall.
start_hall term
timeout 60 "$bin" --persistent "$work/p" --shell "$work/term.shell.json" --realtime \
  -- "port=$ws_port" id=demo-player >"$work/term.log" 2>&1 &
client=$!
pids+=($client)
# Logged in and paid: the scripts are running (the bound only keeps a hung client from hanging this).
for _ in $(seq 1200); do
  grep -q '"cmd\\":\\"pay' "$work/term.jsonl" 2>/dev/null && break
  kill -0 "$client" 2>/dev/null || break
  sleep 0.05
done
kill -TERM "$client"
wait "$client" || fail "exit $? after SIGTERM: $(cat "$work/term.log")"
expect_in_order "$work/term.log" "hall: quit requested by a signal" \
  "LUA: demo: hall asks to quit, exiting through the hall" "SDKData：{\"event\":\"exitGame\",\"params\":{}}"
grep -q '"cmd\\":\\"game_exit' "$work/term.jsonl" || fail "no game_exit after SIGTERM"
grep -q "timeline done" "$work/term.log" && fail "the run went on to its end"

# 3. Bad hall arguments: the parse error, no connection, and the game runs on.
timeout 60 "$bin" --persistent "$work/p" --frames 40 -- port=none id=demo-player >"$work/bad.log" 2>&1 ||
  fail "exit $? with bad hall arguments"
grep -q 'hall arguments: hall argument "port=none": "" is not an integer' "$work/bad.log" || fail "no parse error"
grep -q "WebSocket Open!" "$work/bad.log" && fail "connected despite the bad arguments"
grep -q "LUA: demo: Main" "$work/bad.log" || fail "the game did not start"
echo "demo hall: all checks passed"
