#!/usr/bin/env bash
# Guards against the demo's effects not reaching the screen path: on the single-battle map a bundle's shader is
# found by name, the sparks' size curve evaluates its keys with their tangents, a sprite comes out of the atlas
# with its rectangle, and the seeded particle system plays with the same particle count every run.
source "$(dirname "$0")/lib.bash"
build=$1
log=$work/effects.log
# The effects start at the timeline's "single" word (frame 610); their report comes a second later.
"$build/bin/vastmoor" --persistent "$work/p" --frames 660 >"$log" 2>&1 || { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

# Curve keys (0, 0.4, out 4), (0.3, 1, flat), (1, 0, in -1): at 0.15 the Hermite blend with the steep start gives
# 0.4 * 0.5 + 4 * 0.3 * 0.125 + 1 * 0.5 = 0.85; at 0.65, 0.5 + (-1) * 0.7 * (-0.125) = 0.59.
# 25 burst particles plus 40 a second for about a second, those older than 1.2 s gone: 63 with seed 1.
expect_in_order "$log" \
  "LUA: demo: single battle map true" \
  "LUA: demo: effects shader Demo/Sparks queue 3000" \
  "LUA: demo: curve 0.40 0.85 1.00 0.59 0.00" \
  "LUA: demo: atlas 2 sprites, gem(Clone) rect 16.0 0.0 16.0 16.0" \
  "LUA: demo: sparks playing true particles 63"
if grep -q "was not found; drawing with the error shader\|does not build" "$log"; then fail "a shader of the demo is missing or broken"; fi
echo "demo_effects: ok"
