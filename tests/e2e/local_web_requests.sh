#!/usr/bin/env bash
# Guards: the client's web requests serve what its own loaders pass them: "file://" + path, a plain
# path, and on Android "jar:" paths into the package, through the package reader the client installs;
# and against a run whose requests are all local loading libcurl (the first network request does).
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor

mkdir -p "$work/data/src" "$work/files" "$work/downloads"
echo "hello from a file" >"$work/files/hello.txt"
head -c 300000 /dev/urandom >"$work/files/blob.bin"
cat >"$work/shell.json" <<JSON
{"getGameInfo": {"installVersion": 0, "abOffset": 0}, "needDecryptLua": "1", "exitGame": "quit",
 "package": "$work/package.apk"}
JSON
jar="jar:file://$work/package.apk!/assets/res"
cat >"$work/data/src/Main.lua" <<LUA
local left = 5
local function one(...)
  print("local:", ...)
  left = left - 1
  if left == 0 then SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}') end
end
local function fail(e) one("error", e) end
C_WebRequest.Get("file://$work/files/hello.txt", function(t) one("file", t) end, fail)
C_WebRequest.Get("$work/files/hello.txt", function(t) one("plain", t) end, fail)
C_WebRequest.Get("$jar/hello.txt", function(t) one("jar", t) end, fail)
C_WebRequest.Get("$jar/none.txt", function(t) one("jar none", t) end, function(e) one("missing", e) end)
C_WebRequest.DownloadFile("$jar/blob.bin", "$work/downloads/", nil, fail, function(u) one("downloaded", u) end, true)
LUA
# On Android the Lua sources, like everything packaged, come from the package's assets.
python3 - "$work/package.apk" "$work/files/blob.bin" "$work/data/src/Main.lua" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("assets/res/hello.txt", "hello from the package\n")
    z.write(sys.argv[2], "assets/res/blob.bin")
    # Plain sources ("needDecryptLua" 1) are looked up by name at the root of the assets.
    z.write(sys.argv[3], "assets/Main.lua")
PY

fail_log="$work/run.log"
# Real time: the requests run on a worker thread while the frames go by. The loader lists every
# library it opens.
LD_DEBUG=files timeout 60 "$bin" --platform android --data "$work/data" --persistent "$work/p" --shell "$work/shell.json" \
  --realtime --seconds 30 >"$work/run.log" 2>&1 || fail "exit $?"
grep -qF "local:	file	hello from a file" "$work/run.log" || fail "no file:// text"
grep -qF "local:	plain	hello from a file" "$work/run.log" || fail "no plain-path text"
grep -qF "local:	jar	hello from the package" "$work/run.log" || fail "no jar: text"
grep -qF "local:	missing	Cannot read $jar/none.txt: No such file or directory" "$work/run.log" || fail "no error for a missing entry"
grep -qF "local:	downloaded	$jar/blob.bin" "$work/run.log" || fail "no jar: download"
cmp -s "$work/downloads/blob.bin" "$work/files/blob.bin" || fail "the downloaded package entry differs"
grep -q "local:	error" "$work/run.log" && fail "an unexpected error"
grep -q "file=libcurl" "$work/run.log" && fail "local requests loaded libcurl"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/data/src/Main.lua" <<LUA
C_WebRequest.Get("http://127.0.0.1:$port/", nil, function(e)
  print("network:", e)
  SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
end)
LUA
fail_log="$work/net.log"
LD_DEBUG=files timeout 60 "$bin" --data "$work/data" --persistent "$work/p" --shell "$work/shell.json" \
  --realtime --seconds 30 >"$work/net.log" 2>&1 || fail "exit $?"
grep -qF "network:	Cannot connect to destination host" "$work/net.log" || fail "no error for a closed port"
grep -q "file=libcurl" "$work/net.log" || fail "a network request did not load libcurl"
echo "local web requests: all checks passed"
