#!/usr/bin/env bash
# Guards --report: the JSON written at exit must list exactly the bundles a run left loaded (with
# their reference lists and pins), the assets it did not release, the Lua leak check's finds and
# the log's errors, with the run's frames and times.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"
[ -d "$build/data/demo/res" ] || fail "no packed demo at $build/data/demo"

# The demo's bundles under a Main of our own: a scene (which pulls in its materials), one asset
# handed out and kept, a pin on a bundle never loaded, one leaked table and one error line.
data=$work/data
mkdir -p "$data/src"
cp -r "$build/data/demo/res" "$data/"
echo '{"needDecryptLua": "1"}' >"$data/shell.json"
echo '{"screen": {"width": 320, "height": 240}}' >"$data/settings.json"
cat >"$data/src/Main.lua" <<'LUA'
LuaInterface.StartMemoryCheck()
ABManager.SetBundleRefCount("prefabs/box.ab", 2)
ABManager.LoadBundle("scenes/1002.ab", function(scene)
  ABManager.LoadSingleObject("text/hello.ab", "Assets/Game/Res/Text/hello.txt", function(text)
    KEPT = {inner = {}, fn = function() end}
    Engine.Debug.LogError("report: the one error")
    Engine.Application.Quit()
  end)
end)
LUA
report=$work/report.json
fail_log=$work/run.log
timeout 120 "$bin" --data "$data" --persistent "$work/p" --report "$report" --frames 200 >"$fail_log" 2>&1 ||
  fail "the run failed"
[ -f "$report" ] || fail "no report written"
python3 - "$report" <<'PY' || fail "report figures wrong: $(cat "$report")"
import json, sys
r = json.load(open(sys.argv[1]))
assert 1 <= r["frames"] < 200, r["frames"]
assert abs(r["gameSeconds"] - r["frames"] / 30) < 1e-3, (r["gameSeconds"], r["frames"])
assert 0 < r["wallSeconds"] < 120 and r["peakResidentKiB"] > 1000
bundles = {b["name"]: b for b in r["bundles"]}
assert sorted(bundles) == ["materials/demo.ab", "scenes/1002.ab", "text/hello.ab"], sorted(bundles)
assert bundles["materials/demo.ab"]["references"] == ["scenes/1002.ab"]
assert bundles["scenes/1002.ab"]["dependencies"] == ["materials/demo.ab"]
assert all(b["pins"] == 0 for b in r["bundles"])
assert r["pins"] == {"prefabs/box.ab": 2}, r["pins"]
assert r["assets"] == [{"bundle": "text/hello.ab", "asset": "Assets/Game/Res/Text/hello.txt", "alive": True}], r["assets"]
leaks = r["luaLeaks"]
assert [l["path"] for l in leaks["leaks"]] == ["_G.KEPT", "_G.KEPT.fn", "_G.KEPT.inner"], leaks
assert leaks["potentialLeakCount"] == 3
assert r["errors"] == 1, r["errors"]
PY

# A run that starts no leak check reports null for it; an unwritable report is an error line.
echo 'Engine.Application.Quit()' >"$data/src/Main.lua"
timeout 120 "$bin" --data "$data" --persistent "$work/p" --report "$report" --frames 20 >"$fail_log" 2>&1 ||
  fail "the quiet run failed"
python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); assert r["luaLeaks"] is None and r["errors"] == 0 and r["bundles"] == [] and r["assets"] == [], r' "$report" ||
  fail "quiet report wrong: $(cat "$report")"
timeout 120 "$bin" --data "$data" --persistent "$work/p" --report "$work/no/such/dir/r.json" --frames 5 >"$fail_log" 2>&1 || true
grep -q -- "--report: cannot write" "$fail_log" || fail "no error for an unwritable report"
echo "run report: ok"
