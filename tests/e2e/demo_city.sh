#!/usr/bin/env bash
# The demo's city end to end: the input timeline's taps, drags, flick and pinch travel through
# the stage, the recognizers and TouchManager into the city camera, and the ground points and
# camera positions the scripts log are the ones the map and the camera's numbers give.
source "$(dirname "$0")/lib.bash"
build=$1
log=$work/city.log
"$build/bin/vastmoor" --persistent "$work/p" >"$log" 2>&1 || { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

# Camera over the map's centre looking down, size 900 on a 16:9 screen: a pixel is 1600/960
# world units across and 900/540 up; a drag step of 40 UI units moves 40 * 0.003 * 900 = 108.
expect_in_order "$log" \
  "LUA: demo: city ready	true	2638.00	1956.50	900.00" \
  "LUA: demo: city tap	2638.00	0.00	1956.50	camera	2638.00	1956.50	900.00" \
  "LUA: demo: city click	building" \
  "LUA: demo: city tap	1799.67	0.00	1599.83" \
  "LUA: demo: city click	ui" \
  "LUA: demo: city tap	1704.67	0.00	1556.50" \
  "LUA: demo: city click	other" \
  "LUA: demo: city tap	2638.00	0.00	2223.17" \
  "LUA: demo: city drag	2530.00	1956.50" \
  "LUA: demo: city drag	2422.00	1956.50" \
  "LUA: demo: city drag	2314.00	1956.50" \
  "LUA: demo: city glide end" \
  "CityCamera----->set orthographicSize800" \
  "LUA: demo: city camera at end" \
  "LUA: demo: timeline done, quitting"

# The flick: the glide ends where its target (the last DragEvent) lies, to the right of where
# the flick began and inside the map's clamp range for x, [1600, 3676].
awk -F'\t' '
  /demo: city drag/ { last = $2 }
  /demo: city glide end/ { n++; if (n == 2) { end = $2; target = last } }
  END {
    if (n < 2) { print "no glide after the flick"; exit 1 }
    if (end != target) { print "glide ended at " end ", target " target; exit 1 }
    if (end + 0 <= 2314 || end + 0 > 3676) { print "glide end " end " out of range"; exit 1 }
  }' "$log" || fail "flick"
# The pinch zoomed the camera in to 800 where the glide left it; the second finger made no tap.
end_line=$(grep -F "demo: city camera at end" "$log")
[[ "$end_line" == *"	800.00" ]] || fail "size at the end: $end_line"
taps=$(grep -c -F "demo: city tap" "$log")
clicks=$(grep -c -F "demo: city click" "$log")
[ $((clicks - taps)) -eq 1 ] || fail "$taps taps for $clicks clicks: the pinch's second finger should only be classified"
grep -q "LUA: demo: error reached the scripts" "$log" && fail "an error reached the scripts"

# Every class of the cameras and tweens is in the API dump.
"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in CameraManager SceneType CityCamera CitySceneClickType WorldCamera FightCamera BattleCamera TouchBox Engine.Camera Engine.LayerMask \
  Engine.CameraClearFlags Engine.Tween Engine.Ease Engine.LoopType; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
echo "demo city: all checks passed"
