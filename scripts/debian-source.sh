#!/usr/bin/env bash
# Unpacks a Debian source package for the Windows build, which has to build
# some libraries itself (Debian packages none for MinGW):
#   scripts/debian-source.sh DIR PACKAGE [VERSION]
# unpacks PACKAGE (that version when the archive still has it) under DIR/src
# and prints the path of its tree. The source entries are the machine's own
# apt sources turned into deb-src entries, kept with their indexes in a
# private apt directory, DIR/apt, so the machine's apt set-up is not touched.
set -euo pipefail
dir=$1
package=$2
version=${3:-}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
apt_dir=$dir/apt
rm -rf "$apt_dir/sources.list.d"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

# One-line entries: each deb line again as deb-src. Files in the deb822
# format: each stanza with the type deb as deb-src, the rest of it as is.
etc=$(apt-config shell etc Dir::Etc/d | sed -n "s/^etc='\(.*\)'$/\1/p")
etc=${etc:-/etc/apt/}
: > "$apt_dir/sources.list"
for list in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list" >> "$apt_dir/sources.list"
done
for sources in "$etc"/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       { if ($0 ~ /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/) {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print } }' \
    "$sources" > "$apt_dir/sources.list.d/$(basename "$sources")"
done
if ! grep -qs '^deb-src' "$apt_dir/sources.list" && ! grep -qs '^Types: deb-src' "$apt_dir"/sources.list.d/*.sources; then
  echo "$0: the machine's apt sources ($etc) name no Debian archive to take $package's source from" >&2
  exit 1
fi

apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")
apt-get -qq "${apt_opts[@]}" update >&2

rm -rf "$dir/src" && mkdir "$dir/src" && cd "$dir/src"
if [ -z "$version" ] || ! apt-get -qq "${apt_opts[@]}" source "$package=$version" >/dev/null 2>&1; then
  apt-get -qq "${apt_opts[@]}" source "$package" >/dev/null
fi
tree=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d | head -1)
[ -n "$tree" ] || { echo "$0: $package's source package was not unpacked" >&2; exit 1; }
echo "$tree"
