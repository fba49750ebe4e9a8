#!/usr/bin/env bash
# Cross-compiles every unit of base/, platform/ and engine/ for Windows with
# mingw-w64 (posix threads), and links the platform layer into a small
# program, so the Windows code paths at least build.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for p in g++-mingw-w64-x86-64-posix nlohmann-json3-dev libfmt-dev libfreetype-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=scripts/mingw-w64.cmake \
  -DTOLVANEK_WINDOWS_CHECK=ON -DTOLVANEK_TESTS=OFF -DTOLVANEK_BENCH=OFF
cmake --build build-windows -j "${TOLVANEK_JOBS:-$(nproc)}"
