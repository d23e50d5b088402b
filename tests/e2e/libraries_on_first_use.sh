#!/usr/bin/env bash
# Guards the start of the client against loading what it does not use: the client links none of
# FFmpeg, SDL2 and libcurl, and a headless run of the packed demo's first frames (no film, no
# window, no sound device, no web request) opens none of them. Films opening FFmpeg when they
# play: demo_video.sh; web requests opening libcurl: local_web_requests.sh.
source "$(dirname "$0")/lib.bash"
build=$1
bin=$build/bin/vastmoor
[ -x "$bin" ] || fail "no client at $bin"
ldd "$bin" >"$work/ldd.txt"
fail_log=$work/ldd.txt
! grep -qE 'libav(format|codec|util)|libswscale|libSDL2|libcurl' "$work/ldd.txt" || fail "the client links a library it opens on first use"

LD_DEBUG=files "$bin" --persistent "$work/p" --frames 3 >"$work/boot.log" 2>&1 || true
fail_log=$work/boot.log
grep -q 'LUA: demo: Main' "$work/boot.log" || fail "the demo did not start"
! grep -qE 'file=[^ ]*(libavformat|libSDL2|libcurl)' "$work/boot.log" || fail "a run without films, windows or web requests opened FFmpeg, SDL2 or libcurl"
echo "libraries on first use: none of FFmpeg, SDL2 or libcurl at the start"
