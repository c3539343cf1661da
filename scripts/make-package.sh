#!/usr/bin/env bash
# Packs a plug-in of an already built win32 tree into the release zip
#   OUT_DIR/PLUGIN-<version>-win32.zip
# holding one folder of that name with
#   PLUGIN.dll                  the plug-in, stripped of its debug information
#   USER-GUIDE.txt, .html       the plug-in's user guide under a title with
#                               the version (docs/user-guide.md for
#                               MergeArticulations, else user-guide.md in the
#                               plug-in's folder; scripts/plugin-files.sh)
#   CHANGELOG.txt               the plug-in's changelog (CHANGELOG.md beside
#                               its guide's, the same way)
#   LICENSE.txt                 LICENSE, its copyright line naming the
#                               plug-in's product
#   THIRD-PARTY-NOTICES.txt     the licences of the run-time code linked in,
#                               headed with the plug-in's DLL
# and beside it OUT_DIR/<zip>.sha256 (for sha256sum -c) and
# OUT_DIR/PLUGIN-<version>-win32.dll.debug, the debug information
# the DLL names in its debug link, for reading crash reports. Prints the zip's
# path. The version is the project version the tree was built with; the
# product name is the one the DLL's own version resource gives (its menu
# text).
#
# The zip is reproducible: built from the same commit it is the same byte for
# byte. Its files are listed in a fixed order, with fixed permissions and the
# time of the commit (SOURCE_DATE_EPOCH where set), and without the extra
# fields that would carry owners or access times.
# Usage: make-package.sh BUILD_DIR OUT_DIR [PLUGIN]   (PLUGIN: MergeArticulations
#   by default)
#   (OBJCOPY: the mingw-w64 objcopy; MARKDOWN: a CommonMark converter with
#   tables, cmark-gfm by default)
set -euo pipefail
[ $# = 2 ] || [ $# = 3 ] || { echo "usage: make-package.sh BUILD_DIR OUT_DIR [PLUGIN]" >&2; exit 2; }
plugin=${3:-MergeArticulations}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
mkdir -p "$2"
out_dir=$(cd "$2" && pwd)
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
markdown=${MARKDOWN:-cmark-gfm}

root=$source_dir
source "$source_dir/scripts/plugin-files.sh"
source_folder=$(plugin_source_folder "$plugin")
[ -n "$source_folder" ] || { echo "make-package: no plug-in $plugin in the tree (no notavo_add_plugin($plugin))" >&2; exit 1; }
version_header=$build_dir/generated/product_version.h
dll=$build_dir/$source_folder/$plugin.dll
[ -f "$version_header" ] || { echo "make-package: $build_dir is not a configured build tree" >&2; exit 1; }
[ -f "$dll" ] || { echo "make-package: $dll is missing: build the win32 preset first" >&2; exit 1; }
version=$(sed -n 's/^#define KQ_VERSION_STRING "\(.*\)"$/\1/p' "$version_header")
[ -n "$version" ] || { echo "make-package: no version in $version_header" >&2; exit 1; }
name=$plugin-$version-win32
product=$(${WINDRES:-i686-w64-mingw32-windres} -i "$dll" -O rc | sed -n 's/^[[:space:]]*VALUE "ProductName", "\(.*\)"[[:space:]]*$/\1/p')
[ -n "$product" ] || { echo "make-package: $dll has no product name" >&2; exit 1; }
guide=$(plugin_guide "$plugin")
changelog=$(plugin_changelog "$plugin")
for file in "$guide" "$changelog"; do
  [ -f "$file" ] || { echo "make-package: $plugin has no ${file#"$source_dir"/}" >&2; exit 1; }
done
title="$product $version: user guide"
debug_name=$name.dll.debug

# Every time in the zip, and the time stamp objcopy writes into the files it
# makes: the commit's, else a fixed one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 315964800)
fi
export SOURCE_DATE_EPOCH TZ=UTC

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
folder=$stage/$name

# The DLL without its debug sections, which go to a file of their own that the
# DLL's debug link names (by file name and checksum).
"$objcopy" --only-keep-debug "$dll" "$stage/$debug_name"
"$objcopy" --strip-debug --strip-unneeded "$dll" "$stage/stripped.dll"
(cd "$stage" && "$objcopy" --add-gnu-debuglink="$debug_name" stripped.dll "$name/$plugin.dll")

# Text files get Windows line ends, for the editors there.
crlf() { sed 's/\r$//; s/$/\r/'; }
# The guide without its comment lines (the pair table's markers), under a
# title with the version instead of its own "# <product>: user guide".
guide_markdown() {
  grep -v '^<!--.*-->$' "$guide" |
    awk -v own="# $product: user guide" -v titled="# $title" 'NR == 1 && $0 == own { $0 = titled } { print }'
}
[ "$(guide_markdown | head -1)" = "# $title" ] ||
  { echo "make-package: ${guide#"$source_dir"/} does not begin with \"# $product: user guide\"" >&2; exit 1; }
# As text, the pictures leave only their descriptions.
guide_markdown | sed -E 's/!\[[^]]*\]\([^)]*\) ?//g' | crlf > "$folder/USER-GUIDE.txt"
# As HTML, one page that carries its pictures inside.
{
  echo '<!DOCTYPE html>'
  echo '<html lang="en">'
  echo '<head>'
  echo '<meta charset="utf-8">'
  echo "<title>${title//&/&amp;}</title>"
  echo '<style>body { font-family: sans-serif; max-width: 50em; margin: 2em auto; padding: 0 1em; line-height: 1.4 }'
  echo 'table { border-collapse: collapse } th, td { border: 1px solid #aaa; padding: 0.2em 0.5em }'
  echo 'img { vertical-align: middle; height: 1.6em }'
  echo 'img[src^="data:image/png"] { height: auto; max-width: 100% }</style>'
  echo '</head>'
  echo '<body>'
  guide_markdown | "$markdown" -e table
  echo '</body>'
  echo '</html>'
} > "$stage/guide.html"
# A guide names its pictures by their path from its own folder, which ends in
# symbols/NAME.svg (the symbols) or pictures/NAME.png (pictures of a run).
for picture in "$source_dir"/docs/symbols/*.svg "$source_dir"/docs/pictures/*.png; do
  [ -f "$picture" ] || continue
  folder_name=$(basename "$(dirname "$picture")")
  case "$picture" in *.png) type=image/png ;; *) type=image/svg+xml ;; esac
  data=$(base64 -w 0 "$picture")
  sed -i "s|src=\"\([^\"]*/\)\?$folder_name/$(basename "$picture")\"|src=\"data:$type;base64,$data\"|g" "$stage/guide.html"
done
if grep -o 'src="[^"]*"' "$stage/guide.html" | grep -v '^src="data:' >&2; then
  echo "make-package: the guide names pictures that docs/symbols/ and docs/pictures/ lack" >&2
  exit 1
fi
crlf < "$stage/guide.html" > "$folder/USER-GUIDE.html"
crlf < "$changelog" > "$folder/CHANGELOG.txt"
plugin_licence "$product" | crlf > "$folder/LICENSE.txt"
plugin_notices "$plugin" | crlf > "$folder/THIRD-PARTY-NOTICES.txt"

files=("$plugin.dll" USER-GUIDE.txt USER-GUIDE.html CHANGELOG.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
chmod 755 "$folder"
for file in "${files[@]}"; do
  chmod 644 "$folder/$file"
  touch -d "@$SOURCE_DATE_EPOCH" "$folder/$file"
done
touch -d "@$SOURCE_DATE_EPOCH" "$folder" "$stage/$debug_name"
chmod 644 "$stage/$debug_name"

rm -f "$out_dir/$name.zip" "$out_dir/$name.zip.sha256" "$out_dir/$debug_name"
# -X: no owner or access-time fields; -D: no folder entries.
(cd "$stage" && zip -q -X -D "$out_dir/$name.zip" "${files[@]/#/$name/}")
cp -p "$stage/$debug_name" "$out_dir/$debug_name"
(cd "$out_dir" && sha256sum "$name.zip" > "$name.zip.sha256")
echo "$out_dir/$name.zip"
