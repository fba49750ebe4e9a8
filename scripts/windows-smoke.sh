#!/usr/bin/env bash
# Starts tolvanek.exe under Wine on a private Xvfb display in a Wine prefix
# of its own (so a fresh profile and data folder), saves a screenshot of its
# first frame and closes it through the window (WM_CLOSE), as a user would;
# it must then exit with status 0.
#   scripts/windows-smoke.sh PROGRAM.exe OUTPUT-FOLDER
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
  [ -n "${WINEPREFIX:-}" ] && /usr/lib/wine/wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

# The data folder is %APPDATA%\Tolvanek. Wine sets APPDATA from the prefix's
# user profile whatever the environment says, so a fresh data folder takes a
# fresh prefix, made for this run.
export WINEPREFIX="$out/wine"
rm -rf "$WINEPREFIX"
WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init > "$out/wineboot.log" 2>&1
/usr/lib/wine/wineserver -w
appdata=$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
appdata_unix=$("$wine" winepath -u "$appdata" 2>/dev/null | tr -d '\r')
if [ -e "$appdata_unix/Tolvanek" ]; then
  echo "windows-smoke: the new prefix already has a data folder: $appdata_unix/Tolvanek" >&2
  exit 1
fi
TOLVANEK_FRAME_LOG="$out/frames.log" "$wine" "$program" > "$out/program.log" 2>&1 &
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
# Start-up made its data folder in this run's own profile.
[ -d "$appdata_unix/Tolvanek" ] || { echo "windows-smoke: no data folder in $appdata_unix" >&2; exit 1; }
echo "windows-smoke: $frames frames, screenshot in $out/first-frame.png"
