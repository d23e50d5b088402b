#!/usr/bin/env bash
# Guards: a client killed (SIGKILL) mid-download leaves a temporary file that the next run
# resumes from where it stopped, twice over, ending with the server's file byte for byte.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
command -v nginx >/dev/null || fail "nginx is not installed"

# 16 MiB served at 2 MiB/s per connection, so each run is still downloading when it is killed.
mkdir -p "$work/www" "$work/nginx" "$work/data/src" "$work/downloads"
head -c $((16 << 20)) /dev/urandom >"$work/www/big.bin"
size=$(stat -c %s "$work/www/big.bin")
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  [ "$(id -u)" = 0 ] && echo "user root;"
  cat <<CONF
worker_processes 1;
error_log $work/nginx/error.log warn;
pid $work/nginx/nginx.pid;
events { worker_connections 64; }
http {
  log_format ranges '\$status "\$http_range"';
  access_log $work/nginx/access.log ranges;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    limit_rate 2m;
  }
}
CONF
} >"$work/nginx/nginx.conf"
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" -g "daemon off;" &
pids+=($!)
up=0
for _ in $(seq 100); do
  (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && { up=1; break; }
  sleep 0.1
done
[ $up = 1 ] || { cat "$work/nginx/error.log"; fail "nginx did not start"; }

# A Main that only downloads (resuming what is there) and quits when the download ends.
cat >"$work/data/src/Main.lua" <<LUA
local url, folder = "http://127.0.0.1:$port/big.bin", "$work/downloads/"
local told = false
local function quit() SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}') end
C_WebRequest.DownloadFile(url, folder, function(now, total)
  if not told then
    told = true
    print(string.format("download: from %d of %d", now, total))
  end
end, function(e)
  print("download: error " .. e)
  quit()
end, function(u)
  print("download: complete " .. u)
  quit()
end, true)
LUA
cat >"$work/shell.json" <<'JSON'
{"getGameInfo": {"installVersion": 0, "abOffset": 0}, "needDecryptLua": "1", "exitGame": "quit"}
JSON
client_args=(--data "$work/data" --persistent "$work/p" --shell "$work/shell.json" --realtime --seconds 120)
temp="$work/downloads/big.bin.temp"
temp_size() { stat -c %s "$temp" 2>/dev/null || echo 0; }

# Two runs killed past a growing mark: the second one resumes and is killed in turn.
have=0
for mark in $((3 << 20)) $((9 << 20)); do
  log="$work/run$mark.log"
  "$bin" "${client_args[@]}" >"$log" 2>&1 &
  client=$!
  for _ in $(seq 600); do
    [ "$(temp_size)" -ge "$mark" ] && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$client" 2>/dev/null || { cat "$log"; fail "the client ended before the kill at $mark"; }
  wait "$client" 2>/dev/null || true
  now=$(temp_size)
  [ "$now" -ge "$mark" ] && [ "$now" -lt "$size" ] || { cat "$log"; fail "temporary file has $now bytes after the kill at $mark"; }
  cmp -s -n "$now" "$temp" "$work/www/big.bin" || fail "the temporary file is not the start of the file after the kill at $mark"
  [ -e "$work/downloads/big.bin" ] && fail "a killed run left a final file"
  grep -q "download: from" "$log" || { cat "$log"; fail "no progress before the kill at $mark"; }
  if [ "$have" -gt 0 ]; then
    first=$(sed -n 's/.*download: from \([0-9]*\) of.*/\1/p' "$log" | head -1)
    [ "$first" -gt "$have" ] || fail "the resumed run reported progress from $first, not above $have"
  fi
  have=$now
done

# The last run completes from what the second left.
fail_log="$work/last.log"
"$bin" "${client_args[@]}" >"$work/last.log" 2>&1 || fail "the last run exited with $?"
grep -q "download: complete http://127.0.0.1:$port/big.bin" "$work/last.log" || fail "the last run did not complete"
grep -q "download: from .* of $size" "$work/last.log" || fail "the last run's progress does not count the whole file"
[ -e "$temp" ] && fail "the temporary file is still there"
want=$(sha256sum <"$work/www/big.bin")
got=$(sha256sum <"$work/downloads/big.bin")
[ "$got" = "$want" ] || fail "SHA-256 differs: $got, want $want"
# Each run asked for the rest of what was on disk.
ranges=$(grep -c '"bytes=[1-9][0-9]*-"' "$work/nginx/access.log" || true)
[ "$ranges" -ge 2 ] || { cat "$work/nginx/access.log"; fail "the resumed runs did not ask for the rest"; }
echo "download kill and resume: all checks passed"
