#!/usr/bin/env bash
# Guards the engine kinds as scripts use them: tests/lua/engine/*_test.lua run through
# `vastmoor test` in fresh clients on the packed demo, every case passing.
source "$(dirname "$0")/lib.bash"
build=$1
src=$2
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"
fail_log=$work/kinds.log
timeout 240 "$bin" test --data "$build/data/demo" "$src"/tests/lua/engine/*_test.lua >"$fail_log" 2>&1 ||
  fail "engine kind tests failed"
last=$(tail -n 1 "$fail_log")
case "$last" in
  [1-9]*" passed, 0 failed") ;;
  *) fail "closing line: $last" ;;
esac
echo "engine kinds: $last"
