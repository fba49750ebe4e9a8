#!/usr/bin/env bash
# Starts tolvanek.exe under Wine on a private Xvfb display with a data folder
# of its own, saves a screenshot of its first frame and closes it through
# the window (WM_CLOSE), as a user would; it must then exit with status 0.
#   scripts/windows-smoke.sh PROGRAM.exe OUTPUT-FOLDER
# Expects WINEPREFIX to name a prepared prefix.
set -euo pipefail
program=$1
out=$2
wine=/usr/lib/wine/wine64
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/first-frame.png" "$out/frames.log"
export WINEDEBUG=${WINEDEBUG:--all}

display=""
for n in $(seq 140 180); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
done
[ -n "$display" ] || { echo "windows-smoke: no free display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1600x1300x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

# The data folder is %APPDATA%\Tolvanek; a fresh one per run.
appdata="$out/appdata"
rm -rf "$appdata"; mkdir -p "$appdata"
APPDATA="$($wine winepath -w "$appdata" 2>/dev/null | tr -d '\r')" TOLVANEK_FRAME_LOG="$out/frames.log" \
  "$wine" "$program" > "$out/program.log" 2>&1 &
app=$!

# Wait for two frames (the program draws a second after any change, then
# idles), then the shot.
frames=0
for _ in $(seq 600); do
  frames=$({ wc -l < "$out/frames.log"; } 2>/dev/null || echo 0)
  [ "$frames" -ge 2 ] && break
  kill -0 "$app" 2>/dev/null || { echo "windows-smoke: the program ended early" >&2; cat "$out/program.log" >&2; exit 1; }
  sleep 0.1
done
[ "$frames" -ge 2 ] || { echo "windows-smoke: no frames after 60 s" >&2; exit 1; }
sleep 1  # the second frame is logged before it is shown
ffmpeg -v error -y -f x11grab -video_size 1600x1300 -i ":$display" -frames:v 1 "$out/first-frame.png"

# Closing the window ends the program with status 0.
"$wine" taskkill /im tolvanek.exe > /dev/null 2>&1 || true
status=0
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "windows-smoke: the program did not close within 30 s" >&2
  exit 1
fi
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || { echo "windows-smoke: the program exited with $status" >&2; exit 1; }
echo "windows-smoke: $frames frames, screenshot in $out/first-frame.png"
