#!/usr/bin/env bash
# The demo's background film end to end: the clip ffmpeg made when the demo was packed is found
# through the search paths, prepared, shown on the backdrop only after its warm-up, loops with the
# loop callback each time, and the last frame's screenshot shows film pixels in the corner loader.
source "$(dirname "$0")/lib.bash"
build=$1
log=$work/video.log
[ -f "$build/data/demo/res/video/demo.mp4" ] || fail "the packed demo has no video/demo.mp4"
# A small screen keeps the run cheap; the film does not depend on the timeline's tap positions.
cp -r "$build/data/demo" "$work/data"
echo '{"screen": {"width": 640, "height": 360}}' >"$work/data/settings.json"
"$build/bin/vastmoor" --data "$work/data" --persistent "$work/p" --screenshot "$work/shot.png" >"$log" 2>&1 ||
  { cat "$log"; fail "demo exited with $?"; }
fail_log=$log

expect_in_order "$log" \
  "LUA: demo: single battle map" \
  "LUA: demo: video prepared 30 frames 10.0 fps 160x90" \
  "LUA: demo: video film shown after the warm-up 160x90" \
  "LUA: demo: video loops 1 at frame 29" \
  "LUA: demo: video loops 2 at frame 29" \
  "LUA: demo: timeline done, quitting"
[ "$(grep -c -F "demo: video film shown" "$log")" -eq 1 ] || fail "the film was swapped in more than once"
grep -q "Play Movie Error" "$log" && fail "the film reported an error"
grep -q "LUA: demo: error reached the scripts" "$log" && fail "an error reached the scripts"

# The corner loader (320 x 180, 352 and 212 from the right and bottom edges) shows the test
# pattern's bars, not the backdrop's flat picture.
python3 - "$work/shot.png" <<'PY' || fail "the corner does not show the film"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, w, h, ctype = 8, b"", 0, 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
bpp = 4 if ctype == 6 else 3
raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
colours = set()
for y in range(h - 202, h - 40, 8):
    for x in range(w - 342, w - 40, 8):
        px = rows[y][x * bpp:x * bpp + 3]
        colours.add(tuple(v // 64 for v in px))
print("coarse colours in the corner:", len(colours))
sys.exit(0 if len(colours) >= 6 else 1)
PY

"$build/bin/vastmoor" --dump-api "$work/api" >/dev/null || fail "--dump-api"
for cls in Engine.VideoPlayer Engine.VideoRenderMode Engine.WebViewObject PlayBGVideo GameLoader GLuaComponent UiLuaUtil \
  WriteForestCfgLua; do
  grep -q -- "$cls" "$work/api/api.md" || fail "api.md lacks $cls"
done
grep -q "No drawing on this platform" "$work/api/api.md" || fail "api.md does not say the web view draws nothing"
echo "demo video: all checks passed"
