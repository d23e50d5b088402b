#!/usr/bin/env bash
# Guards the fight scene's crowd as the packed demo runs it: sixty soldiers from model/soldier.ab
# (their baked animation texture and unit material from the packer's bake step, their clip table
# from "model/anmconfig.ab") play, cross-fade, speed up and freeze clips with events, and pooled
# sparks come from ObjectPoolManager and go back after their alive time. A small screen is enough.
source "$(dirname "$0")/lib.bash"
build=$1
data=$work/data
cp -r "$build/data/demo" "$data"
echo '{"screen": {"width": 320, "height": 240}}' > "$data/settings.json"
log=$work/crowd.log
"$build/bin/vastmoor" --data "$data" --persistent "$work/p" --frames 345 --screenshot "$work/fight.png" \
  --screenshot-frame 335 >"$log" 2>&1 || { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

# Every unit gets the table; half walk and half idle (all loop); every third unit (20) cross-fades
# into the one-shot attack, every sixth from the second (10) plays at speed -1 (twice the pace),
# every tenth from the sixth (6) freezes. By the report every fade is over, the walkers' step
# event at 0.2 s and the attackers' hit at 0.3 s have fired, and sparks have come back to the pool
# and been handed out again.
expect_in_order "$log" \
  "LUA: demo: entered 3001 fight camera on true" \
  "LUA: demo: crowd spawned 60" \
  "LUA: demo: crowd tables delivered 60" \
  "LUA: demo: crowd playing 60" \
  "LUA: demo: crowd cross-fading 20" \
  "LUA: demo: crowd sped up 10" \
  "LUA: demo: crowd frozen 6" \
  "LUA: demo: crowd blends done 60" \
  "LUA: demo: crowd events step 20 hit 20" \
  "LUA: demo: crowd pooled spawned 35 returned"
grep -Eq "LUA: demo: crowd pooled spawned 35 returned [1-9][0-9]* reused [1-9]" "$log" ||
  fail "no sparks went back to the pool and out again"
grep -q "Custom/Unit.*does not build" "$log" && fail "the unit shader does not build"
grep -q "screenshot of frame 335 written" "$log" || fail "no screenshot of the fight"
echo "demo_crowd: ok"
