# What the end-to-end scripts share; each sources it first. Not named *.sh, since every
# *.sh here is run as a test of its own.
set -euo pipefail
work=$(mktemp -d)
pids=()      # background peers, stopped on exit
fail_log=""  # a log that fail shows before its message
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  if [ -n "$fail_log" ] && [ -f "$fail_log" ]; then cat "$fail_log"; fi
  echo "FAIL: $*" >&2
  exit 1
}

# run LOG COMMAND...: the command with a two-minute hang guard, its output in LOG; sets $status
# (a hang fails the script, showing LOG).
run() {
  local log=$1
  shift
  set +e
  timeout 120 "$@" >"$log" 2>&1
  status=$?
  set -e
  [ $status -ne 124 ] || { cat "$log"; fail "hung: $*"; }
}

# expect_failure PATTERN COMMAND...: the command fails and what it prints holds PATTERN.
expect_failure() {
  local pattern=$1 err
  shift
  if err=$("$@" 2>&1); then fail "no failure for: $*"; fi
  echo "$err" | grep -q -- "$pattern" || fail "unclear failure for $*: $err"
}

# expect_in_order LOG TEXT...: each text is on a line of LOG, each after the one before.
expect_in_order() {
  local log=$1 line=0 at want
  shift
  for want in "$@"; do
    at=$(grep -n -F -- "$want" "$log" | head -1 | cut -d: -f1)
    [ -n "$at" ] || { cat "$log"; fail "missing line: $want"; }
    [ "$at" -gt "$line" ] || { cat "$log"; fail "out of order: $want"; }
    line=$at
  done
}
