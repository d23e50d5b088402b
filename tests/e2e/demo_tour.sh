#!/usr/bin/env bash
# The demo's tour after the city end to end: a world map, a fight and a battle entered by id
# from their bundles on the timeline's host events, each with its own camera switched on before
# the entry calls back, and the values the cameras hand the scripts from the timeline's touches.
source "$(dirname "$0")/lib.bash"
build=$1
log=$work/tour.log
"$build/bin/vastmoor" --persistent "$work/p" >"$log" 2>&1 || { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

# World: the hero (a model from model/hero.ab) walks to (79, 80.5) with its label; a tap on the
# castle is a touch on the map; the pinch apart from 2.4 at scale 1.1 gives clamp(1.9, 2, 2.8) = 2.
# Fight: straight down from 100 at field of view 7 the view is 2 x 10.87 wide, so the long drag
# stops the camera at the area's edge, 13 - 10.87 = 2.13.
# Battle: a tap on the crate picks it by its collider; a 140-pixel drag is a drag end.
# Single-battle map: each tap walks the avatar along the navigation mesh built from the scene's
# marked ground, with path markers; the walk to the chest passes through its trigger (enter,
# stay), the next one leaves it (exit); every arrival is reported once.
expect_in_order "$log" \
  "LUA: demo: city camera at end" \
  "LUA: demo: entered 2001 world camera on true" \
  "LUA: demo: hero ready Hero(Clone)" \
  "LUA: demo: hero arrived 79.00 80.50 label" \
  "LUA: demo: world touch begin on the map" \
  "LUA: demo: world zoom 2.00" \
  "LUA: demo: entered 3001 fight camera on true" \
  "LUA: demo: fight camera at 2.13 0.00 fov 7.00" \
  "LUA: demo: entered 4001 battle camera on true" \
  "LUA: demo: battle picked Crate" \
  "LUA: demo: battle point 1.11 1.00 0.00" \
  "LUA: demo: battle drag end" \
  "LUA: demo: entered 5001 rig" \
  "LUA: demo: rig camera 0.00 21.21 -21.21" \
  "LUA: demo: rig camera 0.00 21.21 -27.3" \
  "LUA: demo: single battle map true" \
  "LUA: demo: path markers" \
  "到达终点位置(4.00, 0.00, -2.00)" \
  "LUA: demo: avatar arrived 4.00 0.00 -2.00" \
  "LUA: demo: chest enter Avatar 7 30" \
  "LUA: demo: chest stay Avatar 7 30" \
  "LUA: demo: avatar arrived 8.00 0.00 0.00" \
  "LUA: demo: chest exit Avatar 7 30" \
  "LUA: demo: avatar arrived 14.00 0.00 3.00" \
  "LUA: demo: timeline done, quitting"
# The label follows the hero: centred on the screen point above it, top edge on that point.
python3 - "$log" <<'PY' || fail "the hero's label is not where the hero is"
import re, sys
ready = arrived = None
for line in open(sys.argv[1]):
    if "demo: hero ready" in line: ready = [float(v) for v in line.split()[-2:]]
    m = re.search(r"hero arrived \S+ \S+ label (\S+) (\S+)", line)
    if m: arrived = [float(m.group(1)), float(m.group(2))]
assert ready and arrived, (ready, arrived)
assert ready != arrived, "the label did not move with the hero"
assert all(0 <= v <= 1920 for v in ready + arrived), (ready, arrived)
PY
# The canvas scene's rig: the one-finger drag on the panel pulls the camera back along z, a drag
# that starts on the button leaves it (but for the end of the first drag's easing), the pinch
# dollies it forward and it springs back 5 units short of where it was; the turret follows.
python3 - "$log" <<'PY' || fail "the canvas scene's camera rig"
import sys
rig = [line.split("rig camera ")[1].split() for line in open(sys.argv[1]) if "demo: rig camera" in line]
assert len(rig) == 5, rig
z = [float(r[2]) for r in rig]
y = [float(r[1]) for r in rig]
assert z[1] < z[0] - 5, z                      # dragged back
assert abs(z[2] - z[1]) < 0.1, z               # the button held the camera
assert y[3] < y[2] - 1, y                      # pinched in
back = ((y[2] - y[4]) ** 2 + (z[2] - z[4]) ** 2) ** 0.5
assert abs(back - 5) < 0.1, back               # springs back into range: 5 along the view
assert all(r[-1] == "true" for r in rig[1:]), rig
PY
echo "demo_tour: ok"
