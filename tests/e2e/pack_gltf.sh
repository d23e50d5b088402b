#!/usr/bin/env bash
# Guards against glTF models not reaching bundles through the packer as a user runs it: the demo's
# crate in a test scene becomes a mesh with its materials, and a broken model fails with status 1.
source "$(dirname "$0")/lib.bash"
build=$1
src=$2
pack="$build/bin/vastmoor-pack"
[ -x "$pack" ] || fail "no packer at $pack"
command -v unzip >/dev/null || fail "unzip is not installed"

c="$work/content"
mkdir -p "$c/models" "$c/scenes"
python3 "$src/content/demo/assets/models/make_models.py" "$c/models" || fail "the model script failed"
for model in crate soldier figure; do
  cmp -s "$c/models/$model.gltf" "$src/content/demo/assets/models/$model.gltf" ||
    fail "make_models.py no longer writes the checked-in $model.gltf"
done
rm "$c/models/figure.gltf"
m="Assets/Game/models/crate.gltf"
cat > "$c/scenes/3100.scene.json" <<JSON
{"format": 1, "objects": [{"name": "Crate", "components": [
  {"type": "MeshFilter", "fields": {"mesh": {"\$asset": "$m"}}},
  {"type": "MeshRenderer", "fields": {"materials": [{"\$asset": "$m#material0"}, {"\$asset": "$m#material1"}]}}]}]}
JSON
cat > "$c/bundles.json" <<'JSON'
{"format": 1, "bundles": [
  {"name": "model/crate.ab", "assets": ["models/crate.gltf"]},
  {"name": "scenes/3100.ab", "assets": ["scenes/*.json"]}]}
JSON
out="$work/out"
log=$("$pack" bundles "$c" "$out" 2>&1) || fail "bundles step failed: $log"
grep -q "pack: 2 bundles, 5 assets" <<<"$log" || fail "want the mesh, two materials, the template and the scene in: $log"
toc=$(unzip -p "$out/model/crate.ab" bundle.json) || fail "model bundle unreadable by unzip"
for want in "\"$m\",\"type\":\"Mesh\"" "\"$m#material0\",\"type\":\"Material\"" "\"$m#material1\",\"type\":\"Material\""; do
  echo "$toc" | tr -d ' \n' | grep -qF "$want" || fail "no $want in $toc"
done
unzip -p "$out/scenes/3100.ab" bundle.json | tr -d ' \n' | grep -qF '"dependencies":["model/crate.ab"]' ||
  fail "the scene's bundle does not depend on the model's"

# A model cut short stops the packer with the file named.
head -c 300 "$src/content/demo/assets/models/crate.gltf" > "$c/models/crate.gltf"
if log=$("$pack" bundles "$c" "$work/out2" 2>&1); then fail "a broken model was packed"; fi
grep -q "crate.gltf" <<<"$log" || fail "the error does not name the model: $log"
echo "pack_gltf: ok"
