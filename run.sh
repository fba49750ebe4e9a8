#!/usr/bin/env bash
# Builds Tolvanek (a release build in build-release/) and starts it.
# Installs the Debian packages it needs first, the same ones ./test.sh uses.
# Build output goes to build-release/build.log and is shown only when the
# build fails; after that the program's own messages are all that appear.
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev nlohmann-json3-dev libfmt-dev libstb-dev
  ffmpeg fonts-open-sans fonts-dejavu-core fonts-symbola python3-fonttools
  xvfb xauth libgl1-mesa-dri zenity xdotool libx11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
build=build-release
mkdir -p "$build"
log="$build/build.log"
: > "$log"
fail() {
  echo "Error: $1 (see $log)" >&2
  exit 1
}
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >>"$log" 2>&1 || fail "installing ${missing[*]} failed"
fi

# Dear ImGui's source, fetched with apt into a cache outside the build folder.
imgui_source=$(scripts/fetch-imgui.sh 2>>"$log") || fail "fetching the Dear ImGui source failed"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMGUI_SOURCE_DIR="$imgui_source" \
  -DTOLVANEK_TESTS=OFF -DTOLVANEK_BENCH=OFF >>"$log" 2>&1 || fail "configuring the build failed"
cmake --build "$build" -j "$(nproc)" --target tolvanek >>"$log" 2>&1 || fail "the build failed"

# The program reads no arguments.
exec "$build/tolvanek"
