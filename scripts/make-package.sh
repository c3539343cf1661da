#!/usr/bin/env bash
# Packs the plug-in of an already built win32 tree into the release zip
#   OUT_DIR/MergeArticulations-<version>-win32.zip
# holding one folder of that name with MergeArticulations.dll, USER-GUIDE.txt
# (the README's section "Using the plug-in", without comment lines) and
# LICENSE.txt, and writes its SHA-256 sum beside it (OUT_DIR/<zip>.sha256, for
# sha256sum -c). Prints the zip's path. The version is the project version the
# tree was built with.
# PLUGIN (default MergeArticulations) packs another plug-in of the tree the
# same way, as PLUGIN-<version>-win32.zip with PLUGIN.dll; its guide is the
# README's section "Using <its product name>" (for example "Using KQ Split
# Articulations").
# Usage: make-package.sh BUILD_DIR OUT_DIR [PLUGIN]
set -euo pipefail
[ $# = 2 ] || [ $# = 3 ] || { echo "usage: make-package.sh BUILD_DIR OUT_DIR [PLUGIN]" >&2; exit 2; }
plugin=${3:-MergeArticulations}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
mkdir -p "$2"
out_dir=$(cd "$2" && pwd)

version_header=$build_dir/generated/product_version.h
dll=$(find "$build_dir" -name "$plugin.dll" -path '*plugins/*' -o -name "$plugin.dll" -path '*/mergearticulations/*' | head -1)
dll=${dll:-$build_dir/mergearticulations/$plugin.dll}
[ -f "$version_header" ] || { echo "make-package: $build_dir is not a configured build tree" >&2; exit 1; }
[ -f "$dll" ] || { echo "make-package: $dll is missing: build the win32 preset first" >&2; exit 1; }
version=$(sed -n 's/^#define KQ_VERSION_STRING "\(.*\)"$/\1/p' "$version_header")
[ -n "$version" ] || { echo "make-package: no version in $version_header" >&2; exit 1; }
name=$plugin-$version-win32
# The product name is the one the DLL's own version resource gives.
product="KQ Merge Articulations"
section="Using the plug-in"
if [ "$plugin" != MergeArticulations ]; then
  product=$(${WINDRES:-i686-w64-mingw32-windres} -i "$dll" -O rc | sed -n 's/^[[:space:]]*VALUE "ProductName", "\(.*\)"[[:space:]]*$/\1/p')
  [ -n "$product" ] || { echo "make-package: $dll has no product name" >&2; exit 1; }
  section="Using $product"
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$dll" "$stage/$name/$plugin.dll"

# Text files get Windows line ends, for the editors there.
crlf() { sed 's/\r$//; s/$/\r/'; }
# The section runs to the next heading of its level; the README's comment
# lines (the pair table's markers) stay out of the guide.
guide_section=$(awk -v heading="## $section" '$0 == heading { inside = 1; print; next } inside && /^## / { exit }
                     inside && !/^<!--.*-->$/ { print }' "$source_dir/README.md")
[ -n "$guide_section" ] || { echo "make-package: README.md has no section \"$section\"" >&2; exit 1; }
{
  echo "# $product $version"
  echo
  echo "$guide_section"
} | crlf > "$stage/$name/USER-GUIDE.txt"
crlf < "$source_dir/LICENSE" > "$stage/$name/LICENSE.txt"

rm -f "$out_dir/$name.zip" "$out_dir/$name.zip.sha256"
(cd "$stage" && cmake -E tar cf "$out_dir/$name.zip" --format=zip "$name/$plugin.dll" \
   "$name/USER-GUIDE.txt" "$name/LICENSE.txt")
(cd "$out_dir" && sha256sum "$name.zip" > "$name.zip.sha256")
echo "$out_dir/$name.zip"
