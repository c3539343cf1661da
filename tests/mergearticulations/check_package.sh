#!/usr/bin/env bash
# Checks the release zip of a plug-in made from a win32 build tree: its name
# and SHA-256 sum, exactly its six files in one folder; the DLL as built but
# stripped, its debug information in the file beside the zip that its debug
# link names, with the version resource of VERSION, only system DLLs imported
# and the Windows version its imports need in its header; the plug-in's own
# user guide as text and HTML under its product's name, without build paths,
# with its generated pair table and its pictures where the guide has them;
# the plug-in's own changelog with an entry for VERSION on top; the licence
# naming the product; and notices headed with the plug-in's DLL that name
# every piece of run-time code the link map shows inside the DLL.
# Usage: check_package.sh [--pack] [--release] SOURCE_DIR BUILD_DIR DIST_DIR VERSION [PLUGIN]
#   --pack     first make the zip in DIST_DIR with scripts/make-package.sh
#   --release  the zip is a release: the changelog's top entry must be dated
#              ("## [VERSION] - YYYY-MM-DD"), not "unreleased"
#   PLUGIN     MergeArticulations by default
#   (OBJDUMP, OBJCOPY, WINDRES: the mingw-w64 tools)
set -uo pipefail
pack=no release=no
while [ "${1:-}" = --pack ] || [ "${1:-}" = --release ]; do
  [ "$1" = --pack ] && pack=yes
  [ "$1" = --release ] && release=yes
  shift
done
source_dir=$1 build_dir=$2 dist_dir=$3 version=$4 plugin=${5:-MergeArticulations}
here=$(cd "$(dirname "$0")" && pwd)
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
root=$source_dir
source "$source_dir/scripts/plugin-files.sh"
name=$plugin-$version-win32
built=$build_dir/$(plugin_source_folder "$plugin")/$plugin.dll
[ -f "$built" ] || { echo "FAILED: no built $built"; exit 1; }
product=$(${WINDRES:-i686-w64-mingw32-windres} -i "$built" -O rc |
          sed -n 's/^[[:space:]]*VALUE "ProductName", "\(.*\)"[[:space:]]*$/\1/p')
source_guide=$(plugin_guide "$plugin")
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

if [ $pack = yes ]; then
  rm -rf "$dist_dir"
  bash "$source_dir/scripts/make-package.sh" "$build_dir" "$dist_dir" "$plugin" > /dev/null || { echo "FAILED: packing"; exit 1; }
fi
dist=$(cd "$dist_dir" 2>/dev/null && pwd)
zip=$dist/$name.zip
[ -f "$zip" ] || { echo "FAILED: no $zip"; ls -l "$dist_dir"; exit 1; }
(cd "$dist" && sha256sum --quiet -c "$name.zip.sha256") || fail "the SHA-256 sum beside $zip does not hold"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && unzip -q "$zip") || { echo "FAILED: cannot unpack $zip"; exit 1; }
files=$(cd "$unpacked" && find . -type f | sort)
expected_files=$(printf "./$name/%s\n" CHANGELOG.txt LICENSE.txt "$plugin.dll" THIRD-PARTY-NOTICES.txt \
                   USER-GUIDE.html USER-GUIDE.txt | sort)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
folder=$unpacked/$name

# The DLL: the built code, without debug sections, linked to its debug file.
dll=$folder/$plugin.dll
section_bytes() { "$objcopy" -O binary --only-section="$2" "$1" "$3"; }
section_bytes "$dll" .text "$unpacked/text.zip" && section_bytes "$built" .text "$unpacked/text.built" &&
  cmp -s "$unpacked/text.zip" "$unpacked/text.built" || fail "the zip's DLL does not hold the built code"
sections=$("$objdump" -h "$dll" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
grep -q '^\.debug_' <<< "$sections" && fail "the zip's DLL carries debug sections"
debug_file=$dist/$name.dll.debug
# The link section: the file name up to its zero, then a checksum.
link=$("$objcopy" --dump-section .gnu_debuglink="$unpacked/link" "$dll" "$unpacked/copy.dll" &&
       head -z -n 1 "$unpacked/link" | tr -d '\0')
[ "$link" = "$name.dll.debug" ] || fail "the DLL's debug link names \"$link\", not $name.dll.debug"
"$objdump" -h "$debug_file" 2>/dev/null | grep -q ' \.debug_info ' || fail "$debug_file holds no debug information"
bash "$here/check_imports.sh" "$dll" || status=1
bash "$here/check_version_resource.sh" "$dll" "$version" "$product" || status=1
bash "$here/check_windows_version.sh" "$dll" || status=1

# Text files: Windows line ends throughout.
for text in USER-GUIDE.txt USER-GUIDE.html CHANGELOG.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  if [ -f "$folder/$text" ] && grep -qv $'\r$' "$folder/$text"; then fail "$text has lines without CR LF"; fi
done
guide=$(tr -d '\r' < "$folder/USER-GUIDE.txt" 2>/dev/null)
html=$(tr -d '\r' < "$folder/USER-GUIDE.html" 2>/dev/null)
[ "$(head -1 <<< "$guide")" = "# $product $version: user guide" ] ||
  fail "the guide's title does not name $product, version $version"
grep -qF "<title>${product//&/&amp;} $version: user guide</title>" <<< "$html" ||
  fail "the HTML guide's title does not name $product, version $version"
# The guide is the plug-in's own, not another's.
[ "$(tr -d '\r' < "$folder/USER-GUIDE.txt" | sed -n '3,$p')" = \
  "$(grep -v '^<!--.*-->$' "$source_guide" | sed -E 's/!\[[^]]*\]\([^)]*\) ?//g' | sed -n '3,$p')" ] ||
  fail "USER-GUIDE.txt is not ${source_guide#"$source_dir"/}"
if grep -q '^<!-- pair table' "$source_guide"; then
  row='| Solvane | staccato (46) | accent (62) | staccato with accent (249) |'
  grep -qxF "$row" <<< "$guide" || fail "the guide has no table of known pairs"
  grep -qF '<td>staccato with accent (249)</td>' <<< "$html" || fail "the HTML guide has no table of known pairs"
fi
# A musician meets no build path, no comment and no picture file name.
for text in USER-GUIDE.txt USER-GUIDE.html; do
  grep -nE 'scripts/|build/|dist/|<!--|\.svg' "$folder/$text" && fail "$text shows the build's words above"
done
pictures=$(grep -c '!\[[^]]*\]([^)]*\.svg)' "$source_guide")
[ "$(grep -o '<img src="data:image/svg+xml;base64,' <<< "$html" | wc -l)" = "$pictures" ] ||
  fail "the HTML guide does not show the guide's $pictures pictures"
photos=$(grep -c '!\[[^]]*\]([^)]*\.png)' "$source_guide")
[ "$(grep -o '<img src="data:image/png;base64,' <<< "$html" | wc -l)" = "$photos" ] ||
  fail "the HTML guide does not show the guide's $photos pictures of a run"

changelog=$(tr -d '\r' < "$folder/CHANGELOG.txt" 2>/dev/null)
source_changelog=$(plugin_changelog "$plugin")
[ "$changelog" = "$(cat "$source_changelog")" ] || fail "CHANGELOG.txt is not ${source_changelog#"$source_dir"/}"
latest=$(grep -m1 '^## \[' <<< "$changelog")
[[ "$latest" == "## [$version]"* ]] || fail "the changelog's latest entry is \"$latest\", not version $version"
if [ $release = yes ] && ! changelog_released "$folder/CHANGELOG.txt" "$version"; then
  fail "the changelog's latest entry is \"$latest\": a release needs \"## [$version] - YYYY-MM-DD\""
fi
[ "$(tr -d '\r' < "$folder/LICENSE.txt" 2>/dev/null)" = "$(plugin_licence "$product")" ] ||
  fail "LICENSE.txt is not the licence naming $product"
grep -qF " the $product developers" "$folder/LICENSE.txt" 2>/dev/null || fail "LICENSE.txt does not name $product"
notices=$(tr -d '\r' < "$folder/THIRD-PARTY-NOTICES.txt" 2>/dev/null)
[ "$notices" = "$(plugin_notices "$plugin")" ] || fail "THIRD-PARTY-NOTICES.txt is not the notices file for $plugin.dll"
[ "$(head -1 <<< "$notices")" = "THIRD-PARTY NOTICES for $plugin.dll" ] || fail "the notices are not headed with $plugin.dll"
# Every archive and object file from outside the project that the link map
# shows inside the DLL is named in the notices.
map=$built.map
if [ -f "$map" ]; then
  linked=$( (grep -oE '^/[^ (]+\.a\(' "$map" | sed 's/($//'; sed -n 's|^LOAD \(/.*\.o\)$|\1|p' "$map") |
            xargs -r -n1 basename | sort -u)
  [ -n "$linked" ] || fail "the link map $map names no run-time code"
  for piece in $linked; do
    grep -qF "$piece" <<< "$notices" || fail "the DLL holds $piece, which THIRD-PARTY-NOTICES.txt does not name"
  done
else
  fail "no link map $map"
fi

[ $status = 0 ] && echo "package $zip: the DLL, guide, changelog, licence and notices of version $version, checked"
exit $status
