#!/usr/bin/env bash
# Checks the release zip made from a win32 build tree: its name and SHA-256
# sum, exactly its six files in one folder; the DLL as built but stripped, its
# debug information in the file beside the zip that its debug link names, with
# the version resource of VERSION, only system DLLs imported and the Windows
# version its imports need in its header; the user guide as text and HTML
# without build paths, with its generated pair table; the changelog with an
# entry for VERSION; the licence; and notices that name every piece of
# run-time code the link map shows inside the DLL.
# Usage: check_package.sh [--pack] SOURCE_DIR BUILD_DIR DIST_DIR VERSION
#   --pack  first make the zip in DIST_DIR with scripts/make-package.sh
#   (OBJDUMP, OBJCOPY: the mingw-w64 tools)
set -uo pipefail
pack=no
if [ "${1:-}" = --pack ]; then pack=yes; shift; fi
source_dir=$1 build_dir=$2 dist_dir=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
name=MergeArticulations-$version-win32
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

if [ $pack = yes ]; then
  rm -rf "$dist_dir"
  bash "$source_dir/scripts/make-package.sh" "$build_dir" "$dist_dir" > /dev/null || { echo "FAILED: packing"; exit 1; }
fi
dist=$(cd "$dist_dir" 2>/dev/null && pwd)
zip=$dist/$name.zip
[ -f "$zip" ] || { echo "FAILED: no $zip"; ls -l "$dist_dir"; exit 1; }
(cd "$dist" && sha256sum --quiet -c "$name.zip.sha256") || fail "the SHA-256 sum beside $zip does not hold"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && unzip -q "$zip") || { echo "FAILED: cannot unpack $zip"; exit 1; }
files=$(cd "$unpacked" && find . -type f | sort)
expected_files=$(printf "./$name/%s\n" CHANGELOG.txt LICENSE.txt MergeArticulations.dll THIRD-PARTY-NOTICES.txt \
                   USER-GUIDE.html USER-GUIDE.txt)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
folder=$unpacked/$name

# The DLL: the built code, without debug sections, linked to its debug file.
dll=$folder/MergeArticulations.dll
built=$build_dir/mergearticulations/MergeArticulations.dll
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
bash "$here/check_version_resource.sh" "$dll" "$version" || status=1
bash "$here/check_windows_version.sh" "$dll" || status=1

# Text files: Windows line ends throughout.
for text in USER-GUIDE.txt USER-GUIDE.html CHANGELOG.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  if [ -f "$folder/$text" ] && grep -qv $'\r$' "$folder/$text"; then fail "$text has lines without CR LF"; fi
done
guide=$(tr -d '\r' < "$folder/USER-GUIDE.txt" 2>/dev/null)
html=$(tr -d '\r' < "$folder/USER-GUIDE.html" 2>/dev/null)
[ "$(head -1 <<< "$guide")" = "# KQ Merge Articulations $version: user guide" ] ||
  fail "the guide's title does not name version $version"
grep -qF "<title>KQ Merge Articulations $version: user guide</title>" <<< "$html" ||
  fail "the HTML guide's title does not name version $version"
row='| Solvane | staccato (46) | accent (62) | staccato with accent (249) |'
grep -qxF "$row" <<< "$guide" || fail "the guide has no table of known pairs"
grep -qF '<td>staccato with accent (249)</td>' <<< "$html" || fail "the HTML guide has no table of known pairs"
# A musician meets no build path, no comment and no picture file name.
for text in USER-GUIDE.txt USER-GUIDE.html; do
  grep -nE 'scripts/|build/|dist/|<!--|\.svg|notavo-sim' "$folder/$text" && fail "$text shows the build's words above"
done
[ "$(grep -c '<img src="data:image/svg+xml;base64,' <<< "$html")" -gt 0 ] || fail "the HTML guide shows no pictures"

changelog=$(tr -d '\r' < "$folder/CHANGELOG.txt" 2>/dev/null)
[ "$changelog" = "$(cat "$source_dir/CHANGELOG.md")" ] || fail "CHANGELOG.txt is not CHANGELOG.md"
latest=$(grep -m1 '^## \[' <<< "$changelog")
[[ "$latest" == "## [$version]"* ]] || fail "the changelog's latest entry is \"$latest\", not version $version"
[ "$(tr -d '\r' < "$folder/LICENSE.txt" 2>/dev/null)" = "$(cat "$source_dir/LICENSE")" ] || fail "LICENSE.txt is not the licence"
notices=$(tr -d '\r' < "$folder/THIRD-PARTY-NOTICES.txt" 2>/dev/null)
[ "$notices" = "$(cat "$source_dir/THIRD-PARTY-NOTICES.txt")" ] || fail "THIRD-PARTY-NOTICES.txt is not the notices file"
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
