#!/usr/bin/env bash
# Fetches the Dear ImGui source from Debian's own "imgui" source package and
# unpacks it into a cache folder, once. Prints the unpacked folder.
#   scripts/fetch-imgui.sh [cache-folder]
# The cache folder defaults to $TOLVANEK_CACHE, else ~/.cache/tolvanek.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir=$("$here/fetch-source.sh" imgui 1.86 imgui.cpp "$@")
if [ ! -f "$source_dir/misc/freetype/imgui_freetype.cpp" ]; then
  echo "fetch-imgui: $source_dir holds no misc/freetype/imgui_freetype.cpp" >&2
  exit 1
fi
echo "$source_dir"
