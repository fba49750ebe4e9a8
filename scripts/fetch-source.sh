#!/usr/bin/env bash
# Fetches the upstream source of a Debian source package and unpacks it into a
# cache folder, once. Prints the unpacked folder.
#   scripts/fetch-source.sh PACKAGE VERSION MARKER [cache-folder]
# MARKER is a file inside the source that shows the unpacked copy is whole.
# The cache folder defaults to $TOLVANEK_CACHE, else ~/.cache/tolvanek.
# apt works in a private folder: the machine's binary sources are turned into
# source entries there, so nothing system-wide changes. apt checks the
# signatures as usual.
set -euo pipefail

package=$1
version=$2
marker=$3
cache="${4:-${TOLVANEK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvanek}}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
source_dir="$cache/$package-$version"

if [ -f "$source_dir/$marker" ]; then
  echo "$source_dir"
  exit 0
fi

# Private folders of this run, so two builds fetching at once don't collide.
apt_dir=$(mktemp -d "$cache/apt.XXXXXX")
staging=$(mktemp -d "$cache/$package-$version.XXXXXX")
trap 'rm -rf "$apt_dir" "$staging"' EXIT
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt_dir/sources/debian.sources"
fi
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/sources/debian.list"
fi
if ! grep -qs -e '^deb-src ' -e '^Types: deb-src' "$apt_dir"/sources/*; then
  echo "fetch-source: no Debian sources found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
  exit 1
fi

apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root -qq)
apt-get "${apt_options[@]}" update >&2
(cd "$apt_dir/download" && apt-get "${apt_options[@]}" source --download-only "$package" >&2)

# The main upstream archive only: component archives are named .orig-NAME.
archive=$(ls "$apt_dir"/download/"$package"_"$version"*.orig.tar.* 2>/dev/null | head -n 1)
if [ -z "$archive" ]; then
  echo "fetch-source: apt gave no $package $version source archive" >&2
  exit 1
fi
tar -xf "$archive" -C "$staging" --strip-components=1
if [ ! -f "$staging/$marker" ]; then
  echo "fetch-source: $archive holds no $marker" >&2
  exit 1
fi
# Another run may have finished first; its copy is as good as this one.
if [ ! -f "$source_dir/$marker" ]; then
  rm -rf "$source_dir"
  mv -T "$staging" "$source_dir" 2>/dev/null || [ -f "$source_dir/$marker" ]
fi
echo "$source_dir"
