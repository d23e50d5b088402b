#!/usr/bin/env bash
# The demo's files part end to end: the update archive packed with the data extracts over frames
# (4, then 5, then 2 entries) into the writable folder, giving what unzip makes of the same archive,
# and the UI package arrives from its two bundles and is built.
source "$(dirname "$0")/lib.bash"
build=$1
log=$work/files.log
"$build/bin/vastmoor" --persistent "$work/p" --frames 40 >"$log" 2>&1 || { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

expect_in_order "$log" \
  "LUA: demo: unzip progress 1 frame +0 " \
  "LUA: demo: unzip progress 4 frame +0 " \
  "LUA: demo: unzip progress 5 frame +1 " \
  "LUA: demo: unzip progress 9 frame +1 " \
  "LUA: demo: unzip progress 10 frame +2 " \
  "LUA: demo: unzip progress 11 frame +2 " \
  "LUA: demo: unzip complete after 11 entries, true Update 1.0.1 for the Vastmoor demo"
grep -q -F "LUA: demo: ui package Demo item Badge 4 children" "$log" || fail "the UI package was not built"
for f in 0:4 1:5 2:2; do
  n=$(grep -c -F "frame +${f%%:*} " "$log")
  [ "$n" -eq "${f##*:}" ] || fail "$n entries in frame +${f%%:*}, not ${f##*:}"
done
# Progress rises and stays within 0..1.
awk '/demo: unzip progress/ { p = $NF + 0; if (p <= last || p > 1) { print "progress " p " after " last; exit 1 } last = p }' \
  "$log" || fail "progress"
grep -q "LUA: demo: error reached the scripts" "$log" && fail "an error reached the scripts"
grep -q "left out" "$log" && fail "an entry of the demo's archive was refused"

# The same archive through unzip: the same tree.
unzip -q "$build/data/demo/update.zip" -d "$work/theirs" || fail "unzip"
diff -r "$work/p/demo_update" "$work/theirs" || fail "the extraction differs from unzip's"

"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for fn in UnZipFile CopyDirectory Compress Decompress DecompressLimit LoadUIBundle SetPsPackage GetUploadPicTexture \
  RequestByPost RequestByPutWithHead PerformanceTest; do
  grep -q -- "$fn" "$work/api/api.md" || fail "api.md lacks FunctionUtil.$fn"
done
echo "demo files: all checks passed"
