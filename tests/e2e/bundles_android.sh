#!/usr/bin/env bash
# Bundles made by the packer (hashed names, a dependency through an asset reference, Lua
# bundles) load through the client on --platform android, read out of the package's zip
# archive through "jar" paths: the manifest, a bundle with its dependency, and the Lua
# bundles with their map.
source "$(dirname "$0")/lib.bash"
build=$1
pack="$build/bin/vastmoor-pack"
bin="$build/bin/vastmoor"
[ -x "$pack" ] || fail "no packer at $pack"
[ -x "$bin" ] || fail "no client at $bin"
command -v zip >/dev/null || fail "zip is not installed"

c="$work/content"
mkdir -p "$c/mat" "$c/model"
echo '{"shader": "Custom/Unit", "floats": {"_Glossiness": 0.5}}' > "$c/mat/unit.mat.json"
cat > "$c/model/tower.prefab.json" <<'JSON'
{"format": 1, "root": {"name": "Tower",
  "components": [{"type": "LuaTimer", "fields": {"material": {"$asset": "Assets/Game/mat/unit.mat.json"}}}]}}
JSON
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "model/tower.ab", "assets": ["model/*.json"]},
  {"name": "mat/unit.ab", "assets": ["mat/*.json"]}]}
JSON
apk="$work/apk"
mkdir -p "$apk/assets/res" "$work/lua/game" "$work/src"
"$pack" bundles "$c" "$apk/assets/res" --hash >/dev/null || fail "bundles step failed"
tower=$(cd "$apk/assets/res" && ls model/tower_*.ab)
unit=$(cd "$apk/assets/res" && ls mat/unit_*.ab)

for n in city world; do printf "return 'from the %s bundle module'" "$n" > "$work/lua/game/$n.lua"; done
"$pack" luabundles "$work/lua" "$apk/assets/res" --per-bundle 1 >/dev/null || fail "luabundles step failed"

cat > "$work/src/Main.lua" <<LUA
local function quit() SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}') end
ABManager.LoadSingleObject("$tower", "Assets/Game/model/tower.prefab.json", function(p)
  print("e2e: template", p.name, ABManager.GetAssetBundle("$unit") ~= nil)
  local go = p:Instantiate(nil)
  print("e2e: instance", go.name, go:GetComponent("LuaTimer") ~= nil)
  LuaFileManager.LoadLogin(function()
    LuaFileManager.LoadAll(function()
      print("e2e: lua", LuaFileManager.GetFileBytes("game.world"), LuaFileManager.GetFileBytes("game.city"))
      ABManager.LoadBundle("missing/none.ab", function(ab)
        print("e2e: missing", ab == nil)
        quit()
      end)
    end)
  end)
end)
LUA
"$pack" lua "$work/src" "$apk/assets/src" >/dev/null || fail "lua step failed"
(cd "$apk" && zip -qr "$work/game.apk" assets) || fail "cannot zip the package"
cat > "$work/shell.json" <<JSON
{"getGameInfo": {"installVersion": 0, "abOffset": 0}, "needDecryptLua": "0",
 "exitGame": "quit", "package": "$work/game.apk"}
JSON
mkdir -p "$work/data"
fail_log="$work/run.log"
"$bin" --data "$work/data" --platform android --shell "$work/shell.json" --persistent "$work/p" --frames 900 \
  >"$work/run.log" 2>&1 || fail "client exited with $?"
expect_in_order "$work/run.log" "jar:file://$work/game.apk!/assets/res/" "manifest load complete" \
  "e2e: template	Assets/Game/model/tower.prefab.json	true" "e2e: instance	Tower(Clone)	true" \
  "e2e: lua	return 'from the world bundle module'	return 'from the city bundle module'" \
  "file not exist, resName=missing/none.ab" "e2e: missing	true"
grep -q "cannot read the file" "$work/run.log" && fail "a package read failed"
grep -q "Success!abName=$unit" "$work/run.log" || fail "the dependency $unit was not loaded"
echo "bundles_android: ok"
