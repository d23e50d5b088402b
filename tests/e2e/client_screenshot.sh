#!/usr/bin/env bash
# Guards against the demo's frame not being drawn or written: --screenshot at a frame and at
# the last frame, and a machine without any GL device running on with one warning line.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor

"$bin" --persistent "$work/p1" --screenshot "$work/at40.png" --screenshot-frame 40 --frames 45 >"$work/a.log" 2>&1 ||
  fail "--screenshot-frame run exited with $?"
grep -q "screenshot of frame 40 written to $work/at40.png" "$work/a.log" || fail "no line for frame 40"
"$bin" --persistent "$work/p1" --screenshot "$work/last.png" >"$work/b.log" 2>&1 || fail "demo run exited with $?"
grep -q "rendering with " "$work/b.log" || fail "no GL device line"
python3 - "$work/at40.png" "$work/last.png" <<'PY' || fail "the demo's frames are not what its cameras see"
import struct, sys, zlib
def px(x, y):  # unfiltered rows only hold exact values; load decodes the filters
    return rows[y][x * 4:x * 4 + 3]
def load(path):
  global rows, w, h
  data = open(path, "rb").read()
  assert data[:8] == b"\x89PNG\r\n\x1a\n"
  w, h = struct.unpack(">II", data[16:24])
  assert (w, h) == (1920, 1080), (w, h)
  idat, pos = b"", 8
  while pos < len(data):
      n, kind = struct.unpack(">I4s", data[pos:pos + 8])
      if kind == b"IDAT": idat += data[pos + 8:pos + 8 + n]
      pos += 12 + n
  raw = zlib.decompress(idat)
  stride = 1 + w * 4
  rows, prev = [], bytearray(w * 4)
  for y in range(h):
      f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
      for i in range(len(line)):
          a = line[i - 4] if i >= 4 else 0
          b = prev[i]
          c = prev[i - 4] if i >= 4 else 0
          if f == 1: line[i] = (line[i] + a) & 255
          elif f == 2: line[i] = (line[i] + b) & 255
          elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
          elif f == 4:
              p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
              line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
      rows.append(line); prev = line
load(sys.argv[1])  # the first scene: a camera over a ground plane under the sky
sky, ground = px(960, 10), px(960, 900)
assert sky[2] > sky[0] and sky[2] > 150, sky        # blue sky at the top
assert ground[1] > ground[2] and ground[1] > 90, ground  # green ground below
load(sys.argv[2])  # the last scene, the single-battle map from above: ground, the avatar in the middle
ground = px(1900, 1060)
assert ground[1] > ground[2] and ground[1] > 90, ground
avatar = [px(x, y) for x in range(900, 1060, 8) for y in range(460, 620, 8)]
assert any(p[2] > p[0] + 80 and p[2] > p[1] + 40 for p in avatar), "no blue avatar near the centre"
lit, unlit = px(1160, 640), px(1460, 640)  # inside and outside the lamp's spot around the avatar
assert lit[0] > unlit[0] + 10 and lit[1] > unlit[1] + 10, (lit, unlit)
PY

# No GL vendor at all: rendering is off with one warning line and the run goes on.
__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json "$bin" --persistent "$work/p2" --frames 10 >"$work/c.log" 2>&1 ||
  fail "a run without a GL device exited with $?"
[ "$(grep -c "rendering is off" "$work/c.log")" = 1 ] || fail "want one 'rendering is off' line"
echo "client_screenshot: ok"
