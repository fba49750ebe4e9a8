#!/usr/bin/env bash
# Fetches the Dear ImGui source from Debian's own "imgui" source package and
# unpacks it into a cache folder, once. Prints the unpacked folder.
#   scripts/fetch-imgui.sh [cache-folder]
# The cache folder defaults to $TOLVANEK_CACHE, else ~/.cache/tolvanek.
# apt works in a private folder: the machine's binary sources are turned into
# source entries there, so nothing system-wide changes. apt checks the
# signatures as usual.
set -euo pipefail

version=1.86
cache="${1:-${TOLVANEK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvanek}}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
source_dir="$cache/imgui-$version"

if [ -f "$source_dir/imgui.cpp" ] && [ -f "$source_dir/misc/freetype/imgui_freetype.cpp" ]; then
  echo "$source_dir"
  exit 0
fi

apt_dir="$cache/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt_dir/sources/debian.sources"
fi
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/sources/debian.list"
fi
if ! grep -qs -e '^deb-src ' -e '^Types: deb-src' "$apt_dir"/sources/*; then
  echo "fetch-imgui: no Debian sources found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
  exit 1
fi

apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root -qq)
apt-get "${apt_options[@]}" update >&2
(cd "$apt_dir/download" && apt-get "${apt_options[@]}" source --download-only imgui >&2)

archive=$(ls "$apt_dir"/download/imgui_"$version"*.orig.tar.* 2>/dev/null | head -n 1)
if [ -z "$archive" ]; then
  echo "fetch-imgui: apt gave no imgui $version source archive" >&2
  exit 1
fi
staging="$cache/imgui-$version.partial"
rm -rf "$staging"
mkdir -p "$staging"
tar -xf "$archive" -C "$staging" --strip-components=1
if [ ! -f "$staging/imgui.cpp" ]; then
  echo "fetch-imgui: $archive holds no imgui.cpp" >&2
  exit 1
fi
rm -rf "$source_dir"
mv "$staging" "$source_dir"
rm -rf "$apt_dir"
echo "$source_dir"
