#!/usr/bin/env bash
# The Windows build, run for real: cross-builds base, platform, engine, their
# test programs and tolvanek.exe with mingw-w64 (posix threads), runs the test
# programs under Wine in a private prefix with a Windows ffmpeg of its own
# (scripts/windows-ffmpeg.sh), and starts tolvanek.exe once under Xvfb for a
# screenshot of its first frame.
#   scripts/windows-tests.sh
# SDL2, FreeType and Dear ImGui come from their Debian source packages
# (scripts/fetch-source.sh, cached outside the build folder), GoogleTest from
# /usr/src/googletest; all are built once into build-windows-tests/deps.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for p in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake python3-fonttools \
  nlohmann-json3-dev libfmt-dev libstb-dev googletest wine64 xvfb xauth xdotool ffmpeg nasm pkg-config \
  fonts-open-sans fonts-dejavu-core fonts-symbola fonts-droid-fallback; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
jobs=${TOLVANEK_JOBS:-$(nproc)}
build=$root/build-windows-tests
deps=$build/deps
prefix=$deps/prefix
toolchain=$root/scripts/mingw-w64.cmake
wine=/usr/lib/wine/wine64
mkdir -p "$build" "$deps"

imgui_source=$(scripts/fetch-imgui.sh)
sdl_source=$(scripts/fetch-source.sh libsdl2 2.26.5 include/SDL.h)
freetype_source=$(scripts/fetch-source.sh freetype 2.12.1 include/ft2build.h)

# One library built and installed into the prefix, once.
build_dependency() {
  local name=$1 source=$2; shift 2
  [ -f "$deps/$name.done" ] && return 0
  cmake -S "$source" -B "$deps/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$deps/$name.log"
  cmake --build "$deps/$name" -j "$jobs" >> "$deps/$name.log" 2>&1
  cmake --install "$deps/$name" >> "$deps/$name.log"
  touch "$deps/$name.done"
}
build_dependency freetype "$freetype_source" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build_dependency sdl2 "$sdl_source" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build_dependency googletest /usr/src/googletest -DBUILD_GMOCK=ON

# A private Wine prefix, made once; no Wine debug chatter in the test output.
export WINEPREFIX=$build/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init > /dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi

cmake -S . -B "$build/tolvanek" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DIMGUI_SOURCE_DIR="$imgui_source" -DTOLVANEK_BENCH=OFF > /dev/null
built=$(date +%s)
cmake --build "$build/tolvanek" -j "$jobs"
echo "windows-tests: build $(( $(date +%s) - built )) s"

# A Windows ffmpeg.exe and ffprobe.exe, cross-built once into the cache
# (scripts/windows-ffmpeg.sh; .ci/run starts it early, and this waits for
# that run, so the build above goes on meanwhile). They go on Wine's PATH, as
# Linux's are on PATH, so the tests find them the same way and a test that
# sets PATH still decides.
waited=$(date +%s)
ffmpeg_bin=$("$root/scripts/windows-ffmpeg.sh")
# Wine sees the machine's root as drive Z:.
export WINEPATH="Z:${ffmpeg_bin//\//\\}"
echo "windows-tests: Windows ffmpeg from $ffmpeg_bin (waited $(( $(date +%s) - waited )) s)"

# Tests that assert POSIX behaviour or need the real ffmpeg: one regular
# expression a line in tests/windows-exclusions.txt, the reason beside it.
# (Lines "group:NAME" leave whole programs out of the build instead.)
exclusions=$(sed -e '/^group:/d' -e 's/[[:space:]]*#.*$//' -e '/^[[:space:]]*$/d' tests/windows-exclusions.txt | paste -sd '|')

# Under Wine on a loaded machine a child now and then takes seconds to
# start or to be reaped, so a test with a limit of a second or a few may miss
# it: the programs listed here (they run children, most of them ffmpeg) get
# more runs of just their failed tests. Every other failure stands.
retry_programs=(test_platform test_platform_windows test_media test_runner test_clipboard
  test_audio test_ffmpeg test_command test_framing test_overlay test_preview test_player test_preflight
  test_app_state test_app_outputs test_app_audio)

# Every process Wine starts keeps the Unix standard error of the one that
# started it, and so do the prefix's server and services, which live as long
# as any program of the prefix runs. Started by the first test program, they
# would hold its output pipe to CTest until the end of the run, and CTest
# would wait out that test's whole limit (the next run starts the failed test
# first, so it fails again). Started here for the whole run, they hold nothing
# of CTest's.
# (One the build's test listing started is waited out first.)
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p < /dev/null > /dev/null 2>&1
"$wine" wineboot < /dev/null > /dev/null 2>&1
trap '/usr/lib/wine/wineserver -k 2> /dev/null || true' EXIT

cd "$build/tolvanek"
tested=$(date +%s)
status=0
set +e
ctest -j "$jobs" --timeout 300 --output-on-failure -E "$exclusions" 2>&1 | tee "$build/first-run.log"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
  cp Testing/Temporary/LastTestsFailed.log "$build/first-failures.log"
  failed=$(cut -d: -f1 "$build/first-failures.log" | sort -u)
  # Now and then a test program that printed its result does not end under
  # Wine (seen once in a full run, never when run alone): a test that ran
  # into the time limit is run again, up to three times (a real hang hangs
  # every time).
  retry=$( (grep -F '***Timeout' "$build/first-run.log" || true) | sed -n 's/.*Test *#\([0-9]*\):.*/\1/p')
  for program in "${retry_programs[@]}"; do
    retry+=" $(ctest -N -E "$exclusions" -L "^$program\$" | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p')"
  done
  retry=$(tr ' ' '\n' <<< "$retry" | sed '/^$/d' | sort -u)
  again=$(comm -12 <(echo "$failed") <(echo "$retry") | paste -sd ',')
  stays=$(comm -23 <(echo "$failed") <(echo "$retry") | paste -sd ' ')
  status=0
  if [ -n "$stays" ]; then
    echo "windows-tests: failed, not retried: $stays" >&2
    status=1
  fi
  if [ -n "$again" ]; then
    echo "windows-tests: once more: $again"
    # Numbers count among the tests -E leaves, so the same -E goes with them;
    # "0,0,1," is an empty range before the list (an empty one means all).
    ctest -j "$jobs" --timeout 150 --repeat until-pass:3 --output-on-failure -E "$exclusions" -I "0,0,1,$again" \
      || status=1
  fi
fi
echo "windows-tests: tests under Wine $(( $(date +%s) - tested )) s"
[ "$status" -eq 0 ] || { echo "windows-tests: test failures under Wine" >&2; exit 1; }

"$root/scripts/windows-smoke.sh" "$build/tolvanek/tolvanek.exe" "$build/smoke"
echo "windows-tests: total $(( $(date +%s) - started )) s"
