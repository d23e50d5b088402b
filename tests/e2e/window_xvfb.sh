#!/usr/bin/env bash
# Guards the desktop window: without a display or without a working SDL2 --window fails with one
# line and status 2 (the client loads SDL2 only for the window); under
# Xvfb the window opens titled with its resolution and folder, a mouse drag made by the X server
# reaches the scripts as touch 0, a resize resizes the screen, the stage and the title, the close
# button asks to quit, and the window's frame is the off-screen one.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"

# A game drawing a red quad on blue that prints touch 0 each frame and the window's title.
mkdir -p "$work/game/src"
echo '{"needDecryptLua": "1"}' >"$work/game/shell.json"
echo '{"screen": {"width": 320, "height": 240}}' >"$work/game/settings.json"
cat >"$work/game/src/Main.lua" <<'LUA'
local camGo = Engine.GameObject("cam")
local cam = camGo:AddComponent(Engine.Camera)
cam.transform.position = Engine.Vector3(0, 0, -10)
cam.clearFlags = Engine.CameraClearFlags.SolidColor
cam.backgroundColor = Engine.Color(0, 0, 1, 1)
local quad = Engine.GameObject("quad")
quad.transform.localScale = Engine.Vector3(3, 3, 1)
quad:AddComponent(Engine.MeshFilter).sharedMesh = Engine.Mesh.Builtin("Quad")
-- A global: a material only the renderer refers to is collected with its Lua value.
mat = Engine.Material(Engine.Shader.Find("Unlit/Color"))
mat:SetColor("_Color", Engine.Color(1, 0, 0, 1))
quad:AddComponent(Engine.MeshRenderer).sharedMaterial = mat
camGo:AddComponent(SetWindowText)
local timer = Engine.GameObject("watch"):AddComponent("LuaTimer")
local size = ""
timer:SetTimerCallback(function()
  local now = Engine.Screen.width .. "x" .. Engine.Screen.height .. " stage " .. UI.Stage.inst.width
  if now ~= size then
    size = now
    print_debug("screen", size)
  end
  for i = 0, Engine.Input.touchCount - 1 do
    local t = Engine.Input.GetTouch(i)
    print_debug("touch", t.fingerId, t.phase, math.floor(t.position.x), math.floor(t.position.y))
  end
end)
print_debug("game ready")
LUA

# No display at all: one line and status 2.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$bin" --window --data "$work/game" --persistent "$work/p0" \
  --frames 3 >"$work/nodisplay.log" 2>&1
status=$?
set -e
[ $status -eq 2 ] || { cat "$work/nodisplay.log"; fail "--window without a display gave status $status"; }
[ "$(wc -l <"$work/nodisplay.log")" = 1 ] || { cat "$work/nodisplay.log"; fail "want one line without a display"; }
grep -q -- "--window: no display" "$work/nodisplay.log" || { cat "$work/nodisplay.log"; fail "unclear line"; }
grep -q "game ready" "$work/nodisplay.log" && fail "the game ran without its window"
# A display that no server answers: the same.
set +e
DISPLAY=:987 timeout 60 "$bin" --window --data "$work/game" --persistent "$work/p0" --frames 3 >"$work/nox.log" 2>&1
status=$?
set -e
[ $status -eq 2 ] || { cat "$work/nox.log"; fail "--window on a dead display gave status $status"; }
[ "$(wc -l <"$work/nox.log")" = 1 ] || { cat "$work/nox.log"; fail "want one line for a dead display"; }
grep -q -- "--window: cannot open the display :987" "$work/nox.log" || { cat "$work/nox.log"; fail "unclear line"; }

# SDL2 broken (a file of its name that is no library, found first): the same, with the loader's reason.
mkdir -p "$work/nosdl"
echo "not a library" >"$work/nosdl/libSDL2-2.0.so.0"
set +e
DISPLAY=:987 LD_LIBRARY_PATH="$work/nosdl" timeout 60 "$bin" --window --data "$work/game" --persistent "$work/p0" \
  --frames 3 >"$work/nosdl.log" 2>&1
status=$?
set -e
[ $status -eq 2 ] || { cat "$work/nosdl.log"; fail "--window without SDL2 gave status $status"; }
[ "$(wc -l <"$work/nosdl.log")" = 1 ] || { cat "$work/nosdl.log"; fail "want one line without SDL2"; }
grep -q -- "--window: SDL2 is not available: $work/nosdl/libSDL2-2.0.so.0: " "$work/nosdl.log" ||
  { cat "$work/nosdl.log"; fail "unclear line"; }

for tool in Xvfb xdotool; do
  if ! command -v $tool >/dev/null; then
    echo "window_xvfb: skipped: $tool is not installed (scripts/deps installs it)"
    exit 77
  fi
done

# A private X server; it picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$work/display")

timeout 120 "$bin" --window --data "$work/game" --persistent "$work/p1" --seconds 30 \
  --screenshot "$work/window.png" --screenshot-frame 10 >"$work/window.log" 2>&1 &
client=$!
pids+=($client)
win=""
for _ in $(seq 200); do
  win=$(xdotool search --name "^Vastmoor - 320x240" 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/window.log"; fail "no window titled \"Vastmoor - 320x240 - ...\""; }
xdotool search --name "^Vastmoor - 320x240 - $(pwd)\$" >/dev/null || fail "the title lacks the working folder"
# A drag from (100, 100) to (200, 150) in window points: engine y runs up from the bottom.
xdotool mousemove --window "$win" 100 100 sleep 0.3 mousedown 1 sleep 0.3 mousemove --window "$win" 150 120 sleep 0.3 \
  mousemove --window "$win" 200 150 sleep 0.3 mouseup 1 sleep 0.5
# Resizing the window resizes the screen and the stage, and the title follows.
xdotool windowsize "$win" 400 300
for _ in $(seq 100); do
  xdotool search --name "^Vastmoor - 400x300 - " >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --name "^Vastmoor - 400x300 - " >/dev/null || { cat "$work/window.log"; fail "the title did not follow a resize"; }
# The close button: a quit request that nothing refuses here.
python3 "$(dirname "$0")/x11_close.py" "$win" || fail "cannot press the close button"
set +e
wait $client
status=$?
set -e
[ $status -eq 0 ] || { cat "$work/window.log"; fail "the windowed run ended with status $status"; }
expect_in_order "$work/window.log" "LUA: game ready" "LUA: touch	0	0	100	140" "LUA: touch	0	1" \
  "LUA: touch	0	3	200	90" "LUA: screen	400x300 stage 400"
expect_in_order "$work/window.log" "LUA: screen	320x240 stage 320" "LUA: touch	0	0"

# The same game off-screen, one frame: the window's frame matches it.
timeout 60 "$bin" --data "$work/game" --persistent "$work/p2" --frames 5 --screenshot "$work/offscreen.png" \
  >"$work/offscreen.log" 2>&1 || { cat "$work/offscreen.log"; fail "the off-screen run failed"; }
python3 - "$work/window.png" "$work/offscreen.png" <<'PY' || fail "the window's frame differs from the off-screen one"
import struct, sys, zlib
def load(path):
    data = open(path, "rb").read()
    w, h = struct.unpack(">II", data[16:24])
    idat, pos = b"", 8
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT": idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), 1 + w * 4, [], bytearray(w * 4)
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], (prev[i - 4] if i >= 4 else 0)
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line); prev = line
    return w, h, rows
wa, ha, a = load(sys.argv[1])
wb, hb, b = load(sys.argv[2])
assert (wa, ha) == (wb, hb) == (320, 240), ((wa, ha), (wb, hb))
assert a[120][160 * 4:160 * 4 + 3] == bytearray([255, 0, 0]), a[120][640:643]  # the red quad in the middle
assert a[5][5 * 4 + 2] == 255, a[5][20:23]  # blue around it
worst = max(abs(x - y) for ra, rb in zip(a, b) for x, y in zip(ra, rb))
assert worst <= 2, worst
PY
echo "window_xvfb: ok"
