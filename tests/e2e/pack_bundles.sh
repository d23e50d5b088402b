#!/usr/bin/env bash
# The packer's bundle steps as a user runs them: hashed bundle names that match their
# MD5, a manifest bundle readable by an independent zip reader, the summary line, Lua
# bundles with their map, and clear failures with status 1.
source "$(dirname "$0")/lib.bash"
build=$1
pack="$build/bin/vastmoor-pack"
[ -x "$pack" ] || fail "no packer at $pack"
command -v unzip >/dev/null || fail "unzip is not installed"

c="$work/content"
mkdir -p "$c/data" "$c/model" "$c/scenes"
echo "hello" > "$c/data/a.txt"
echo '{"format": 1, "root": {"name": "Tower", "components": [{"type": "LuaTimer", "fields": {"t": {"$asset": "Assets/Game/data/a.txt"}}}]}}' > "$c/model/tower.prefab.json"
echo '{"format": 1, "objects": [{"name": "Ground"}]}' > "$c/scenes/2001.scene.json"
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "model/tower.ab", "assets": ["model/*.json"]},
  {"name": "data/text.ab", "assets": ["data/**"]},
  {"name": "scenes/2001.ab", "assets": ["scenes/2001.scene.json"]}]}
JSON

out="$work/out"
log=$("$pack" bundles "$c" "$out" --hash) || fail "bundles step failed"
grep -q "pack: 3 bundles, 3 assets, [0-9]* bytes, hashed names" <<<"$log" || fail "no summary in: $log"
for f in "$out"/model/tower_*.ab "$out"/data/text_*.ab "$out"/scenes/2001_*.ab; do
  [ -f "$f" ] || fail "missing bundle $f"
  base=$(basename "$f" .ab)
  hash=${base##*_}
  [[ "$hash" =~ ^[0-9a-f]{32}$ ]] || fail "bad hashed name $f"
  [ "$(md5sum "$f" | cut -d' ' -f1)" = "$hash" ] || fail "hash of $f is not its MD5"
done
manifest=$(unzip -p "$out/AssetBundles" manifest.json) || fail "AssetBundles is not a zip with manifest.json"
tower=$(basename "$out"/model/tower_*.ab)
text=$(basename "$out"/data/text_*.ab)
grep -q "\"model/$tower\"" <<<"$manifest" || fail "manifest lacks model/$tower"
python3 - "$manifest" "model/$tower" "data/$text" <<'PY' || fail "manifest order or dependencies wrong"
import json, sys
m = json.loads(sys.argv[1])["bundles"]
names = [b["name"] for b in m]
deps = {b["name"]: b["dependencies"] for b in m}
assert deps[sys.argv[2]] == [sys.argv[3]], deps
assert names.index(sys.argv[3]) < names.index(sys.argv[2]), names
PY

# Lua bundles: two per bundle, the map in lua/all.ab.
l="$work/lua"
mkdir -p "$l/game"
for n in Main game/city game/world; do echo "return '$n'" > "$l/$n.lua"; done
"$pack" luabundles "$l" "$work/luaout" --per-bundle 2 >/dev/null || fail "luabundles step failed"
map=$(unzip -p "$work/luaout/lua/all.ab" map/LuaFileMap.txt) || fail "no map in lua/all.ab"
grep -q '"TotalABNum": "2"' <<<"$map" || fail "bad map: $map"
unzip -p "$work/luaout/lua/lua_2.ab" lua/game/world.lua.txt | grep -q "return 'game/world'" || fail "world.lua not in lua_2.ab"

# Failures: status 1 and a message naming the file.
echo '{"format": 1, "bundles": [{"name": "x.ab", "assets": ["none/*"]}]}' > "$c/bundles.json"
expect_failure "bundles.json" "$pack" bundles "$c" "$work/bad"
expect_failure "nowhere" "$pack" bundles "$work/nowhere" "$work/bad"
echo "pack_bundles: ok"
