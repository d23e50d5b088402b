#!/usr/bin/env bash
# Guards the demo's own Lua tests as shipped in the packed demo (scrambled sources): every case
# must pass through `vastmoor test` with its closing line, as scripts/test reads it.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"
fail_log=$work/tests.log
timeout 120 "$bin" test --data "$build/data/demo" >"$fail_log" 2>&1 || fail "the demo's tests failed"
last=$(tail -n 1 "$fail_log")
case "$last" in
  [1-9]*" passed, 0 failed") ;;
  *) fail "closing line: $last" ;;
esac
[ "$(wc -l <"$fail_log")" -eq 1 ] || fail "lines besides the closing one"
echo "demo tests: $last"
