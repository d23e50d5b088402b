#!/usr/bin/env bash
# The packer's Lua step as a build runs it: paths kept, the three forms readable by
# an independent reader (xxtea-node for signed files), progress and summary lines,
# environment overrides, clear failures, and no key in the output.
source "$(dirname "$0")/lib.bash"
build=$1
source=$2
pack="$build/bin/vastmoor-pack"
peer="$source/tests/peers/xxtea_peer.js"
[ -x "$pack" ] || fail "no packer at $pack"
command -v node >/dev/null || fail "node is not installed"
[ -f "$source/tests/peers/node_modules/xxtea-node/package.json" ] || fail "xxtea-node missing: cd tests/peers && npm ci"

# 450 sources in nested folders, lengths 0 to 59, plus files that are not Lua.
src="$work/src"
for i in $(seq 0 449); do
  d="$src/m$((i % 7))/n$((i % 3))"
  mkdir -p "$d"
  head -c $((i % 60)) /dev/zero | tr '\0' 'a' | sed "s/^/-- $i /" > "$d/f$i.lua"
done
echo "not lua" > "$src/m0/readme.txt"
echo "not lua" > "$src/m1/f1.luac"
total=0
for f in $(find "$src" -name '*.lua'); do total=$((total + $(stat -c %s "$f"))); done

out=$("$pack" lua "$src" "$work/scr")
echo "$out" | grep -Eq '^pack: [0-9]+/450 lua files$' || fail "no progress line: $out"
echo "$out" | tail -n 1 | grep -qx "pack: 450 lua files, $total bytes, scrambled" || fail "summary: $out"
[ "$(find "$work/scr" -type f | wc -l)" = 450 ] || fail "not exactly the 450 Lua files were written"
[ -f "$work/scr/m3/n1/f10.lua" ] || fail "relative path not kept"

# Unscramble with the default key, in node, and compare every file.
node -e '
  const fs = require("fs"), path = require("path");
  const [src, dst, key] = process.argv.slice(1);
  const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(d, e.name)) : [path.join(d, e.name)]);
  for (const f of walk(dst)) {
    const b = fs.readFileSync(f);
    for (let i = 0; i < Math.min(b.length, 20); i++) b[i] ^= key.charCodeAt(i % key.length);
    if (!b.equals(fs.readFileSync(path.join(src, path.relative(dst, f))))) { console.error("differs: " + f); process.exit(1); }
  }' "$src" "$work/scr" 'Vm7!qR2#tK9pX' || fail "scrambled files do not unscramble with the default key"

hex() { if [ -s "$1" ]; then xxd -p "$1" | tr -d '\n'; else printf -- '-'; fi; }
check_signed() { # DIR SIGN KEY
  local dir=$1 signhex keyhex requests="" expected=""
  signhex=$(printf '%s' "$2" | xxd -p | tr -d '\n')
  keyhex=$(printf '%s' "$3" | xxd -p | tr -d '\n')
  for f in m0/n0/f0.lua m1/n1/f1.lua m4/n2/f179.lua m5/n1/f103.lua; do
    requests+="dec $keyhex $signhex $dir/$f"$'\n'
    expected+="$(hex "$src/$f")"$'\n'
  done
  [ "$(printf '%s' "$requests" | node "$peer")"$'\n' = "$expected" ] || fail "signed files in $dir do not decipher with the peer"
}

out=$("$pack" lua "$src" "$work/sig" --mode signed)
echo "$out" | tail -n 1 | grep -Eq '^pack: 450 lua files, [0-9]+ bytes, signed$' || fail "signed summary: $out"
check_signed "$work/sig" quorin 517_tolmar-846

VASTMOOR_XXTEA_SIGN=zz VASTMOOR_XXTEA_KEY=other "$pack" lua "$src" "$work/env" --mode signed >/dev/null
check_signed "$work/env" zz other
out=$("$pack" lua "$src" "$work/flags" --mode signed --sign SIG1 --key 'flag key')
check_signed "$work/flags" SIG1 'flag key'
if echo "$out" | grep -q -e 'flag key' -e 517_tolmar -e 'Vm7!'; then fail "a key was printed"; fi

"$pack" lua "$src" "$work/plain" --mode plain >/dev/null
diff -r "$src" "$work/plain" | grep -v '^Only in' | grep -q . && fail "plain copies differ"

# Failures: a clear line and a non-zero status.
expect_failure "source folder not found" "$pack" lua "$work/missing" "$work/x"
touch "$work/afile"
expect_failure "cannot create output folder" "$pack" lua "$src" "$work/afile/x"
expect_failure "cannot create output folder" "$pack" lua "$src" "$work/afile"
expect_failure "inside the source folder" "$pack" lua "$src" "$src/out"
expect_failure "apply to --mode signed only" "$pack" lua "$src" "$work/x" --key k
expect_failure "not in" "$pack" lua "$src" "$work/x" --mode zipped
"$pack" --help | grep -q '^  lua ' || fail "--help does not list the lua step"
echo "pack_lua: ok"
