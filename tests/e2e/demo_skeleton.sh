#!/usr/bin/env bash
# Guards against the demo's skinned figure not playing through the skeletal-animation component: on the world map
# the figure's template from model/figure.ab plays "walk" on its three bones, hears the clip's Step events and its
# completion, cross-fades to "wave" (its Wave event) and back, on a timer, and the screenshot of it is taken.
source "$(dirname "$0")/lib.bash"
build=$1
# The packed demo at a small screen, up to just after the world map.
cp -r "$build/data/demo" "$work/data"
echo '{"screen": {"width": 320, "height": 240}}' >"$work/data/settings.json"
log=$work/skeleton.log
"$build/bin/vastmoor" --data "$work/data" --persistent "$work/p" --frames 312 \
  --screenshot "$work/world.png" --screenshot-frame 286 >"$log" 2>&1 || { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

expect_in_order "$log" \
  "LUA: demo: entered 2001 world" \
  "LUA: demo: skeleton playing walk bones 3" \
  "LUA: demo: skeleton event Step 1 left in walk" \
  "LUA: demo: skeleton event Step 2 right in walk" \
  "LUA: demo: skeleton complete walk" \
  "LUA: demo: skeleton cross-fade to wave over 0.4 events 2 completes 1" \
  "LUA: demo: skeleton event Wave 0 hello in wave" \
  "LUA: demo: skeleton cross-fade to walk over 0.3 events 3 completes 1"
grep -q "SkeletonAnimation\|SkinnedMeshRenderer" "$log" && fail "the component logged an error"
grep -q "LUA: demo: error reached the scripts" "$log" && fail "an error reached the scripts"
[ -s "$work/world.png" ] || fail "no screenshot of the world map"
"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in Engine.SkeletonAnimation Engine.SkeletonAnimationState Engine.TrackEntry Engine.SkeletonEvent \
  Engine.SkinnedMeshRenderer; do
  grep -q -- "## $cls\$" "$work/api/api.md" || fail "api.md lacks $cls"
done
echo "demo skeleton: all checks passed"
