#!/usr/bin/env bash
# Guards against a demo whose sound never reaches the mix: it plays a chime by clip name and a
# voice clip sent round through text, and --audio-out carries both where they play, with silence
# before and between them. Then a voice message from the headless microphone's WAV file through
# text back into the mix, neither headless run loading SDL2, and --window runs with and without a
# sound device.
source "$(dirname "$0")/lib.bash"
build=$1
log=$work/audio.log
fail_log=$log
# 120 frames at 30 per second: four seconds of sound.
# The loader's list of the files it opens (LD_DEBUG_OUTPUT adds the process id).
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld_demo" "$build/bin/vastmoor" --persistent "$work/p" --frames 120 \
  --audio-out "$work/mix.wav" >"$log" 2>&1 || fail "demo exited with $?"
expect_failure "--audio-out: cannot create $work/none/mix.wav" \
  "$build/bin/vastmoor" --persistent "$work/p" --frames 1 --audio-out "$work/none/mix.wav"
# The mixer is the bundle's (audio/mixer.ab: Master and an "Effects" group at -3 dB).
expect_in_order "$log" \
  "LUA: demo: mixer	demo	groups 2" \
  "LUA: demo: sound chime plays	true	0.60 s at -3 dB" \
  "LUA: demo: voice text	1336 chars" \
  "LUA: demo: voice back	8000 samples	1.00 s"
python3 - "$work/mix.wav" <<'PY' || fail "the mix does not carry the demo's sounds"
import struct, sys, wave
w = wave.open(sys.argv[1])
assert (w.getnchannels(), w.getframerate(), w.getsampwidth()) == (2, 48000, 2), w.getparams()
n = w.getnframes()
assert n == 120 * 1600, n
pcm = struct.unpack("<%dh" % (2 * n), w.readframes(n))
def peak(a, b):
    a, b = int(a * 48000), int(b * 48000)
    return max((abs(v) for v in pcm[2 * a:2 * b]), default=0) / 32767
start = next(i for i in range(n) if pcm[2 * i] != 0) / 48000
print("sound starts at %.3f s; chime peak %.3f, gap %.4f, voice peak %.3f" %
      (start, peak(start, start + 0.5), peak(start + 0.7, start + 0.95), peak(start + 1.0, start + 2.2)))
assert 0.9 < start < 1.5, start
assert peak(0, start) == 0
assert peak(start, start + 0.5) > 0.2   # the chime through its group at -3 dB
assert peak(start + 0.7, start + 0.95) < 0.001
assert peak(start + 1.0, start + 2.2) > 0.05  # the voice played back
PY
# A voice message end to end in a small game: the headless microphone records the data settings'
# WAV file (a 300 Hz tone), the recording goes to text and back, and the played-back voice in the
# mix keeps its pitch.
mkdir -p "$work/game/src"
echo '{"needDecryptLua": "1"}' >"$work/game/shell.json"
echo '{"screen": {"width": 320, "height": 240}, "microphone": "voice.wav"}' >"$work/game/settings.json"
python3 - "$work/game/voice.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(16000)
w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 300 * i / 16000))) for i in range(24000)))
PY
cat >"$work/game/src/Main.lua" <<'LUA'
local device = Engine.Microphone.devices[1]
local rec = Engine.Microphone.Start(device, false, 1, 8000)
print_debug("voice: recording from", device, tostring(Engine.Microphone.IsRecording(device)))
UI.Timers.inst:Add(1.2, 1, function()
  print_debug("voice: recorded", tostring(Engine.Microphone.IsRecording(device)), rec.samples)
  local text = FunctionUtil.GetStrFromClip3(rec, 4)
  local heard = FunctionUtil.GetClipFromStr3(text, 8000)
  print_debug("voice: sent", #text, "received", heard.samples)
  local src = Engine.GameObject("player"):AddComponent(Engine.AudioSource)
  src.clip = heard
  src:Play()
end)
LUA
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld_voice" "$build/bin/vastmoor" --data "$work/game" --persistent "$work/pg" \
  --frames 75 --audio-out "$work/voice_mix.wav" >"$work/voice.log" 2>&1 ||
  { cat "$work/voice.log"; fail "the voice game exited with $?"; }
fail_log=$work/voice.log
expect_in_order "$work/voice.log" "LUA: voice: recording from	Headless microphone	true" \
  "LUA: voice: recorded	false	8000" "LUA: voice: sent	1336	received	8000"
python3 - "$work/voice_mix.wav" <<'PY' || fail "the voice message does not come back in the mix"
import struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
pcm = struct.unpack("<%dh" % (2 * n), w.readframes(n))
left = pcm[0::2]
start = next(i for i, v in enumerate(left) if v != 0)
part = left[start + 4800:start + 4800 + 24000]  # 0.1 s in, half a second
crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
hz = crossings / 2 / (len(part) / 48000)
peak = max(abs(v) for v in part) / 32767
print("voice back at %.2f s: %.0f Hz, peak %.2f" % (start / 48000, hz, peak))
assert 1.1 < start / 48000 < 1.5
assert 280 < hz < 320, hz
assert peak > 0.15
PY
fail_log=$log
ls "$work"/ld_demo.* "$work"/ld_voice.* >/dev/null || fail "no loader output"
if grep -l "libSDL2" "$work"/ld_demo.* "$work"/ld_voice.*; then fail "a headless run loaded SDL2"; fi

# --window runs send the mix to the sound device through SDL2: a device that takes it (SDL's
# dummy driver), and none at all (one warning line, the run goes on).
if ! command -v Xvfb >/dev/null; then
  echo "demo audio: the window part skipped: Xvfb is not installed (scripts/deps installs it)"
  exit 0
fi
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$work/display")
for driver in dummy nosuch; do
  SDL_AUDIODRIVER=$driver timeout 60 "$build/bin/vastmoor" --window --persistent "$work/p" --frames 45 \
    >"$work/window_$driver.log" 2>&1 || { cat "$work/window_$driver.log"; fail "window run with $driver exited with $?"; }
  grep -q "LUA: demo: sound chime plays" "$work/window_$driver.log" || { cat "$work/window_$driver.log"; fail "no chime with $driver"; }
  warnings=$(grep -c "audio: no sound device" "$work/window_$driver.log" || true)
  want=$([ $driver = dummy ] && echo 0 || echo 1)
  [ "$warnings" = "$want" ] || { cat "$work/window_$driver.log"; fail "$driver: $warnings warning lines, want $want"; }
done
echo "demo audio: all checks passed"
