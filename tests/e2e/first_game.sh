#!/usr/bin/env bash
# Guards the README's "Your first game" against drifting from the client: its commands are taken
# from the README as they stand and run as written, and the output it promises must appear.
source "$(dirname "$0")/lib.bash"
build=$1
source=$2
readme="$source/README.md"
[ -x "$build/bin/vastmoor" ] || fail "no client in $build/bin"

# The section: from its heading to the next one; its first sh block is the game, its next plain
# block the promised output.
section=$(awk '/^## Your first game$/ {on = 1; next} on && /^## / {exit} on' "$readme")
[ -n "$section" ] || fail "README has no section \"Your first game\""
commands=$(printf '%s\n' "$section" | awk '/^```sh$/ {on = 1; next} on && /^```$/ {exit} on')
promised=$(printf '%s\n' "$section" |
  awk '/^```sh$/ {sh = 1; next} sh == 1 && /^```$/ {sh = 2; next} sh == 2 && /^```$/ {if (on) exit; on = 1; next} on')
[ -n "$commands" ] || fail "the section has no sh block"
[ -n "$promised" ] || fail "the section shows no output"
grep -qF '"needDecryptLua": "1"' <<<"$section" || fail "the section does not name the needDecryptLua setting"
grep -qF '"exitGame"' <<<"$section" || fail "the section does not say how the game quits"

# As from the repository root: build/ is there, the game is made beside it.
mkdir -p "$work/root"
ln -s "$build" "$work/root/build"
printf '%s\n' "$commands" >"$work/first_game_commands.sh"
set +e
(cd "$work/root" && XDG_DATA_HOME="$work/xdg" timeout 120 bash -euo pipefail "$work/first_game_commands.sh") \
  >"$work/run.log" 2>&1
status=$?
set -e
fail_log="$work/run.log"
[ $status -ne 124 ] || fail "the first game did not quit by itself"
[ $status -eq 0 ] || fail "the first game's commands ended with status $status"

# The promised lines, in order, at the end of the client's log (the time of day differs).
strip() { sed -E 's/^\[[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}\]/[T]/'; }
want=$(printf '%s\n' "$promised" | strip)
got=$(tail -n "$(printf '%s\n' "$promised" | wc -l)" "$work/run.log" | strip)
[ "$got" = "$want" ] || fail "the run's last lines differ from the README's:
$got"
[ -f "$work/root/mygame/data/res/AssetBundles" ] || fail "no manifest where the section says"
echo "first game: all checks passed"
