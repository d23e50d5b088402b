#!/usr/bin/env bash
# The packer as a script calls it: bad usage exits 2 like the client (not CLI11's 105, 106,
# 109), --help exits 0, a failed pack exits 1, and a scene or template naming a component
# type the client lacks is refused with the file and the type named, while the client's own
# framework types (LuaTimer) pack.
source "$(dirname "$0")/lib.bash"
build=$1
pack="$build/bin/vastmoor-pack"
[ -x "$pack" ] || fail "no packer at $pack"

mkdir -p "$work/lua"
echo "return 1" > "$work/lua/Main.lua"

# status WANT PATTERN ARGS...: the packer exits WANT and prints PATTERN.
status() {
  local want=$1 pattern=$2 out code=0
  shift 2
  out=$("$pack" "$@" 2>&1) || code=$?
  [ "$code" = "$want" ] || fail "exit $code (want $want) for: pack $* -> $out"
  grep -q -- "$pattern" <<<"$out" || fail "no \"$pattern\" for: pack $* -> $out"
}
status 2 "A subcommand is required"
status 2 "A subcommand is required"         bogus
status 2 "LUA_DIR is required"                  luabundles
status 2 "OUT_DIR is required"                  bundles "$work"
status 2 "argument was not expected: extra"      lua "$work/lua" "$work/o1" extra
status 2 "--nope"                               lua --nope "$work/lua" "$work/o2"
status 2 "per-bundle"                           luabundles "$work/lua" "$work/o3" --per-bundle many
status 2 "--mode"                               lua "$work/lua" "$work/o4" --mode zipped
status 2 "apply to --mode signed only"          lua "$work/lua" "$work/o5" --key k
status 0 "Usage"                                --help
status 0 "Usage"                                bundles --help
status 1 "nowhere"                              bundles "$work/nowhere" "$work/o6"

# Component types: the client's registry, framework types included.
c="$work/content"
mkdir -p "$c/scenes" "$c/model"
echo '{"format": 1, "objects": [{"name": "Ground", "components": [{"type": "LuaTimer"}]}]}' > "$c/scenes/3001.scene.json"
echo '{"format": 1, "root": {"name": "Tower", "components": [{"type": "LuaTimer"}]}}' > "$c/model/tower.prefab.json"
echo '{"format": 1, "bundles": [{"name": "scenes/3001.ab", "assets": ["scenes/*"]}, {"name": "model/tower.ab", "assets": ["model/*"]}]}' > "$c/bundles.json"
status 0 "pack: 2 bundles, 2 assets"            bundles "$c" "$work/good"

echo '{"format": 1, "objects": [{"name": "Ground", "children": [{"name": "Well", "components": [{"type": "Wishing"}]}]}]}' > "$c/scenes/3001.scene.json"
status 1 "3001.scene.json\": unknown component type \"Wishing\" on \"Well\" (the client knows: .*LuaTimer" \
  bundles "$c" "$work/bad1"
[ ! -e "$work/bad1/scenes/3001.ab" ] || fail "a refused scene was written"

echo '{"format": 1, "objects": [{"name": "Ground"}]}' > "$c/scenes/3001.scene.json"
echo '{"format": 1, "root": {"name": "Tower", "components": [{"type": "luatimer"}]}}' > "$c/model/tower.prefab.json"
status 1 "tower.prefab.json\": unknown component type \"luatimer\" on \"Tower\"" bundles "$c" "$work/bad2"
echo "pack_usage: ok"
