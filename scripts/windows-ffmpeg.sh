#!/usr/bin/env bash
# A static Windows ffmpeg.exe and ffprobe.exe for the tests under Wine,
# cross-built with mingw-w64 from Debian's own source packages (ffmpeg, x264,
# x265, opus, lame, libvpx, libwebp, freetype), once per machine: the result
# lives in the Windows dependency cache, in a folder named by the versions.
# Prints that folder.
#   scripts/windows-ffmpeg.sh              build unless cached, print the folder
#   scripts/windows-ffmpeg.sh --packages   only install the Debian packages the build needs
# The cache is $TOLVANEK_CACHE, else ~/.cache/tolvanek. Jobs: $TOLVANEK_FFMPEG_JOBS
# (default 6). Two runs at once are safe: a lock lets one build while the
# other waits for its result.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache="${TOLVANEK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvanek}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
jobs=${TOLVANEK_FFMPEG_JOBS:-6}

# Package, upstream version and a file that shows the unpacked source is whole.
ffmpeg=(ffmpeg 5.1.9 configure)
x264=(x264 0.164.3095+gitbaee400 x264.h)
x265=(x265 3.5 source/CMakeLists.txt)
opus=(opus 1.3.1 configure)
lame=(lame 3.100 configure)
vpx=(libvpx 1.12.0 configure)
webp=(libwebp 1.2.4 configure)
freetype=(freetype 2.12.1 include/ft2build.h)
# Bump when the build below changes, so every machine builds it again.
recipe=2
key="ffmpeg-win64-${ffmpeg[1]}-x264-${x264[1]%%+*}-x265-${x265[1]}-opus-${opus[1]}-lame-${lame[1]}-vpx-${vpx[1]}-webp-${webp[1]}-ft-${freetype[1]}-r$recipe"
result=$cache/$key

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for p in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake make nasm pkg-config; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
[ "${1:-}" = "--packages" ] && exit 0

done_marker() { [ -f "$result/bin/ffmpeg.exe" ] && [ -f "$result/bin/ffprobe.exe" ]; }
if done_marker; then echo "$result/bin"; exit 0; fi

exec 9> "$cache/$key.lock"
flock 9
if done_marker; then echo "$result/bin"; exit 0; fi

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix nasm cmake pkg-config; do
  command -v "$tool" > /dev/null || { echo "windows-ffmpeg: $tool is missing" >&2; exit 1; }
done

started=$(date +%s)
work=$(mktemp -d "$cache/$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$prefix" "$work/logs"
echo "windows-ffmpeg: building $key (logs in $work/logs while it runs)" >&2

# A private, time-stamp-keeping copy of each source (a plain copy makes
# autotools try to regenerate itself).
source_copy() {
  local -n pkg=$1
  local from
  from=$("$root/scripts/fetch-source.sh" "${pkg[0]}" "${pkg[1]}" "${pkg[2]}" "$cache")
  cp -a "$from" "$work/${pkg[0]}"
  echo "$work/${pkg[0]}"
}

# Fetched one after another: each fetch runs its own apt update.
for pkg in ffmpeg x264 x265 opus lame vpx webp freetype; do source_copy "$pkg" > /dev/null; done

cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
autotools=(--host=x86_64-w64-mingw32 "--prefix=$prefix" --enable-static --disable-shared)

build_x264() {
  cd "$work/x264"
  ./configure --host=x86_64-w64-mingw32 --cross-prefix=x86_64-w64-mingw32- "--prefix=$prefix" \
    --enable-static --disable-cli --enable-pic --disable-opencl
  make -j "$jobs" && make install
}
build_x265() {
  # 8-bit only, as the tests encode 8-bit HEVC; no command-line program.
  cmake -S "$work/x265/source" -B "$work/x265/build" -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_CLI=OFF -DENABLE_PIC=ON
  cmake --build "$work/x265/build" -j "$jobs" && cmake --install "$work/x265/build"
  # A static libx265 needs the C++ runtime at ffmpeg's link, and no shared
  # libgcc_s (ffmpeg.exe would then need libgcc_s_seh-1.dll).
  sed -i -e 's/^Libs: \(.*\)$/Libs: \1 -lstdc++/' -e 's/ -lgcc_s//g' "$prefix/lib/pkgconfig/x265.pc"
}
build_opus() {
  cd "$work/opus"
  CC=$cc ./configure "${autotools[@]}" --disable-doc --disable-extra-programs
  make -j "$jobs" && make install
}
build_lame() {
  cd "$work/lame"
  CC=$cc ./configure "${autotools[@]}" --disable-frontend --disable-decoder
  make -j "$jobs" && make install
}
build_vpx() {
  cd "$work/libvpx"
  CROSS=x86_64-w64-mingw32- ./configure --target=x86_64-win64-gcc "--prefix=$prefix" --enable-static \
    --disable-shared --disable-examples --disable-tools --disable-docs --disable-unit-tests --enable-vp9-highbitdepth
  CROSS=x86_64-w64-mingw32- make -j "$jobs" && make install
}
build_webp() {
  cd "$work/libwebp"
  CC=$cc ./configure "${autotools[@]}" --disable-libwebpdemux --disable-png --disable-jpeg --disable-tiff \
    --disable-gif --disable-wic
  make -j "$jobs" && make install
}
build_freetype() {
  cmake -S "$work/freetype" -B "$work/freetype/build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64.cmake" \
    -DCMAKE_C_COMPILER=$cc -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake --build "$work/freetype/build" -j "$jobs" && cmake --install "$work/freetype/build"
}

# The libraries build side by side; each gets a log of its own.
pids=()
names=(x264 x265 opus lame vpx webp freetype)
for name in "${names[@]}"; do
  ( "build_$name" ) > "$work/logs/$name.log" 2>&1 &
  pids+=($!)
done
failed=""
for i in "${!names[@]}"; do
  wait "${pids[$i]}" || failed+=" ${names[$i]}"
done
if [ -n "$failed" ]; then
  mkdir -p "$cache/$key.failed"
  cp "$work"/logs/*.log "$cache/$key.failed/"
  echo "windows-ffmpeg: failed:$failed (logs in $cache/$key.failed)" >&2
  exit 1
fi
echo "windows-ffmpeg: libraries $(( $(date +%s) - started )) s" >&2

cd "$work/ffmpeg"
if ! PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ./configure --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
  --cross-prefix=x86_64-w64-mingw32- --cc=$cc --cxx=$cxx --pkg-config=pkg-config --pkg-config-flags=--static \
  --enable-gpl --enable-libx264 --enable-libx265 --enable-libfreetype --enable-libopus --enable-libmp3lame \
  --enable-libvpx --enable-libwebp --disable-doc --disable-ffplay --disable-debug --disable-autodetect \
  --enable-w32threads "--extra-cflags=-I$prefix/include" "--extra-ldflags=-static -L$prefix/lib" \
  --extra-libs=-lssp > "$work/logs/ffmpeg.log" 2>&1 \
  || ! make -j "$jobs" >> "$work/logs/ffmpeg.log" 2>&1; then
  mkdir -p "$cache/$key.failed"
  cp "$work"/logs/*.log "$cache/$key.failed/"
  [ -f ffbuild/config.log ] && cp ffbuild/config.log "$cache/$key.failed/"
  echo "windows-ffmpeg: ffmpeg failed (logs in $cache/$key.failed)" >&2
  exit 1
fi
x86_64-w64-mingw32-strip ffmpeg.exe ffprobe.exe
# Static: nothing but system DLLs, so the programs run wherever they are put.
for program in ffmpeg.exe ffprobe.exe; do
  if x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | grep -i -E '^lib|mingw'; then
    echo "windows-ffmpeg: $program needs a DLL outside the system's (above)" >&2
    exit 1
  fi
done

mkdir -p "$work/result/bin"
cp ffmpeg.exe ffprobe.exe "$work/result/bin/"
cp "$work"/logs/*.log "$work/result/"
rm -rf "$result"
mv -T "$work/result" "$result"
echo "windows-ffmpeg: built in $(( $(date +%s) - started )) s" >&2
echo "$result/bin"
