#!/usr/bin/env bash
# Builds Tolvanek and runs every test. Installs the Debian packages it needs first.
#   ./test.sh              normal build in build/
#   ./test.sh --sanitize   address and undefined-behaviour sanitizers, in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev nlohmann-json3-dev libfmt-dev libstb-dev
  ffmpeg fonts-open-sans fonts-dejavu-core fonts-symbola fonts-droid-fallback python3-fonttools
  xvfb xauth libgl1-mesa-dri zenity xdotool xautomation libx11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  args+=(-DTOLVANEK_SANITIZE=ON -DTOLVANEK_BENCH=OFF)
fi
jobs=$(nproc)
# Dear ImGui's source, fetched with apt into a cache outside the build folder.
imgui_source=$(scripts/fetch-imgui.sh)
cmake -S . -B "$build" -DIMGUI_SOURCE_DIR="$imgui_source" "${args[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
